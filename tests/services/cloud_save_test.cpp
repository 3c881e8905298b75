// The cloud copy of every save, the played time it carries, achievements and
// the achievements screen, through our local client.
#include "services_support.h"

using namespace services_test;

// Covers the two paths that part when sign-in fails: the save stops before any open, while the
// achievement report still goes out to the client.
TEST(CloudSave, WithoutSignInNothingIsCopiedButAchievementsAreStillReported) {
    Rig rig;
    rig.client.settings.signInOk = false;
    rig.BootToMain();
    GooglePlayManager::SaveToCloud("{\"gold\":1}");
    GooglePlayManager::UnlockAchievement(3);
    rig.Frames(5);
    // Counts from the start of the rig, so it shows that the boot did not open the saved game
    // either.
    EXPECT_EQ(rig.recorder.opens, 0);
    EXPECT_TRUE(rig.recorder.commits.empty());
    ASSERT_EQ(rig.recorder.reports.size(), 1u);
    EXPECT_EQ(rig.recorder.reports[0].first, GPGSIds::achievement_elite_cup_cleared);
    EXPECT_EQ(rig.recorder.reports[0].second, 100.0);
    auto ev = rig.EventsOf("achievement");
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0]["id"], GPGSIds::achievement_elite_cup_cleared);
    EXPECT_EQ(ev[0]["progress"], 100.0);
    EXPECT_EQ(ev[0]["ok"], false);  // the client refuses a signed-out player; the game never looks
    EXPECT_FALSE(files::Exists(rig.SavedGamesDir() + "/CLOUD_SAVE.savedgame"));
}

// Cups 0 to 4 have an id each. The values just outside, -1 and 5, have to give an empty text
// rather than a neighbour's id.
TEST(CloudSave, AchievementIdsByCup) {
    const std::pair<int, std::string> cases[] = {
        {0, GPGSIds::achievement_beginner_cup_cleared}, {1, GPGSIds::achievement_standard_cup_cleared},
        {2, GPGSIds::achievement_advanced_cup_cleared}, {3, GPGSIds::achievement_elite_cup_cleared},
        {4, GPGSIds::achievement_chaos_cup_cleared},    {-1, ""},
        {5, ""},
    };
    // Collects the ids so that two cups sharing one would show up as a size below 5.
    std::set<std::string> distinct;
    for (auto& [cup, id] : cases) {
        EXPECT_EQ(GooglePlayManager::AchievementId(cup), id) << cup;
        if (!id.empty()) {
            EXPECT_EQ(id.size(), 18u);
            distinct.insert(id);
        }
    }
    EXPECT_EQ(distinct.size(), 5u);
}

// Follows one handle through its life: the boot opens it, the first commit uses it up, and the
// second save has to open again before it can commit.
TEST(CloudSave, FirstSaveCommitsToTheBootHandleAndLaterOnesReopen) {
    Rig rig;
    rig.StoreSavedGame("CLOUD_SAVE", "old", 0);
    rig.BootToMain();
    ASSERT_EQ(rig.recorder.opens, 1);
    GooglePlayManager::SaveToCloud("first");
    // Checked before any frame runs, which shows that this commit did not wait for an open to
    // answer.
    EXPECT_EQ(rig.recorder.commits.size(), 1u);  // straight to the open handle
    rig.Frames(2);
    EXPECT_EQ(rig.StoredSavedGame("CLOUD_SAVE")->data, GooglePlayManager::StringToBytes("first"));
    GooglePlayManager::SaveToCloud("second");  // the handle was used up by the commit
    EXPECT_EQ(rig.recorder.opens, 2);
    // While the open is on its way the text waits in temp, and the commit follows once the open
    // has answered.
    EXPECT_EQ(GooglePlayManager::temp, "second");
    rig.Frames(4);
    ASSERT_EQ(rig.recorder.commits.size(), 2u);
    EXPECT_EQ(rig.StoredSavedGame("CLOUD_SAVE")->data, GooglePlayManager::StringToBytes("second"));
}

