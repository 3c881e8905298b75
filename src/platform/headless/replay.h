// Replays: a journal (platform/journal.h) played again from the record it
// names. A scripted session's journal runs its commands again; a played
// session's journal feeds its frame times, taps, scrolls and clock readings
// back in at the frames they came, so the same event lines come out.
#pragma once
#include <functional>
#include <string>

#include "platform/headless/session.h"
#include "platform/journal.h"

namespace platform::headless {

struct ReplayPlan {
    std::string path;
    JournalFile journal;
    Options options;  // the recorded run's, on this command line's data folder
    bool scripted = false;
};

// Reads the journal of `cmdline.replay` and checks that the data folder
// holds the record it was made with. False with a message for the player.
bool LoadReplay(const Options& cmdline, ReplayPlan& plan, std::string& error);

// Plays the plan on `session` (built from plan.options). `pace` runs after
// each frame of a played session (the window draws and keeps the recorded
// pace). Exit code: 0, or 2 when a command fails as it did in the run.
int PlayReplay(Session& session, const ReplayPlan& plan, const std::function<void(Flicks dt)>& pace = nullptr);

// The headless entry of --replay.
int RunReplay(const Options& cmdline, const Game& game);

}  // namespace platform::headless
