// Settings played through the real program by button paths: game speed and
// hurrying keep every event in order, only sooner; Settings.json survives a
// restart and a damaged one is kept aside; backups, restore and start over
// never lose the record that was current.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/run_game.h"
#include "platform/events.h"

using namespace testing_support;
using platform::Json;
namespace fs = std::filesystem;

namespace {

// Handed to the program as text, so it must stay equal to kFrameSeconds, which Play uses to step
// one frame past the dump. As an example, a 0.1 s wait at 4x lasts 0.025 s, exactly 6 frames.
constexpr const char* kFrame = "0.004166666666666667";  // 1/240 s: every wait at 4x lands on a frame
constexpr double kFrameSeconds = 1.0 / 240;

// The temporary stream is closed at the end of the statement, so a program started next sees the
// full text. Binary mode keeps the bytes exact for later comparison.
void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
// A file that cannot be opened reads as an empty string, without an error.
std::string Read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

Json Unit(const std::string& name, int slot) {
    return Json{{"selected", slot}, {"name", name}, {"model", 12}, {"animation", 105}, {"face", 5}, {"rarity", 5},
                {"hp", 200},        {"moves", Json::array({Json{{"name", "SwiftKick"}, {"type", 0}, {"amount", 100},
                                                                {"rate", 50}, {"animation", 16}}})}};
}
// The date decides how a run opens. With a day before the run's --date the daily box is waiting
// after the title, and with the same day the main menu can be used at once.
std::string Save(int gold, const std::string& date) {
    return Json{{"gold", gold}, {"rarity", 3}, {"date", date}, {"units", Json::array({Unit("Aiko", 1)})}}.dump();
}

struct Played {
    std::vector<Json> after;  // events from the marked frame on, without dumps
    // Origin for comparing runs: event times are taken relative to it before they are scaled by
    // the speed.
    double t0 = 0;
};

// Runs `script`; the `dump` just before the action marks its frame.
Played Play(const std::string& script, const std::string& save, std::vector<std::string> extra = {}) {
    TempDir d;
    std::string data = d.path + "/data";
    fs::create_directories(data);
    Write(data + "/Save.data", save);
    std::vector<std::string> args = {"--scene", "Main", "--seed", "1", "--date", "2026/03/07", "--frame-time", kFrame};
    args.insert(args.end(), extra.begin(), extra.end());
    auto r = RunGame(d, script, args, data);
    // ASSERT cannot be used in a function that returns a value, so a failure is only recorded
    // here. A run without a dump returns an empty Played.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    Played p;
    auto dumps = r.Of("dump");
    if (dumps.empty()) return p;
    // The marked frame is the one after the dump's. With a dump at 1.5 s, t0 is about 1.504167,
    // and events that share the dump's own time are left out.
    p.t0 = dumps[0]["t"].get<double>() + kFrameSeconds;
    // The small slack keeps an event that falls exactly on t0 from being lost to rounding.
    for (auto& e : r.events)
        if (e["event"] != "dump" && e["t"].get<double>() >= p.t0 - 1e-9) p.after.push_back(e);
    return p;
}

// Takes its argument by value, so erasing the time leaves the caller's event whole.
Json WithoutTime(Json e) {
    e.erase("t");
    return e;
}

// The same events in the same order, each `speed` times sooner after t0.
void ExpectSameEventsSooner(const Played& base, const Played& fast, double speed) {
    // Guards against a comparison that passes because hardly anything happened.
    ASSERT_GT(base.after.size(), 5u);
    // Runs to the shorter length so that the first differing event is reported with its index. A
    // difference in count is checked only afterwards.
    for (size_t i = 0; i < std::min(base.after.size(), fast.after.size()); ++i) {
        ASSERT_EQ(WithoutTime(base.after[i]), WithoutTime(fast.after[i])) << i;
        double tb = base.after[i]["t"].get<double>() - base.t0, tf = fast.after[i]["t"].get<double>() - fast.t0;
        // An event 13 s after t0 must come at 3.25 s when the speed is 4. The tolerance is far
        // below one frame of about 0.004 s, so being a single frame off fails.
        EXPECT_NEAR(tf, tb / speed, 2e-6) << base.after[i].dump();
    }
    ASSERT_EQ(base.after.size(), fast.after.size()) << base.after.back().dump() << fast.after.back().dump();
}

const char* kToMenu = R"(wait 0.3
press Game/Screens/Title/Start
wait 1.1
)";

