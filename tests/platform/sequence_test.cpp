// Timed sequences against the frame loop: when waits resume, in what order,
// and what stopping does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/engine.h"

using namespace platform;

namespace {

// A log of "name@time" lines written by the sequences under test.
struct Trace {
    Engine* engine;
    std::vector<std::string> lines;
    void Mark(const std::string& what) {
        char t[32];
        std::snprintf(t, sizeof t, "%.3f", FlicksToSeconds(engine->Now()));
        lines.push_back(what + "@" + t);
    }
};

Sequence Waiter(Trace& tr, std::string name, std::vector<float> waits) {
    tr.Mark(name + ":start");
    for (float w : waits) {
        co_await Wait(w);
        tr.Mark(name);
    }
    tr.Mark(name + ":end");
}

struct Fixture {
    Engine engine{1};
    Trace tr{&engine, {}};
    Fixture() {
        engine.SetActiveScene(std::make_unique<Scene>("Test"));
        engine.StepSeconds(0);  // first frame at t = 0
    }
    void Frames(int n, double dt = 0.1) {
        for (int i = 0; i < n; ++i) engine.StepSeconds(dt);
    }
};

}  // namespace

TEST(Sequence, WaitsResumeInTheFirstFrameThatReachesThem) {
    struct Case {
        const char* what;
        std::vector<float> waits;
        double frame;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"runs at once to its first wait", {}, 0.1, {"a:start@0.000", "a:end@0.000"}},
        {"a wait on a frame boundary lands on it", {0.3f}, 0.1, {"a:start@0.000", "a@0.300", "a:end@0.300"}},
        {"between boundaries: the next frame", {0.25f}, 0.1, {"a:start@0.000", "a@0.300", "a:end@0.300"}},
        {"a zero wait still yields a frame", {0.0f}, 0.1, {"a:start@0.000", "a@0.100", "a:end@0.100"}},
        {"chained waits add up without drift", {0.2f, 0.2f, 0.2f}, 1.0 / 60,
         {"a:start@0.000", "a@0.200", "a@0.400", "a@0.600", "a:end@0.600"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        Waiter(f.tr, "a", c.waits);
        f.Frames(int(1.0 / c.frame) + 2, c.frame);
        EXPECT_EQ(f.tr.lines, c.expected);
    }
}

TEST(Sequence, SameFrameOrderIsTheOrderTheyBeganWaiting) {
    Fixture f;
    Waiter(f.tr, "late", {0.5f});   // begins waiting first, due at 0.5
    Waiter(f.tr, "early", {0.3f});  // begins second, due at 0.3
    // Both are due in the frame at 0.5 when frames are coarse.
    f.Frames(1, 0.5);
    EXPECT_EQ(f.tr.lines, (std::vector<std::string>{"late:start@0.000", "early:start@0.000", "late@0.500",
                                                    "late:end@0.500", "early@0.500", "early:end@0.500"}));
}

TEST(Sequence, StopNeverResumesAndStoppingAnEndedOneIsHarmless) {
    Fixture f;
    Sequence a = Waiter(f.tr, "a", {0.2f, 0.2f});
    Sequence b = Waiter(f.tr, "b", {0.1f});
    EXPECT_TRUE(SequenceRunning(a));
    f.Frames(2);  // a resumed once at 0.2, b ended at 0.1
    EXPECT_FALSE(SequenceRunning(b));
    StopSequence(b);  // ended: nothing happens
    StopSequence(a);
    EXPECT_FALSE(SequenceRunning(a));
    f.Frames(10);
    EXPECT_EQ(f.tr.lines, (std::vector<std::string>{"a:start@0.000", "b:start@0.000", "b@0.100", "b:end@0.100",
                                                    "a@0.200"}));
    StopSequence(a);          // stopping twice is harmless
    StopSequence(Sequence{});  // so is the empty handle
}

TEST(Sequence, StopFromInsideAnotherSequenceInTheSameFrame) {
    // The return-to-idle pattern: a newer request stops the pending one
    // before it fires, even when both are due in one frame.
    Fixture f;
    Sequence idle = Waiter(f.tr, "idle", {0.3f});
    [](Sequence victim, Trace& tr) -> Sequence {
        co_await Wait(0.1f);
        StopSequence(victim);
        tr.Mark("stopper");
    }(idle, f.tr);
    f.Frames(5);
    EXPECT_EQ(f.tr.lines, (std::vector<std::string>{"idle:start@0.000", "stopper@0.100"}));
}

TEST(Sequence, WaitUntilPollsOncePerFrame) {
    Fixture f;
    int polls = 0;
    bool ready = false;
    [](int& polls, bool& ready, Trace& tr) -> Sequence {
        co_await WaitUntil([&] {
            ++polls;
            return ready;
        });
        tr.Mark("ready");
    }(polls, ready, f.tr);
    f.Frames(3);
    EXPECT_EQ(polls, 3);
    ready = true;
    f.Frames(2);
    EXPECT_EQ(polls, 4);
    EXPECT_EQ(f.tr.lines, std::vector<std::string>{"ready@0.400"});
}

TEST(Sequence, TimedAndConditionWaitsShareOneOrderAndEndedIdsStayEnded) {
    Fixture f;
    bool open = false;
    Waiter(f.tr, "t1", {0.5f});  // began first, due last
    [](bool& open, Trace& tr) -> Sequence {
        co_await WaitUntil([&] { return open; });
        tr.Mark("cond");
    }(open, f.tr);
    Sequence gone = Waiter(f.tr, "t2", {0.2f});
    StopSequence(gone);
    Waiter(f.tr, "t3", {0.1f});
    // A condition that opens the gate and starts a sequence mid-phase: the
    // new one waits for the next frame, its slot is fresh or reused, and the
    // stopped id never counts as running again.
    [](bool& open, Trace& tr) -> Sequence {
        co_await WaitUntil([&] {
            open = true;
            return true;
        });
        tr.Mark("opener");
        Waiter(tr, "late", {0.0f});
    }(open, f.tr);
    f.Frames(1, 0.5);
    EXPECT_FALSE(SequenceRunning(gone));
    EXPECT_EQ(f.tr.lines, (std::vector<std::string>{"t1:start@0.000", "t2:start@0.000", "t3:start@0.000", "t1@0.500",
                                                    "t1:end@0.500", "t3@0.500", "t3:end@0.500", "opener@0.500",
                                                    "late:start@0.500"}));
    f.Frames(1, 0.1);
    EXPECT_FALSE(SequenceRunning(gone));
    EXPECT_EQ(f.tr.lines.back(), "late:end@0.600");
    // The condition waiter began before the opener and was polled first,
    // when the gate was still shut; it sees it open a frame later.
    EXPECT_EQ(std::count(f.tr.lines.begin(), f.tr.lines.end(), "cond@0.600"), 1);
    EXPECT_EQ(f.engine.scheduler.Pending(), 0u);
}

TEST(Sequence, ManyPendingSideBySide) {
    Fixture f;
    for (int i = 0; i < 50; ++i) Waiter(f.tr, "s" + std::to_string(i), {0.1f * float(i % 5 + 1)});
    EXPECT_EQ(f.engine.scheduler.Pending(), 50u);
    f.Frames(6);
    EXPECT_EQ(f.engine.scheduler.Pending(), 0u);
    EXPECT_EQ(f.tr.lines.size(), 150u);
}

// A zero wait begun in the start phase is already due in that frame's resume
// phase; one begun in the resume phase waits for the next frame.
TEST(FrameLoop, StartThenUpdateThenSequencesThenLate) {
    Engine engine{1};
    auto scene = std::make_unique<Scene>("Test");
    std::vector<std::string> order;
    scene->onStart.push_back([&] {
        order.push_back("start");
        [](std::vector<std::string>& o) -> Sequence {
            co_await Wait(0.0f);
            o.push_back("sequence");
            co_await Wait(0.0f);
            o.push_back("sequence again");
        }(order);
    });
    scene->onUpdate.push_back([&] { order.push_back("update"); });
    scene->onLateUpdate.push_back([&] { order.push_back("late"); });
    engine.SetActiveScene(std::move(scene));
    engine.StepSeconds(1.0 / 60);
    engine.StepSeconds(1.0 / 60);
    EXPECT_EQ(order, (std::vector<std::string>{"start", "update", "sequence", "late", "update", "sequence again", "late"}));
}

TEST(FrameLoop, GameTimeDoesNotDriftOverLongSessions) {
    Engine engine{1};
    engine.SetActiveScene(std::make_unique<Scene>("Test"));
    engine.StepSeconds(0);
    const int frames = 60 * 60 * 10;  // ten minutes at 60 fps
    for (int i = 0; i < frames; ++i) engine.StepSeconds(1.0 / 60);
    EXPECT_NEAR(FlicksToSeconds(engine.Now()), 600.0, 1e-6);
}

TEST(FrameLoop, NextWakeIsTheFirstThingThatCanHappen) {
    Fixture f;
    EXPECT_EQ(f.engine.NextWake(), std::numeric_limits<Flicks>::max());  // nothing waits
    Waiter(f.tr, "a", {2.0f});
    f.engine.Post([] {}, 1.5f);
    EXPECT_EQ(f.engine.NextWake(), SecondsToFlicks(1.5));
    f.Frames(15);  // the answer came at 1.5
    EXPECT_EQ(f.engine.NextWake(), SecondsToFlicks(2.0));
    // One long frame straight to it resumes the sequence at the same time.
    f.engine.Step(f.engine.NextWake() - f.engine.Now());
    EXPECT_EQ(f.tr.lines.back(), "a:end@2.000");
    bool ready = false;
    [](bool& ready) -> Sequence { co_await WaitUntil([&] { return ready; }); }(ready);
    EXPECT_EQ(f.engine.NextWake(), f.engine.Now());  // a condition is looked at every frame
    ready = true;
    f.Frames(1);
    EXPECT_EQ(f.engine.NextWake(), std::numeric_limits<Flicks>::max());
}

// Work that matters only while its object is seen (a hidden screen's spinning
// pictures) is skipped while hidden, judged at its own turn in the update
// phase as it would judge itself, and resumes with the time it missed.
TEST(FrameLoop, WorkWhileShownIsSkippedWhileHiddenAndResumesWithItsTime) {
    Engine engine{1};
    auto owned = std::make_unique<Scene>("Test");
    Scene* scene = owned.get();
    Object* screen = scene->Root()->AddChild("Screen");
    Object* spin = screen->AddChild("Spin");
    Object* other = scene->Root()->AddChild("Other");
    Object* pen = scene->Root()->AddChild("Pen");  // hidden: a place to move Spin to
    pen->SetActive(false);
    std::vector<std::string> log;
    // What the first callback does in the coming frame, before the others run.
    std::function<void()> first;
    auto mark = [&](const char* who) {
        return [&log, who](const ShownFrame& f) {
            char line[48];
            std::snprintf(line, sizeof line, "%s %.2f%s", who, f.elapsed, f.shownAgain ? " again" : "");
            log.push_back(line);
        };
    };
    scene->onUpdate.push_back([&] {
        log.push_back("first");
        if (first) first();
        first = nullptr;
    });
    scene->onUpdate.AddWhileShown(spin, mark("spin"));
    scene->onUpdate.push_back([&] { log.push_back("plain"); });
    scene->onUpdate.AddWhileShown(other, mark("other"));
    engine.SetActiveScene(std::move(owned));

    struct Case {
        const char* what;
        std::function<void()> before;  // between frames
        std::function<void()> during;  // by the first callback
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"the first frame: each is new", nullptr, nullptr, {"first", "spin 0.10 again", "plain", "other 0.10 again"}},
        {"shown: every frame, its frame time", nullptr, nullptr, {"first", "spin 0.10", "plain", "other 0.10"}},
        {"its parent hidden: skipped", [&] { screen->SetActive(false); }, nullptr, {"first", "plain", "other 0.10"}},
        {"still hidden", nullptr, nullptr, {"first", "plain", "other 0.10"}},
        {"shown again: the time it missed, and told so", [&] { screen->SetActive(true); }, nullptr,
         {"first", "spin 0.30 again", "plain", "other 0.10"}},
        {"hidden by an earlier callback of the same frame: skipped", nullptr, [&] { screen->SetActive(false); },
         {"first", "plain", "other 0.10"}},
        {"shown by an earlier callback of the same frame: runs in it", nullptr, [&] { screen->SetActive(true); },
         {"first", "spin 0.20 again", "plain", "other 0.10"}},
        {"its own flag, mid-frame", nullptr, [&] { other->SetActive(false); }, {"first", "spin 0.10", "plain"}},
        {"moved under a hidden parent", [&] { other->SetActive(true), spin->SetParent(pen); }, nullptr,
         {"first", "plain", "other 0.20 again"}},
        // The new parent was never looked at before the move: its showing
        // must be seen all the same.
        {"its new parent shown", [&] { pen->SetActive(true); }, nullptr, {"first", "spin 0.20 again", "plain", "other 0.10"}},
        {"its new parent hidden mid-frame", nullptr, [&] { pen->SetActive(false); }, {"first", "plain", "other 0.10"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.before) c.before();
        first = c.during;
        log.clear();
        engine.StepSeconds(0.1);
        EXPECT_EQ(log, c.expected);
    }
}