// Pins down that waiting text is shared, not queued. B overwrites A in temp before either open
// answers, so both answers commit B and A never reaches the cloud.
TEST(CloudSave, TwoSavesWhileClosedBothCommitTheSecondText) {
    Rig rig;
    rig.BootToMain();
    GooglePlayManager::SaveToCloud("boot handle");
    rig.Frames(2);
    // Drops the boot handle's commit so that indexes 0 and 1 below are the two saves under test.
    // The open count is not reset.
    rig.recorder.commits.clear();
    GooglePlayManager::SaveToCloud("A");
    GooglePlayManager::SaveToCloud("B");  // before the first open has answered
    // One open from the boot and one for each of the two saves.
    EXPECT_EQ(rig.recorder.opens, 3);
    rig.Frames(4);
    ASSERT_EQ(rig.recorder.commits.size(), 2u);
    EXPECT_EQ(rig.recorder.commits[0].text, "B");
    EXPECT_EQ(rig.recorder.commits[1].text, "B");
    EXPECT_EQ(rig.StoredSavedGame("CLOUD_SAVE")->data, GooglePlayManager::StringToBytes("B"));
    auto commits = rig.EventsOf("cloud");
    int ok = 0;
    for (auto& e : commits) ok += e["op"] == "commit" && e["ok"] == true;
    // The event log was not cleared, so the boot handle's commit counts here along with the two of
    // B.
    EXPECT_EQ(ok, 3);
}

// The played time of a commit is the stored time plus the time since boot: 7,200,000 ms + 600,000
// ms = 7,800,000 ms.
TEST(CloudSave, ACommitTenMinutesAfterBootOntoTwoHoursStoresTwoHoursTen) {
    Rig rig;
    rig.StoreSavedGame("CLOUD_SAVE", "x", 2 * 3600 * 1000);
    rig.BootToMain();
    rig.Until(600.0);
    ASSERT_EQ(GooglePlayManager::stopWatch.ElapsedMs(), 600000);
    GooglePlayManager::SaveToCloud("y");
    rig.Frames(2);
    ASSERT_EQ(rig.recorder.commits.size(), 1u);
    EXPECT_EQ(rig.recorder.commits[0].playedTimeMs, (2 * 60 + 10) * 60 * 1000);
    // The time in the text follows the rig's clock, ten minutes on, and not the computer's, or a
    // fixed text could not match.
    EXPECT_EQ(rig.recorder.commits[0].description, "Saved game at 2026/12/23 12:10:00");
    auto stored = rig.StoredSavedGame("CLOUD_SAVE");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->playedTimeMs, 7800000);
    EXPECT_EQ(stored->description, "Saved game at 2026/12/23 12:10:00");
}

// Each failing save is given up without a retry of its text, and the one after it starts from a
// new open.
TEST(CloudSave, FailuresDropTheCopyAndTheNextSaveTriesAgain) {
    Rig rig;
    rig.BootToMain();
    // Uses up the open handle first. Otherwise the next save would commit straight to it and not
    // meet the Open fault.
    GooglePlayManager::SaveToCloud("uses the boot handle");
    rig.client.settings.failing = {local::ServiceFault::Open};
    GooglePlayManager::SaveToCloud("lost");
    rig.Frames(3);
    // Still the one commit from before: a failed open does not get as far as committing.
    EXPECT_EQ(rig.recorder.commits.size(), 1u);
    // Assigning replaces the whole set, so opens work again and the fault now strikes one step
    // later.
    rig.client.settings.failing = {local::ServiceFault::Commit};
    GooglePlayManager::SaveToCloud("commit fails");
    rig.Frames(3);
    // A failed commit has to leave the earlier copy whole, neither emptied nor partly replaced.
    EXPECT_EQ(rig.StoredSavedGame("CLOUD_SAVE")->data, GooglePlayManager::StringToBytes("uses the boot handle"));
    rig.client.settings.failing.clear();
    GooglePlayManager::SaveToCloud("kept");
    rig.Frames(3);
    EXPECT_EQ(rig.StoredSavedGame("CLOUD_SAVE")->data, GooglePlayManager::StringToBytes("kept"));
}