// The speed changes only after the shared opening, so that part takes equally long in each run.
// The last wait shrinks with the speed, to 15, 7.5 or 3.75 s, so the runs end at the same point of
// the game.
std::string BoxScript(int speed) {
    return std::string(kToMenu) + "settings gameSpeed " + std::to_string(speed) +
           "\ndump\npress Game/Screens/ObtainBox/Panel/Okay\nwait " + std::to_string(15.0 / speed) + "\n";
}

// The enemy and rig lines fix the opponent and the random draws, so the same turn is played at
// each speed. As in BoxScript, the speed is set just before the dump and the closing wait is
// divided by it.
std::string TurnScript(int speed) {
    return std::string(kToMenu) + R"(press Game/Screens/MainMenu/Cups
wait 0.6
press Game/Screens/BattleSelect/Cup0/Enter
press Game/Screens/ConfirmBox/Panel/Yes
wait 0.6
enemy 300 0:10:0:Flail
press Game/Screens/Battle/Intro/Start
rig int 0 50 1 0 50 1
press Game/Screens/Battle/Buttons/Group0/Move0
settings gameSpeed )" + std::to_string(speed) +
           "\ndump\npress Game/Screens/Battle/Buttons/Confirm\nwait " + std::to_string(16.0 / speed) + "\n";
}

TEST(GameSpeed, ADailyBoxAndABattleTurnKeepEveryEventAtAHalfAndAQuarterOfTheTime) {
    const std::string daily = Save(0, "2026/03/06"), today = Save(0, "2026/03/07");
    // The runs at normal speed are played once and serve as the baseline for both faster speeds.
    Played box1 = Play(BoxScript(1), daily), turn1 = Play(TurnScript(1), today);
    // The box ends on the new unit's preview over the roster; the turn shows both moves.
    bool roster = false;
    // Shows that the baseline reached the end of the box, since two runs cut short at the same
    // point would also match.
    for (auto& e : box1.after) roster |= e["event"] == "screen" && e["name"] == "unitsUI" && e["shown"] == true;
    EXPECT_TRUE(roster);
    for (int speed : {2, 4}) {
        SCOPED_TRACE(speed);
        ExpectSameEventsSooner(box1, Play(BoxScript(speed), daily), speed);
        ExpectSameEventsSooner(turn1, Play(TurnScript(speed), today), speed);
    }
}

TEST(Hurry, ATapOnNothingDuringABoxBringsTheRosterSoonerWithTheSameEvents) {
    const std::string daily = Save(0, "2026/03/06");
    Played plain = Play(BoxScript(1), daily);
    // A tap a second in, on empty space (the chest is in the 3D view).
    std::string hurried = std::string(kToMenu) +
                          "settings gameSpeed 1\ndump\npress Game/Screens/ObtainBox/Panel/Okay\nwait 1\n"
                          "tap 20 700\nwait 15\n";
    Played fast = Play(hurried, daily);
    // The loop below indexes both lists by the length of the first, so the sizes must agree before
    // it runs.
    ASSERT_EQ(plain.after.size(), fast.after.size());
    auto rosterAt = [](const Played& p) {
        for (auto& e : p.after)
            if (e["event"] == "screen" && e["name"] == "unitsUI" && e["shown"] == true) return e["t"].get<double>() - p.t0;
        // A roster that never appears gives -1, which fails both time checks below.
        return -1.0;
    };
    for (size_t i = 0; i < plain.after.size(); ++i) EXPECT_EQ(WithoutTime(plain.after[i]), WithoutTime(fast.after[i]));
    // 13 s of waits at 1x: after the tap at 1 s the rest runs at 8x.
    EXPECT_NEAR(rosterAt(plain), 13, 1e-5);
    // One second at normal speed plus 12 s at 8x gives 2.5 s. The tolerance is wider than above,
    // nearly five frames, to leave room for rounding to frames.
    EXPECT_NEAR(rosterAt(fast), 1 + 12.0 / 8, 0.02);
}

