// Scripted sessions through the real binary and the boot scene: what the
// main scene plays with after each boot outcome, the cloud copy of saves,
// and the rewarded video in a battle, as a tester's script sees them.
#include <filesystem>
#include <fstream>

#include "services_support.h"

using namespace services_test;
using testing_support::RunGame;
using testing_support::RunResult;
using testing_support::TempDir;

namespace {

// Record writes this same date, so a session starts with a save from its own day.
const char* kToday = "2026/03/07";

// Units are given as finished JSON without the surrounding brackets; left empty, they make an
// empty list.
std::string Record(int gold, const std::string& units = "") {
    return "{\"gold\":" + std::to_string(gold) + ",\"rarity\":3,\"date\":\"2026/03/07\",\"units\":[" + units + "]}";
}

// A unit in the form Record expects. Its hp of 150 is the maximum in the health texts that the
// battle test compares.
const char* kAiko =
    R"({"selected":1,"name":"Aiko","model":12,"animation":105,"face":5,"rarity":3,"hp":150,"moves":[)"
    R"({"name":"SwiftKick","type":0,"amount":100,"rate":50,"animation":16},)"
    R"({"name":"IronWall","type":3,"amount":70,"rate":70,"animation":16}]})";

// The data folder of one session: a test places the local save and the cloud copy in it, runs the
// game, then reads back what the game left there.
struct Data {
    TempDir dir;
    // Built from dir, which therefore has to be declared before it, as members are initialised in
    // the order of their declaration.
    std::string path = dir.path + "/data";
    Data() { std::filesystem::create_directories(path + "/SavedGames"); }
    void Save(const std::string& text) { std::ofstream(path + "/Save.data", std::ios::binary) << text; }
    // A missing file gives a text that no save can equal, so a comparison fails visibly.
    std::string ReadSave() const { return files::ReadAllText(path + "/Save.data").value_or("<none>"); }
    void Cloud(const std::string& text, int64_t playedMs = 1000) {
        local::SavedGameRecord r;
        r.name = "CLOUD_SAVE";
        r.revision = 1;
        r.playedTimeMs = playedMs;
        // The text is stored as it is, without any check, so tests can put a broken record inside
        // a sound saved-game file.
        r.data.assign(text.begin(), text.end());
        std::ofstream(path + "/SavedGames/CLOUD_SAVE.savedgame", std::ios::binary) << local::EncodeSavedGame(r);
    }
    // Gives no value both when there is no file and when the file cannot be decoded.
    std::optional<std::string> CloudText() const {
        auto t = files::ReadAllText(path + "/SavedGames/CLOUD_SAVE.savedgame");
        auto r = t ? local::DecodeSavedGame(*t) : std::nullopt;
        if (!r) return std::nullopt;
        return std::string(r->data.begin(), r->data.end());
    }
    RunResult Run(const std::string& script, std::vector<std::string> args = {}) {
        // Added after the test's own options. The fixed date and seed make each run repeatable.
        args.insert(args.end(), {"--date", kToday, "--seed", "1"});
        return RunGame(dir, script, args, path);
    }
};

// Gives a null value if the script produced no dump at all.
Json LastDump(const RunResult& r) {
    auto d = r.Of("dump");
    return d.empty() ? Json() : d.back();
}

}  // namespace