// The equal sizes are what rule out a byte order mark, which would add three bytes. The last text
// has 8 characters in 11 bytes, as the star takes three and the accented letter two.
TEST(CloudSave, TextRoundTripsAsUtf8WithoutAByteOrderMark) {
    const std::string texts[] = {"", "{\"gold\":0,\"rarity\":1,\"date\":\"NEW\",\"units\":[]}",
                                 "\xE2\x98\x85 Aiko \xC3\xA9"};
    for (const std::string& t : texts) {
        auto bytes = GooglePlayManager::StringToBytes(t);
        EXPECT_EQ(bytes.size(), t.size());
        EXPECT_EQ(GooglePlayManager::BytesToString(bytes), t);
    }
    // Holds for unsigned bytes: as a signed char this would be -30 and not equal 0xE2, which is
    // 226.
    EXPECT_EQ(GooglePlayManager::StringToBytes("\xE2\x98\x85")[0], 0xE2);
}

// Goes from report to screen: two accepted reports of one cup and a refused one have to end up as
// a single unlocked row.
TEST(Achievements, SignedInReportsAreKeptAndShownOnTheClientsScreen) {
    Rig rig;
    rig.BootToMain();
    GooglePlayManager::UnlockAchievement(3);
    GooglePlayManager::UnlockAchievement(3);  // every clearing reports again
    GooglePlayManager::UnlockAchievement(9);  // no such cup: an empty id, refused
    rig.Frames(2);
    auto ev = rig.EventsOf("achievement");
    // The refused report is logged too, so a call with an unknown cup can still be seen in the
    // events.
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(ev[0]["ok"], true);
    EXPECT_EQ(ev[1]["ok"], true);
    EXPECT_EQ(ev[2]["id"], "");
    EXPECT_EQ(ev[2]["ok"], false);
    EXPECT_EQ(rig.client.Progress(GPGSIds::achievement_elite_cup_cleared), 100.0);
    // -1 stands for an achievement with no report, which keeps it apart from a progress of 0.
    EXPECT_EQ(rig.client.Progress(GPGSIds::achievement_beginner_cup_cleared), -1);

    GooglePlayManager::DisplayAchievements();
    Scene* s = rig.engine->ActiveScene();
    Object* screen = s->Find("GameServicesAchievements");
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->ActiveInHierarchy());
    EXPECT_EQ(s->Find("GameServicesAchievements/Panel/List/Row0/State")->Text(), "Locked");
    EXPECT_EQ(s->Find("GameServicesAchievements/Panel/List/Row1/Name")->Text(), "Elite Cup");
    EXPECT_EQ(s->Find("GameServicesAchievements/Panel/List/Row1/State")->Text(), "Unlocked 2026/12/23");
    // The repeated report of the elite cup counts once.
    EXPECT_EQ(s->Find("GameServicesAchievements/Panel/Summary")->Text(), "1 of 2 unlocked");
    // The press is queued and handled in the next frame, so the screen is gone only after Frame.
    rig.engine->QueuePress(s->Find("GameServicesAchievements/Panel/Close"));
    rig.Frame();
    // Closing removes the object from the scene; hiding it would still let Find return it if
    // inactive objects are searched.
    EXPECT_EQ(s->Find("GameServicesAchievements"), nullptr);
    auto screens = rig.EventsOf("screen");
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0]["name"], "achievementsUI");
    EXPECT_EQ(screens[0]["shown"], true);
    // Opening and closing each log a screen event, and the second one reports the close.
    EXPECT_EQ(screens[1]["shown"], false);
}