TEST(Hurry, TheFirstBoxShowsTheHintUntilATapHurriesIt) {
    TempDir d;
    std::string data = d.path + "/data";
    fs::create_directories(data);
    Write(data + "/Save.data", Save(0, "2026/03/06"));
    // The first dump is taken while the box is running untouched, the second directly after the
    // tap. Play is not used here because it drops dumps.
    auto r = RunGame(d, std::string(kToMenu) + "press Game/Screens/ObtainBox/Panel/Okay\nwait 1\ndump\ntap 20 700\ndump\n",
                     {"--scene", "Main", "--seed", "1", "--date", "2026/03/07"}, data);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto dumps = r.Of("dump");
    ASSERT_EQ(dumps.size(), 2u);
    // Returns an empty string when the dump has no such label, so the last check holds whether the
    // hint is gone or merely blank.
    auto hint = [](const Json& d) {
        for (auto& l : d["labels"])
            if (l["path"] == "HurryHint") return l["text"].get<std::string>();
        return std::string();
    };
    EXPECT_EQ(hint(dumps[0]), "Tap anywhere to hurry");
    EXPECT_EQ(dumps[1]["settings"]["hurrying"], true);
    EXPECT_EQ(hint(dumps[1]), "");
}

TEST(PauseButton, TheBattleStandsWhileTheSettingsAreOpen) {
    const std::string today = Save(0, "2026/03/07");
    // Pause is pressed 0.5 s after Confirm, before the move is announced at 1 s. The other half
    // second passes after Back, so the final wait of 1 s is enough to see it.
    std::string script = std::string(kToMenu) + R"(press Game/Screens/MainMenu/Cups
wait 0.6
press Game/Screens/BattleSelect/Cup0/Enter
press Game/Screens/ConfirmBox/Panel/Yes
wait 0.6
enemy 300 3:0:70:Guard 0:10:0:Flail
press Game/Screens/Battle/Intro/Start
rig int 0 50 1 0 50 1
press Game/Screens/Battle/Buttons/Group0/Move0
press Game/Screens/Battle/Buttons/Confirm
wait 0.5
press Game/Screens/Battle/Hud/Pause
dump
wait 10
press Settings/Panel/Back
wait 1
)";
    TempDir d;
    std::string data = d.path + "/data";
    fs::create_directories(data);
    Write(data + "/Save.data", today);
    auto r = RunGame(d, script, {"--scene", "Main", "--seed", "1", "--date", "2026/03/07"}, data);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Json dump = r.Of("dump").at(0);
    EXPECT_EQ(dump["settings"]["paused"], true);
    // The dump directly follows the Pause press, so its time marks the start of the ten paused
    // seconds.
    double pausedAt = dump["t"].get<double>();
    // Nothing of the battle happens in the ten paused seconds (only the screen's own events).
    for (auto& e : r.events) {
        double t = e["t"].get<double>();
        // Both ends are left out, because events on the very frame of pausing or resuming may
        // belong to the battle.
        if (t > pausedAt + 1e-9 && t < pausedAt + 10 - 1e-9) {
            EXPECT_EQ(e["event"], "screen") << e.dump();
        }
    }
    // ... and the move is announced 1 s after its start, counting no paused time.
    bool announced = false;
    for (auto& e : r.Of("label"))
        if (e["text"] == "Aiko used SwiftKick!") {
            announced = true;
            EXPECT_GT(e["t"].get<double>(), pausedAt + 10);
        }
    EXPECT_TRUE(announced);
}

TEST(SettingsFile, SettingsChosenOnTheScreenSurviveARestart) {
    TempDir d;
    std::string data = d.path + "/data";
    fs::create_directories(data);
    Write(data + "/Save.data", Save(0, "2026/03/07"));
    std::vector<std::string> args = {"--scene", "Main", "--seed", "1", "--date", "2026/03/07"};
    auto first = RunGame(d, std::string(kToMenu) + R"(press Game/Screens/MainMenu/Settings
press Settings/Panel/Speed4
press Settings/Panel/MusicDown
press Settings/Panel/EffectsMute
press Settings/Panel/Motion
press Settings/Panel/Back
)",
                         args, data);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    // Compares the file's exact text, so key order and number format count too. One MusicDown step
    // takes the default 0.8 to 0.7, which must be written without stray digits.
    EXPECT_EQ(Read(data + "/Settings.json"),
              R"({"musicVolume":0.7,"effectsVolume":0.0,"gameSpeed":4,"reducedMotion":true})");
    // This script changes nothing, so the values in its dump can only come from the file the first
    // run wrote.
    auto second = RunGame(d, "dump\n", args, data);
    ASSERT_EQ(second.exitCode, 0) << second.err;
    Json s = second.Of("dump").at(0)["settings"];
    EXPECT_DOUBLE_EQ(s["musicVolume"].get<double>(), 0.7);
    EXPECT_DOUBLE_EQ(s["effectsVolume"].get<double>(), 0.0);
    EXPECT_EQ(s["gameSpeed"], 4);
    EXPECT_EQ(s["reducedMotion"], true);
}

