// How our local clients answer: never inside the request, always once,
// with failures on demand; the rewarded video and its Skip button.
#include "services_support.h"

using namespace services_test;

// Runs the same five requests against a fresh Rig for each row. Every callback adds to one
// counter, so the checks between frames show both that nothing is answered inside its request and
// that each answer comes on the following frame.
TEST(LocalServices, EveryRequestIsAnsweredOnceLaterAndFailsOnDemand) {
    using F = local::ServiceFault;
    // The flags are the expected outcome of each request, not just of the one that fails. A failed
    // sign-in brings down all five; a failed open also takes the read and the commit with it,
    // since both need its handle, but leaves the report alone.
    struct Case {
        const char* name;
        std::set<F> failing;
        bool signIn, open, read, commit, report;
    };
    const Case cases[] = {
        {"all well", {}, true, true, true, true, true},
        {"sign-in", {F::SignIn}, false, false, false, false, false},
        {"open", {F::Open}, true, false, false, false, true},
        {"read", {F::Read}, true, true, false, true, true},
        {"commit", {F::Commit}, true, true, true, false, true},
        {"report", {F::Report}, true, true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.Boot();  // an engine frame to answer in
        auto& cl = rig.client;
        cl.settings.failing = c.failing;
        cl.Initialize(ClientConfiguration{true});
        cl.Activate();
        int answers = 0;
        bool signedIn = false, opened = false, read = false, committed = false, reported = false;
        // Filled by the open's callback whatever the status, so after a failed open the read and
        // commit below run with the handle that the failure delivered.
        SavedGameHandle h;
        cl.Authenticate([&](bool ok) { ++answers, signedIn = ok; });
        EXPECT_EQ(answers, 0);
        rig.Frame();
        cl.OpenWithAutomaticConflictResolution("SLOT", DataSource::ReadCacheOrNetwork,
                                               ConflictResolutionStrategy::UseLongestPlaytime,
                                               [&](SavedGameStatus s, SavedGameHandle g) {
                                                   ++answers, opened = s == SavedGameStatus::Success, h = g;
                                               });
        // Still 1, from the sign-in: the open has been requested but must wait for the next frame.
        EXPECT_EQ(answers, 1);
        rig.Frame();
        // The read has to be requested before the commit, because a commit closes its handle at
        // once, as ACommitUsesTheHandleUp shows.
        cl.ReadBinaryData(h, [&](SavedGameStatus s, std::vector<uint8_t>) { ++answers, read = s == SavedGameStatus::Success; });
        cl.CommitUpdate(h, {1000, "d"}, {'x'},
                        [&](SavedGameStatus s, SavedGameHandle) { ++answers, committed = s == SavedGameStatus::Success; });
        cl.ReportProgress(GooglePlayManager::AchievementId(0), 100.0, [&](bool ok) { ++answers, reported = ok; });
        EXPECT_EQ(answers, 2);
        rig.Frame();
        EXPECT_EQ(answers, 5);
        EXPECT_EQ(signedIn, c.signIn);
        EXPECT_EQ(opened, c.open);
        EXPECT_EQ(read, c.read);
        EXPECT_EQ(committed, c.commit);
        EXPECT_EQ(reported, c.report);
        // Further frames would expose a callback that is kept and called a second time.
        rig.Frames(3);
        EXPECT_EQ(answers, 5);
    }
}

// Commits twice through the same handle: the first must succeed and the second must be refused
// without touching what the first one stored.
TEST(LocalServices, ACommitUsesTheHandleUp) {
    Rig rig;
    rig.BootToMain();
    SavedGameHandle h = GooglePlayManager::gameCloud;
    ASSERT_TRUE(rig.client.IsOpen(h));
    std::vector<SavedGameStatus> got;
    auto note = [&](SavedGameStatus s, SavedGameHandle) { got.push_back(s); };
    rig.client.CommitUpdate(h, {1, "a"}, {'a'}, note);
    // The handle closes inside the commit request itself, before its answer has arrived, so a
    // caller cannot slip in a second commit while waiting.
    EXPECT_FALSE(rig.client.IsOpen(h));
    rig.client.CommitUpdate(h, {2, "b"}, {'b'}, note);
    rig.Frame();
    // Answers come in the order of the requests, and the refused one is also delivered through its
    // callback.
    EXPECT_EQ(got, (std::vector<SavedGameStatus>{SavedGameStatus::Success, SavedGameStatus::BadInputError}));
    EXPECT_EQ(rig.StoredSavedGame("CLOUD_SAVE")->data, std::vector<uint8_t>{'a'});
}

// Until takes an absolute engine time, not a duration. With a latency of 2 seconds and a request
// made right after the boot, 1.9 falls just before the answer and 2.1 just after it.
TEST(LocalServices, LatencyDelaysAnswersAndAResetDropsThem) {
    Rig rig;
    rig.Boot();
    rig.client.settings.latency = 2;
    rig.client.Activate();
    int answers = 0;
    rig.client.Authenticate([&](bool) { ++answers; });
    rig.Until(1.9);
    EXPECT_EQ(answers, 0);
    rig.Until(2.1);
    EXPECT_EQ(answers, 1);
    rig.client.Authenticate([&](bool) { ++answers; });
    rig.client.ResetProcessState();  // the old process's answers never arrive
    // The second request was made at about 2.1 s and would have been answered at about 4.1 s, so
    // running to 5 s goes past that moment.
    rig.Until(5);
    EXPECT_EQ(answers, 1);
    // The first sign-in had succeeded in being answered; the reset clears the signed-in state
    // along with the waiting answers.
    EXPECT_FALSE(rig.client.SignedIn());
}

namespace {

// A rig booted to the main scene with ads initialised, which collects the result of each video it
// shows in the order they arrive.
struct AdRig : Rig {
    std::vector<ShowResult> results;
    AdRig() {
        BootToMain();
        ads.Initialize("1234567", false);
    }
    void Show() {
        ShowOptions o;
        // The callback captures this rig, so the rig must stay in place for as long as a video may
        // still answer.
        o.resultCallback = [this](ShowResult r) { results.push_back(r); };
        ads.Show("rewardedVideo", std::move(o));
    }
    // Searches the scene that is active at the time of the call and gives nullptr when the object
    // is gone, which the tests use to see that the video was taken down.
    Object* Find(const std::string& p) { return engine->ActiveScene()->Find(p); }
};

}  // namespace

TEST(LocalAds, TheVideoCountsDownAndFinishes) {
    AdRig rig;
    rig.Show();
    Object* video = rig.Find("AdVideo");
    ASSERT_NE(video, nullptr);
    EXPECT_TRUE(video->ActiveInHierarchy());
    EXPECT_EQ(rig.Find("AdVideo/Countdown")->Text(), "Reward in 5 s");
    // After 2.5 of the 5 seconds, 2.5 are left and the label says 3: the countdown rounds up.
    rig.Until(FlicksToSeconds(rig.engine->Now()) + 2.5);
    EXPECT_EQ(rig.Find("AdVideo/Countdown")->Text(), "Reward in 3 s");
    EXPECT_TRUE(rig.results.empty());
    // Brings the total to 5.2 seconds, just past the end of the video.
    rig.Until(FlicksToSeconds(rig.engine->Now()) + 2.7);
    EXPECT_EQ(rig.results, std::vector<ShowResult>{ShowResult::Finished});
    EXPECT_EQ(rig.Find("AdVideo"), nullptr);
    auto ev = rig.EventsOf("ad");
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0]["placement"], "rewardedVideo");
    EXPECT_EQ(ev[0]["result"], "finished");
}

