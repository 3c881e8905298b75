// The monkey player: a hundred seeds keep every invariant, a seed replays
// byte for byte, and a game broken on purpose is caught with what it takes
// to replay the break.
#include <gtest/gtest.h>

#include <cstdio>

#include "monkey/monkey.h"
#include "flow/game_controller.h"
#include "platform/scene.h"
#include "common/run_game.h"

using monkey::MonkeyConfig;
using monkey::MonkeyReport;
using monkey::RunMonkey;

TEST(Monkey, AHundredSeedsKeepEveryInvariant) {
    MonkeyReport all;
    double minutes = 0;
    for (uint64_t seed = 1; seed <= 100; ++seed) {
        MonkeyConfig c;
        c.seed = seed;
        c.minutes = 2;
        c.faults = seed % 2 == 0;  // every other seed with a failing disk now and then
        MonkeyReport r = RunMonkey(c, nullptr);
        ASSERT_TRUE(r.ok) << r.Failure(seed);
        minutes += r.gameSeconds / 60;
        all.taps += r.taps;
        all.restarts += r.restarts;
        all.saves += r.saves;
        all.failedSaves += r.failedSaves;
        all.noticesSeen += r.noticesSeen;
        all.loadsChecked += r.loadsChecked;
    }
    EXPECT_GE(minutes, 200.0);
    // The runs did play: taps, restarts with the record checked after each,
    // saves read back, and failed saves told to the player.
    EXPECT_GT(all.taps, 5000u);
    EXPECT_GT(all.restarts, 20u);
    EXPECT_GT(all.loadsChecked, all.restarts);
    EXPECT_GT(all.saves, 200u);
    EXPECT_GT(all.failedSaves, 0u);
    EXPECT_GT(all.noticesSeen, 0u);
    std::printf("monkey: %.0f simulated minutes, %llu taps, %llu restarts, %llu saves, %llu failed saves\n", minutes,
                (unsigned long long)all.taps, (unsigned long long)all.restarts, (unsigned long long)all.saves,
                (unsigned long long)all.failedSaves);
}

TEST(Monkey, TheSameSeedGivesTheSameEventStreamByteForByte) {
    using testing_support::RunProgram;
    auto run = [](const char* seed) {
        return RunProgram({CHIBI_BINARY, "--headless", "--monkey", "--seed", seed, "--minutes", "4", "--faults"});
    };
    auto a = run("31"), b = run("31"), c = run("32");
    ASSERT_EQ(a.exitCode, 0) << a.err;
    ASSERT_EQ(c.exitCode, 0) << c.err;
    EXPECT_GT(a.out.size(), 10000u);
    EXPECT_TRUE(a.out == b.out) << "two runs of seed 31 differ";
    EXPECT_EQ(a.err, b.err);
    EXPECT_NE(a.out, c.out);
    EXPECT_NE(a.out.find("\"event\":\"monkey\",\"action\":\"tap\""), std::string::npos);
}

// Breaks the game on purpose, from outside, at a chosen time; the monkey
// must name the invariant, and the report must carry the seed, the time and
// the events that led there.
TEST(Monkey, ABrokenInvariantStopsTheRunWithWhatReplaysIt) {
    using platform::Object;
    struct Case {
        const char* invariant;
        std::function<void()> breakIt;
    };
    const Case cases[] = {
        {"record", [] { GameController::data.gold = -5; }},
        {"record",
         [] {
             auto& units = GameController::data.units;
             if (units.size() >= 2) units[0]->selected = units[1]->selected = 2;
         }},
        {"one camera",
         [] {
             GameController::singleton->scene->ForEach([](Object* o) {
                 if (o->camera) o->camera->enabled = true;
             });
         }},
        {"never stuck",
         [] {
             // Every screen gone and nothing on its way: a player is stuck.
             GameController::singleton->HideAllUIs();
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.invariant);
        MonkeyConfig c;
        c.seed = 1;  // starts from a played record: units and gold to break
        c.minutes = 3;
        bool broken = false;
        c.afterFrame = [&](app::Session& s, double t) {
            platform::Scene* sc = s.scene();
            if (t >= 60 && !broken && sc && sc->Name() == "Main" && sc->started &&
                GameController::data.units.size() >= 2) {
                broken = true;
                k.breakIt();
            }
        };
        MonkeyReport r = RunMonkey(c, nullptr);
        ASSERT_TRUE(broken);
        ASSERT_FALSE(r.ok);
        EXPECT_EQ(r.invariant, k.invariant) << r.detail;
        EXPECT_GE(r.gameSeconds, 60.0);
        std::string report = r.Failure(1);
        EXPECT_NE(report.find("seed 1,"), std::string::npos) << report;
        EXPECT_FALSE(r.lastEvents.empty());
        // The same seed and the same break replay the same failure.
        broken = false;
        MonkeyReport again = RunMonkey(c, nullptr);
        EXPECT_EQ(again.Failure(1), report);
    }
}

// Every run's journal, played again, gives the run's event stream again.
TEST(Monkey, TwentySeedsRecordedAndReplayedGiveTheSameEventStreams) {
    testing_support::TempDir d;
    for (uint64_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        MonkeyConfig c;
        c.seed = seed;
        c.minutes = 1;
        c.faults = seed % 2 == 0;
        c.journalDir = d.path + "/journals";
        std::string first, second;
        MonkeyReport r = RunMonkey(c, [&](const std::string& l) { first += l + "\n"; });
        ASSERT_TRUE(r.ok) << r.Failure(seed);
        ASSERT_FALSE(r.journal.empty());
        MonkeyReport again, recorded;
        std::string error;
        ASSERT_TRUE(monkey::ReplayMonkey(r.journal, MonkeyConfig{}, [&](const std::string& l) { second += l + "\n"; },
                                         again, recorded, error))
            << error;
        EXPECT_EQ(second, first);
        EXPECT_EQ(recorded.frames, r.frames);
        EXPECT_EQ(again.frames, r.frames);
    }
}

// A deliberately broken invariant: the report names the journal, and the
// replay of that journal breaks the same invariant in the same frame.
TEST(Monkey, ABrokenRunsJournalReplaysToTheSameBreak) {
    testing_support::TempDir d;
    MonkeyConfig c;
    c.seed = 1;
    c.minutes = 3;
    c.dataDir = d.path + "/data";
    bool broken = false;
    c.afterFrame = [&](app::Session& s, double t) {
        platform::Scene* sc = s.scene();
        if (t >= 60 && !broken && sc && sc->Name() == "Main" && sc->started) {
            broken = true;
            GameController::data.gold = -5;
        }
    };
    MonkeyReport r = RunMonkey(c, nullptr);
    ASSERT_FALSE(r.ok);
    ASSERT_FALSE(r.journal.empty());
    EXPECT_EQ(r.journal.rfind(c.dataDir + "/Journal/", 0), 0u) << r.journal;

    MonkeyConfig base;
    broken = false;
    base.afterFrame = c.afterFrame;
    MonkeyReport again, recorded;
    std::string error;
    ASSERT_TRUE(monkey::ReplayMonkey(r.journal, base, nullptr, again, recorded, error)) << error;
    EXPECT_FALSE(recorded.ok);
    EXPECT_EQ(recorded.invariant, "record");
    EXPECT_EQ(recorded.brokeAtFrame, r.brokeAtFrame);
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(again.invariant, r.invariant);
    EXPECT_EQ(again.brokeAtFrame, r.brokeAtFrame);
}