TEST(SettingsFile, AMissingOrDamagedFileGivesTheDefaultsAndADamagedOneIsKeptAside) {
    // One bad key spoils the whole file. The entries cover text that does not parse, a wrong root,
    // wrong types, values out of range, a speed of 3, and 2.0 where an integer is required.
    const char* damaged[] = {"not json", "[]", R"({"musicVolume":"loud"})", R"({"musicVolume":1.5})",
                             R"({"gameSpeed":3})", R"({"gameSpeed":2.0})", R"({"reducedMotion":1})",
                             R"({"effectsVolume":-0.1})", "{\"musicVolume\":0.8"};
    for (const char* text : damaged) {
        SCOPED_TRACE(text);
        TempDir d;
        std::string data = d.path + "/data";
        fs::create_directories(data);
        Write(data + "/Settings.json", text);
        auto r = RunGame(d, "dump\n", {"--scene", "Main", "--seed", "1", "--date", "2026/03/07"}, data);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        Json s = r.Of("dump").at(0)["settings"];
        EXPECT_DOUBLE_EQ(s["musicVolume"].get<double>(), 0.8);
        EXPECT_EQ(s["gameSpeed"], 1);
        EXPECT_EQ(s["reducedMotion"], false);
        // The damaged file is moved away, not copied, and no file of defaults takes its place
        // during this run.
        EXPECT_FALSE(fs::exists(data + "/Settings.json"));
        // The stamp is the game's clock, which starts at noon on the day given by --date. The
        // content must be kept byte for byte.
        EXPECT_EQ(Read(data + "/Settings.json.unreadable-20260307-120000"), text);
        EXPECT_TRUE(r.Of("log").empty()) << "nothing alarming";
    }
    // Here no data folder is passed, so there is no settings file to read.
    TempDir d;
    auto r = RunGame(d, "dump\n", {"--scene", "Main", "--seed", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.Of("dump").at(0)["settings"]["effectsVolume"], 1.0);
    // A partial file keeps its keys; the rest are the defaults.
    TempDir p;
    fs::create_directories(p.path + "/data");
    Write(p.path + "/data/Settings.json", R"({"gameSpeed":2})");
    auto partial = RunGame(p, "dump\n", {"--scene", "Main", "--seed", "1"}, p.path + "/data");
    EXPECT_EQ(partial.Of("dump").at(0)["settings"]["gameSpeed"], 2);
}

std::vector<std::string> BackupFiles(const std::string& data) {
    std::vector<std::string> out;
    // directory_iterator throws on a folder that does not exist, so having no backups yet is
    // answered with an empty list.
    if (!fs::exists(data + "/Backups")) return out;
    for (auto& e : fs::directory_iterator(data + "/Backups")) out.push_back(e.path().filename().string());
    // Directory order is unspecified. The names carry date and time, so sorting puts them in order
    // of age, except within one second: '-' sorts before '.', so the "-2" file comes ahead of the
    // unnumbered one.
    std::sort(out.begin(), out.end());
    return out;
}

// The steps share one data folder and build on each other's files, so the expected backup counts
// depend on their order.
TEST(Backups, BackUpRestoreAndStartOverByButtonsNeverLoseTheCurrentRecord) {
    TempDir d;
    std::string data = d.path + "/data";
    fs::create_directories(data);
    const std::string first = Save(120, "2026/03/07");
    Write(data + "/Save.data", first);
    std::vector<std::string> args = {"--scene", "Main", "--seed", "1", "--date", "2026/03/07"};
    const std::string open = std::string(kToMenu) + "press Game/Screens/MainMenu/Settings\n";

    // Back up: the record as it is, in Backups/Save-YYYYMMDD-HHMMSS.data.
    auto r = RunGame(d, open + "press Settings/Panel/Progress/Content/BackUp/Button\ndump\n", args, data);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto files = BackupFiles(data);
    // The opening script waits 0.3 + 1.1 = 1.4 s, so the clock that began at 12:00:00 stamps the
    // file 120001.
    ASSERT_EQ(files, std::vector<std::string>{"Save-20260307-120001.data"});
    EXPECT_EQ(Json::parse(Read(data + "/Backups/" + files[0]))["gold"], 120);
    bool shown = false;
    Json dump = r.Of("dump").at(0);
    for (auto& l : dump["labels"]) shown |= l["text"].get<std::string>().find("Backed up to") == 0;
    EXPECT_TRUE(shown) << r.Of("dump").at(0)["labels"].dump();

    // Restore: more gold since; the backup brings 120 back, the 999 is kept first.
    r = RunGame(d, std::string(kToMenu) + "gold 999\npress Game/Screens/MainMenu/Settings\n" +
                       "press Settings/Panel/Progress/Content/Restore/Button\n"
                       "press Settings/Panel/List/Content/Entry0/Button\nwait 1\ndump\n",
                args, data);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Json::parse(Read(data + "/Save.data"))["gold"], 120);
    EXPECT_EQ(r.Of("dump").at(0)["gold"], 120);
    EXPECT_EQ(r.Of("dump").at(0)["screens"], Json::array({"mainMenuUI"}));
    files = BackupFiles(data);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], "Save-20260307-120001-2.data");  // the same second: numbered
    EXPECT_EQ(Json::parse(Read(data + "/Backups/" + files[0]))["gold"], 999);

    // A damaged backup (the newest) is refused with a message; nothing changes.
    Write(data + "/Backups/Save-20260308-000000.data", "{\"gold\":5,\"units\":[");
    // Also kept for the end of the test, where starting over must leave a backup equal to this
    // text.
    const std::string before = Read(data + "/Save.data");
    r = RunGame(d, open +
                       "press Settings/Panel/Progress/Content/Restore/Button\n"
                       "press Settings/Panel/List/Content/Entry0/Button\ndump\n",
                args, data);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Read(data + "/Save.data"), before);
    // Two earlier backups plus the damaged one: a refused restore must not add a backup of its
    // own.
    EXPECT_EQ(BackupFiles(data).size(), 3u);
    std::string message;
    dump = r.Of("dump").at(0);
    for (auto& l : dump["labels"])
        if (l["path"] == "Settings/Panel/Message") message = l["text"];
    EXPECT_EQ(message, "That file is not a Chibi Cup save, or it is damaged. Nothing was changed.");

    // "No" on either question keeps everything.
    const std::string now = Read(data + "/Save.data");
    const size_t backups = BackupFiles(data).size();
    // Covers both ways to back out: No to the first question, then Yes to the first and No to the
    // second.
    r = RunGame(d, open +
                       "press Settings/Panel/Progress/Content/StartOver/Button\npress Settings/Panel/No\n"
                       "press Settings/Panel/Progress/Content/StartOver/Button\npress Settings/Panel/Yes\n"
                       "press Settings/Panel/No\n",
                args, data);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Read(data + "/Save.data"), now);
    EXPECT_EQ(BackupFiles(data).size(), backups);

    // Start over asks twice; the record before it is kept as a backup.
    r = RunGame(d, open +
                       "press Settings/Panel/Progress/Content/StartOver/Button\n"
                       "press Settings/Panel/Yes\n"
                       "press Settings/Panel/Yes\nwait 1\ndump\n",
                args, data);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Json fresh = Json::parse(Read(data + "/Save.data"));
    EXPECT_TRUE(fresh["units"].empty());
    files = BackupFiles(data);
    // The three files from before plus the one made by starting over.
    ASSERT_EQ(files.size(), 4u);
    bool kept = false;
    // Looks for the old record by content, because a backup made in an already used second gets a
    // numbered name.
    for (auto& f : files)
        if (f != "Save-20260308-000000.data") kept |= Read(data + "/Backups/" + f) == before;
    EXPECT_TRUE(kept);
}

}  // namespace