TEST(LocalAds, PressingSkipEndsItSkipped) {
    AdRig rig;
    rig.Show();
    rig.Frames(30);
    // The press is only queued here; the next frame handles it, and the result must be there by
    // the end of that frame.
    rig.engine->QueuePress(rig.Find("AdVideo/Skip"));
    rig.Frame();
    EXPECT_EQ(rig.results, std::vector<ShowResult>{ShowResult::Skipped});
    EXPECT_EQ(rig.Find("AdVideo"), nullptr);
    // A countdown left running behind the removed video would add a second result during these
    // frames.
    rig.Frames(400);
    EXPECT_EQ(rig.results.size(), 1u);
}

// Each setup puts the ads into a state where the next request cannot play. The request must then
// answer Failed, but later, and must not disturb a video that is already running.
TEST(LocalAds, RequestsThatCannotPlayFailLater) {
    struct Case {
        const char* name;
        std::function<void(AdRig&)> setup;
    };
    // In the last row setup starts a video of its own. Its result is still to come when the list
    // is cleared, so the first entry seen afterwards belongs to the second request.
    const Case cases[] = {
        {"told to fail", [](AdRig& r) { r.ads.nextOutcome = ShowResult::Failed; }},
        {"not initialised", [](AdRig& r) { r.ads.Initialize("", false); }},
        {"one already playing", [](AdRig& r) { r.Show(); r.results.clear(); r.ads.outcome = ShowResult::Finished; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdRig rig;
        c.setup(rig);
        // True only for the row with a video already on screen; comparing it again at the end
        // shows that the failed request neither started nor stopped one.
        bool wasPlaying = rig.ads.Playing();
        rig.Show();
        EXPECT_TRUE(rig.results.empty());  // never inside the request
        // Long enough for the failure to arrive, yet far short of the 5 seconds after which the
        // video from the last row would add its own result.
        rig.Until(FlicksToSeconds(rig.engine->Now()) + 0.6);
        ASSERT_FALSE(rig.results.empty());
        EXPECT_EQ(rig.results[0], ShowResult::Failed);
        EXPECT_EQ(rig.ads.Playing(), wasPlaying);
    }
}

// The standing outcome applies to each video until changed, while nextOutcome is used up by a
// single one. A scripted skip is over within 1.2 seconds; the finished video needs its full 5,
// hence the wait of 5.2.
TEST(LocalAds, ScriptedSkipAndOneOffOutcome) {
    AdRig rig;
    rig.ads.outcome = ShowResult::Skipped;
    rig.Show();
    rig.Until(FlicksToSeconds(rig.engine->Now()) + 1.2);
    rig.ads.nextOutcome = ShowResult::Finished;
    rig.Show();
    rig.Until(FlicksToSeconds(rig.engine->Now()) + 5.2);
    rig.Show();  // back to the standing outcome
    rig.Until(FlicksToSeconds(rig.engine->Now()) + 1.2);
    EXPECT_EQ(rig.results, (std::vector<ShowResult>{ShowResult::Skipped, ShowResult::Finished, ShowResult::Skipped}));
}

TEST(LocalAds, AVideoCutOffByASceneChangeStillAnswers) {
    AdRig rig;
    rig.Show();
    // Loading a scene takes the video away before its countdown ends. The caller must still hear
    // Failed, or it would wait for a result for good.
    rig.engine->LoadScene("Main");
    rig.Frames(10);
    EXPECT_EQ(rig.results, std::vector<ShowResult>{ShowResult::Failed});
    EXPECT_FALSE(rig.ads.Playing());
}