// The save file holds 15 gold and the cloud copy 99, so the gold in the dump tells which of them
// the main scene was given. Only a cloud text that is a complete record may win.
TEST(ServicesSession, EachBootOutcomeDecidesTheRecordTheMainScenePlaysWith) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* cloud;  // stored cloud text, nullptr for none
        int gold;
        const char* log;
        // These two are independent: a failed open leaves the player signed in but without a cloud
        // copy, while a failed read still counts as having one, because the open worked.
        bool enabled, cloudCopy;
    };
    // The rows hold pointers into this string, so it must outlive them.
    const std::string cloud99 = Record(99);
    const Case cases[] = {
        {"sign-in failed", {"--signin", "fail"}, cloud99.c_str(), 15, "Google Play API Enabled: False", false, false},
        {"open failed", {"--services-fail", "open"}, cloud99.c_str(), 15, "Google Play API Enabled: True", true, false},
        {"read failed", {"--services-fail", "read"}, cloud99.c_str(), 15, "Google Play API Enabled: True", true, true},
        {"read a text: the cloud copy wins over the save file", {}, cloud99.c_str(), 99,
         "Google Play API Enabled: True", true, true},
        {"read an empty saved game", {}, "", 15, "Google Play API Enabled: True", true, true},
        {"a cloud text that is not JSON", {}, "{\"gold\":", 15, "Google Play API Enabled: True", true, true},
        {"a cloud text that is JSON but no record", {}, "{}", 15, "Google Play API Enabled: True", true, true},
        {"a cloud record with a broken unit", {}, "{\"gold\":1,\"rarity\":1,\"date\":\"NEW\",\"units\":[{}]}", 15,
         "Google Play API Enabled: True", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Data d;
        d.Save(Record(15));
        // An empty string is not the same as nullptr here: it stores a valid saved game with no
        // data in it.
        if (c.cloud) d.Cloud(c.cloud);
        RunResult r = d.Run("wait 0.5\ndump\n", c.args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        auto logs = r.Of("log");
        // Exactly one log line is allowed, so an outcome that falls back to the save file must do
        // so without logging more.
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0]["text"], c.log);
        Json dump = LastDump(r);
        EXPECT_EQ(dump["scene"], "Main");
        EXPECT_EQ(dump["gold"], c.gold);
        EXPECT_EQ(dump["services"]["googlePlayEnabled"], c.enabled);
        EXPECT_EQ(dump["services"]["cloudCopy"], c.cloudCopy);
        EXPECT_EQ(d.ReadSave(), Record(15));  // booting writes nothing
    }
}

// Starts with a cloud copy that is no record, buys something, and checks that the purchase builds
// on the local save and that the same save then replaces the bad cloud copy.
TEST(ServicesSession, ADamagedCloudCopyNeverCostsTheLocalSave) {
    Data d;
    d.Save(Record(100));
    d.Cloud("\x01garbage");
    // Buy a Basic Box: the unit lands in the record from the save file.
    RunResult r = d.Run(R"(wait 0.5
press Game/Screens/Title/Start
wait 1.1
call ConfirmBox 1
call YesInConfirmBox
wait 14
dump
)");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string saved = d.ReadSave();
    // The box costs 50, so 50 remain of the 100 in the save file. Falling back to a new record
    // instead would show another amount or no purchase.
    EXPECT_NE(saved.find("\"gold\":50,"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"units\":[{"), std::string::npos) << saved;
    // The cloud copy is mended by the same save.
    EXPECT_EQ(d.CloudText(), saved);
    bool committed = false;
    // The log also holds the operations from the boot, so this looks for at least one commit that
    // succeeded.
    for (auto& e : r.Of("cloud")) committed |= e["op"] == "commit" && e["ok"] == true;
    EXPECT_TRUE(committed);
}

