// The monkey player: a seeded stream of random taps on whatever button a
// player could reach, with restarts of the app on the same data folder, days
// passing and every ad outcome, while the game's invariants are checked after
// every frame. The same seed gives the same run, event line for event line.
//
//   chibicup --headless --monkey --seed S --minutes M [--data-dir D] [--quiet] [--faults]
//
// A broken invariant stops the run and reports the seed, the game time and
// the last events; run the same command again to see it happen again.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/game.h"

namespace monkey {

using app::Options;
using app::Session;

struct MonkeyConfig {
    uint64_t seed = 1;
    double minutes = 10;       // simulated minutes of play
    std::string dataDir;       // empty: a temporary folder, removed afterwards
    std::string date = "2026/03/02";  // the phone's date at the first start
    double frameTime = 1.0 / 60.0;
    bool faults = false;       // disk and online-client faults now and then
    // Where the journal of the run goes: always when set; when empty, only a
    // run that broke an invariant writes one (into DATA/Journal, or the
    // system's temporary folder when the data folder is a temporary one).
    std::string journalDir;
    // Stuck: no button a player could tap and nothing pending, for this long.
    double stuckSeconds = 5;
    // Also stuck: no button a player could tap at all, for this long (a
    // sequence that waits for ever).
    double idleSeconds = 90;
    size_t keepEvents = 40;    // last event lines kept for a report
    // Tests: runs after every frame, before the checks (to break the game on
    // purpose and see the monkey catch it).
    std::function<void(Session&, double gameSeconds)> afterFrame;
};

struct MonkeyReport {
    bool ok = true;
    std::string invariant;     // which one broke
    std::string detail;
    double gameSeconds = 0;    // simulated time over all runs of the app
    double runSeconds = 0;     // game time of the run (since the last restart)
    uint64_t frames = 0, taps = 0, restarts = 0, days = 0, saves = 0, loadsChecked = 0;
    uint64_t adFinished = 0, adSkipped = 0, adFailed = 0;
    uint64_t writeFaults = 0, failedSaves = 0, noticesSeen = 0, serviceFaults = 0;
    uint64_t cloudDiffered = 0;  // starts that read a cloud record newer than the file's
    uint64_t otherDevices = 0;   // copies of another device planted in the saved games
    std::deque<std::string> lastEvents;
    std::string journal;       // the journal written for this run, or ""
    uint64_t seed = 0;
    uint64_t brokeAtFrame = 0; // the frame the invariant broke in
    std::string Summary(uint64_t seed) const;  // one JSON line
    std::string Failure(uint64_t seed) const;  // the report of a broken run
};


// Runs the monkey; event lines go to `out` (none when empty).
MonkeyReport RunMonkey(const MonkeyConfig& config, std::function<void(const std::string&)> out);

// Whether a journal is the monkey's (its header names the run).
bool IsMonkeyJournal(const platform::Json& header);
// Plays a monkey journal again: the same run from its seed and settings
// (`base` carries what a test adds, such as afterFrame). Fills `again`;
// false with `error` when the journal does not read. `out` as RunMonkey's.
bool ReplayMonkey(const std::string& path, MonkeyConfig base, std::function<void(const std::string&)> out,
                  MonkeyReport& again, MonkeyReport& recorded, std::string& error);
// --replay of a monkey journal: exit 0 when the replay ends as the run did.
int ReplayMain(const std::string& path, bool quiet);

// The --monkey entry point of the headless runner: exit code 0 when every
// invariant held, 1 with a report on stderr when one broke.
int MonkeyMain(const Options& opts);

}  // namespace monkey