// Makes the same purchase under each boot outcome and compares the cloud copy with the save file
// afterwards. None of the runs starts with a cloud copy, so one that exists was written by the
// game.
TEST(ServicesSession, SavesReachTheCloudOnlyWhenItWasOpenedAtBoot) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool copied;
    };
    const Case cases[] = {
        {"signed in", {}, true},
        {"signed out", {"--signin", "fail"}, false},
        {"boot open failed", {"--services-fail", "open"}, false},
        {"slow but answered", {"--services-latency", "0.5"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Data d;
        d.Save(Record(100));
        // In the slow row sign-in, open and read each take half a second, 1.5 in total, so the
        // first wait of 2 seconds lets the boot finish before the button is pressed.
        RunResult r = d.Run("wait 2\npress Game/Screens/Title/Start\nwait 1.1\ncall ConfirmBox 1\ncall YesInConfirmBox\n"
                            "wait 15\n",
                            c.args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        auto cloud = d.CloudText();
        // One comparison serves both kinds of row: a copy must exist and match the save where it
        // is expected, and must be absent or different where it is not.
        EXPECT_EQ(cloud.has_value() && *cloud == d.ReadSave(), c.copied) << cloud.value_or("<none>");
    }
}

// Loses a battle on purpose, then answers Yes to the offer to continue three times. The first and
// third videos get a one-off outcome from an ad command; the second has none and falls back to the
// standing one, skipped.
TEST(ServicesSession, TheRewardedVideoFinishesSkipsOrFailsAndYesAsksAgain) {
    Data d;
    d.Save(Record(0, kAiko));
    // The dumps are timed to the videos: one second after the failure, half a second into the one
    // to be skipped, 2 seconds into the last, and 5.5 seconds after its start, when its 5 seconds
    // are over.
    RunResult r = d.Run(R"(wait 0.4
press Game/Screens/Title/Start
wait 1.1
press Game/Screens/MainMenu/Cups
wait 0.6
press Game/Screens/BattleSelect/Cup0/Enter
press Game/Screens/ConfirmBox/Panel/Yes
wait 0.6
enemy 400 0:500:100:Crush
press Game/Screens/Battle/Intro/Start
hp player 1
rig int 0 0 0
press Game/Screens/Battle/Buttons/Group1/Move1
press Game/Screens/Battle/Buttons/Confirm
wait 15.5
ad failed
press Game/Screens/Battle/Continue/Yes
wait 1
dump
press Game/Screens/Battle/Continue/Yes
wait 0.5
dump
wait 1
ad finished
press Game/Screens/Battle/Continue/Yes
wait 2
dump
wait 3.5
dump
)",
                        {"--ad", "skipped"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto ads = r.Of("ad");
    ASSERT_EQ(ads.size(), 3u);
    const char* results[] = {"failed", "skipped", "finished"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ads[i]["placement"], "rewardedVideo");
        EXPECT_EQ(ads[i]["result"], results[i]);
    }
    auto dumps = r.Of("dump");
    ASSERT_EQ(dumps.size(), 4u);
    // Finds the text of a label by its path in a dump, or a marker text when that label is not on
    // screen.
    auto label = [](const Json& dump, const std::string& path) {
        for (auto& l : dump["labels"])
            if (l["path"] == path) return l["text"].get<std::string>();
        return std::string("<none>");
    };
    const std::string hp = "Game/Screens/Battle/Hud/PlayerHealth/Text";
    // Failed, then skipped: the offer stays up and the battle is as it was.
    EXPECT_EQ(label(dumps[0], hp), "0/150");
    EXPECT_EQ(dumps[0]["services"]["adPlaying"], false);
    // The skip comes only a little later, so at this moment the second video is still up.
    EXPECT_EQ(dumps[1]["services"]["adPlaying"], true);
    EXPECT_NE(std::find(dumps[1]["screens"].begin(), dumps[1]["screens"].end(), "adVideoUI"),
              dumps[1]["screens"].end());
    // Yes again makes a new request, which plays to the end.
    EXPECT_EQ(label(dumps[2], "AdVideo/Countdown"), "Reward in 3 s");
    EXPECT_EQ(label(dumps[2], hp), "0/150");
    EXPECT_EQ(dumps[3]["services"]["adPlaying"], false);
    // A quarter of 150 is 37.5, and the fraction is dropped.
    EXPECT_EQ(label(dumps[3], hp), "37/150");  // a quarter back after the full video
}

// Wrong input must end the program with exit code 2 and not be ignored, as a script that quietly
// ran with other settings would test the wrong thing.
TEST(ServicesSession, OptionsAndCommandsAreCheckedAndDocumented) {
    TempDir dir;
    auto help = testing_support::RunProgram({CHIBI_BINARY, "--help"});
    for (const char* word : {"--signin", "--services-fail", "--services-latency", "--saved-games-dir", "--ad",
                             "ad finished|skipped|failed", "services fail|ok"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    // The last entry has two values that are valid by themselves; giving the option twice is the
    // mistake.
    const std::vector<std::vector<std::string>> bad = {
        {"--signin", "maybe"}, {"--services-fail", "everything"}, {"--services-latency", "-1"},
        {"--services-latency", "soon"}, {"--ad", "watched"}, {"--signin", "ok", "--signin", "fail"},
    };
    for (auto& args : bad) {
        RunResult r = RunGame(dir, "wait 0.1\n", args);
        EXPECT_EQ(r.exitCode, 2) << args[0] << " " << args[1];
    }
    for (const char* line : {"ad never", "ad", "services fail disk", "services latency x", "services"}) {
        RunResult r = RunGame(dir, std::string(line) + "\n");
        EXPECT_EQ(r.exitCode, 2) << line;
        // The message has to name the place of the mistake, here the first line of the script.
        EXPECT_NE(r.err.find(":1:"), std::string::npos) << r.err;
    }
}

TEST(ServicesSession, ScriptCommandsSwitchFailuresWhilePlaying) {
    Data d;
    // Enough for two boxes at 50 each, so that both purchases cause a save.
    d.Save(Record(200));
    // The first box's save fails to reach the cloud; the second one's lands.
    RunResult r = d.Run(R"(wait 0.5
press Game/Screens/Title/Start
wait 1.1
services fail open commit
call ConfirmBox 1
call YesInConfirmBox
wait 15
services ok all
call ConfirmBox 1
call YesInConfirmBox
wait 15
)");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The order matters as much as the results, so the operations are compared as one list.
    std::vector<std::pair<std::string, bool>> ops;
    for (auto& e : r.Of("cloud")) ops.push_back({e["op"], e["ok"]});
    // Boot open and read; the first save commits to the boot handle (which
    // fails), the second reopens and commits.
    EXPECT_EQ(ops, (std::vector<std::pair<std::string, bool>>{
                       {"open", true}, {"read", true}, {"commit", false}, {"open", true}, {"commit", true}}));
    // The second save carries the whole record, so the cloud has caught up with the first one as
    // well.
    EXPECT_EQ(d.CloudText(), d.ReadSave());
}

// Prepares a file with a single unlocked achievement, opens the screen from the main menu and
// closes it again, with a dump after each step.
TEST(ServicesSession, TheAchievementsButtonOpensTheClientsScreenOverTheGame) {
    Data d;
    d.Save(Record(0));
    // This stream too is a temporary, closed at the end of the statement and so before the game
    // starts and reads the file.
    std::ofstream(d.path + "/SavedGames/achievements.json")
        << Json{{"profile", "Player"},
                {"achievements",
                 {{GPGSIds::achievement_elite_cup_cleared, {{"progress", 100.0}, {"unlocked", "2026/03/01 10:00:00"}}}}}}
               .dump();
    RunResult r = d.Run(R"(wait 0.5
press Game/Screens/Title/Start
wait 1.1
press Game/Screens/MainMenu/Achievements
dump
press GameServicesAchievements/Panel/Close
dump
)");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto dumps = r.Of("dump");
    ASSERT_EQ(dumps.size(), 2u);
    auto screens = [](const Json& d) { return d["screens"].get<std::vector<std::string>>(); };
    auto open = screens(dumps[0]);
    EXPECT_NE(std::find(open.begin(), open.end(), "achievementsUI"), open.end());
    std::map<std::string, std::string> labels;
    // Collected by path so that each label can be looked up directly; a path that is missing gives
    // an empty text and fails its comparison.
    for (auto& l : dumps[0]["labels"]) labels[l["path"]] = l["text"];
    const std::string list = "GameServicesAchievements/Panel/List/";
    EXPECT_EQ(labels[list + "Row0/Name"], "Beginner Cup");
    // The file has no entry for this cup, which must show as locked and not be left out.
    EXPECT_EQ(labels[list + "Row0/State"], "Locked");
    EXPECT_EQ(labels[list + "Row3/Name"], "Elite Cup");
    // The stored time of day is not shown, only the date.
    EXPECT_EQ(labels[list + "Row3/State"], "Unlocked 2026/03/01");
    EXPECT_EQ(labels["GameServicesAchievements/Panel/Summary"], "1 of 5 unlocked");
    auto closed = screens(dumps[1]);
    EXPECT_EQ(std::find(closed.begin(), closed.end(), "achievementsUI"), closed.end());
    // Closing the client's screen must lead back to the menu it was opened over.
    EXPECT_NE(std::find(closed.begin(), closed.end(), "mainMenuUI"), closed.end());
}
