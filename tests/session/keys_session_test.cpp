// The keys on the real screens through scripted sessions: where the focus
// goes (order, wrapping, arrows, popups keeping it, Esc closing the top one)
// and a cup's first turn played from the title with keys alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "common/run_game.h"

using namespace testing_support;
using platform::Json;

namespace {

const char* kSave =
    R"({"gold":500,"rarity":3,"date":"2026/03/07","units":[{"selected":1,"name":"Aiko","model":12,)"
    R"("animation":105,"face":5,"rarity":3,"hp":200,"moves":[{"name":"SwiftKick","type":0,"amount":100,)"
    R"("rate":50,"animation":16}]}]})";

std::string DataWithSave(const TempDir& d, const std::string& save) {
    std::string data = d.path + "/data";
    std::filesystem::create_directories(data);
    std::ofstream(data + "/Save.data") << save;
    return data;
}

bool Has(const Json& list, const std::string& what) {
    for (auto& v : list)
        if (v == what) return true;
    return false;
}

std::vector<std::string> Reachable(const Json& dump) {
    std::vector<std::string> out;
    for (auto& e : dump["layout"])
        if (e["kind"] == "button" && e["reachable"] == true) out.push_back(e["path"]);
    return out;
}

}  // namespace

TEST(KeysSession, TheFocusMovesOverWhatAPlayerCouldTap) {
    const std::string M = "Game/Screens/MainMenu/", S = "Game/Screens/Shop/", C = "Game/Screens/ConfirmBox/Panel/";
    struct Step {
        const char* keys;  // "" for none
        double wait;
        std::string focus;
        const char* screen;     // shown after the step
        const char* notScreen;  // not shown after it ("" for no check)
    };
    const Step steps[] = {
        {"", 0.3, "Game/Screens/Title/Start", "titleUI", ""},  // the main button
        {"Enter", 1.2, M + "Units", "mainMenuUI", "titleUI"},  // no main button: the first
        {"Tab", 0, M + "Shop", "mainMenuUI", ""},
        {"Tab Tab Tab Tab", 0, M + "Settings", "mainMenuUI", ""},
        {"Tab", 0, M + "Units", "mainMenuUI", ""},  // wraps
        {"Shift+Tab", 0, M + "Settings", "mainMenuUI", ""},  // and back
        {"Left", 0, M + "Units", "mainMenuUI", ""},  // the nearest that way
        {"Down Down", 0, M + "Cups", "mainMenuUI", ""},
        {"Down Down Down", 0, M + "Credits", "mainMenuUI", ""},  // stays at the edge
        {"Up", 0, M + "Achievements", "mainMenuUI", ""},
        {"Esc", 0.3, M + "Achievements", "mainMenuUI", ""},  // nothing to go back to
        {"Up Up Enter", 1, S + "Box0/Buy", "shopUI", "mainMenuUI"},
        {"Right Right", 0, S + "Box2/Buy", "shopUI", ""},
        {"Enter", 0.3, C + "Yes", "confirmBoxUI", ""},  // a popup: its main button
        {"Tab", 0, C + "No", "confirmBoxUI", ""},
        {"Tab", 0, C + "Yes", "confirmBoxUI", ""},  // kept inside it
        {"Left Shift+Tab", 0, C + "No", "confirmBoxUI", ""},  // Yes is leftmost; back round to No
        {"Esc", 0.3, S + "Box2/Buy", "shopUI", "confirmBoxUI"},  // closed; the choice under it is back
        {"Esc", 1, M + "Units", "mainMenuUI", "shopUI"},  // a screen shown anew starts afresh
        {"Enter", 1, "Game/Screens/Units/List/Content/UnitButton", "unitsUI", "mainMenuUI"},
        {"Enter", 1, "Game/Screens/Units/List/Content/UnitButton", "unitPreviewUI", ""},
        {"Esc", 1, "Game/Screens/Units/List/Content/UnitButton", "unitsUI", "unitPreviewUI"},  // only the top one
        {"Esc", 1, M + "Units", "mainMenuUI", "unitsUI"},
    };
    std::string script;
    for (const Step& s : steps) {
        if (*s.keys) script += std::string("key ") + s.keys + "\n";
        if (s.wait > 0) script += "wait " + std::to_string(s.wait) + "\n";
        script += "dump\n";
    }
    TempDir d;
    auto r = RunGame(d, script, {"--scene", "Main", "--seed", "1", "--date", "2026/03/07"}, DataWithSave(d, kSave));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto dumps = r.Of("dump");
    ASSERT_EQ(dumps.size(), std::size(steps));
    for (size_t i = 0; i < dumps.size(); ++i) {
        const Step& s = steps[i];
        SCOPED_TRACE(std::to_string(i) + ": key " + s.keys);
        const Json& dump = dumps[i];
        EXPECT_EQ(dump["focus"]["path"], s.focus);
        // The ring shows once the keys are in use.
        EXPECT_EQ(dump["focus"]["ring"], i > 0);
        EXPECT_TRUE(Has(dump["screens"], s.screen)) << dump["screens"];
        if (*s.notScreen) {
            EXPECT_FALSE(Has(dump["screens"], s.notScreen)) << dump["screens"];
        }
        auto reach = Reachable(dump);
        EXPECT_NE(std::find(reach.begin(), reach.end(), s.focus), reach.end()) << "the focus is on a button no tap reaches";
        if (std::string(s.screen) == "confirmBoxUI") {
            EXPECT_EQ(reach, (std::vector<std::string>{C + "Yes", C + "No"}));
        }
    }
    // The shop's popup was closed with its No: nothing was bought.
    EXPECT_EQ(dumps.back()["gold"], 500);
}

TEST(KeysSession, AFirstDayToACupTurnWithKeysAlone) {
    // A new player: the daily box, its unit put in a slot, the first cup
    // entered and a move chosen and confirmed.
    TempDir d;
    auto r = RunGame(d, R"(wait 0.3
key Enter
wait 1.2
key Enter
wait 1
key Enter
wait 6
key Tab Tab Tab
dump
key Enter
wait 0.5
key Esc
wait 0.5
key Esc
wait 1
key Down Down Enter
wait 1
key Enter
wait 0.3
key Enter
wait 1.5
key Enter
wait 1
key Enter
wait 0.3
dump
key Enter
wait 0.3
key Enter
wait 4
dump
)",
                     {"--scene", "Main", "--seed", "1", "--date", "2026/03/07"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto dumps = r.Of("dump");
    ASSERT_EQ(dumps.size(), 3u);
    EXPECT_EQ(dumps[0]["focus"]["path"], "Game/Screens/UnitPreview/Detail/Slot1");
    // A move chosen: the main button is the one to confirm it.
    EXPECT_EQ(dumps[1]["focus"]["path"], "Game/Screens/Battle/Buttons/Confirm");
    const Json& battle = dumps[2]["battle"];
    ASSERT_TRUE(battle.is_object()) << dumps[2];
    EXPECT_LT(battle["enemy"]["hp"], battle["enemy"]["max"]);
    std::string said;
    for (auto& e : r.Of("label"))
        if (e["path"] == "Game/Screens/Battle/Hud/Message") said += e["text"].get<std::string>() + "|";
    EXPECT_NE(said.find(battle["player"]["name"].get<std::string>() + " used"), std::string::npos) << said;
    // Enter while the turn played had only the Pause button to press: it
    // hurried the turn instead of pausing.
    for (auto& e : r.Of("screen")) EXPECT_NE(e["name"], "settingsUI") << e;
    EXPECT_EQ(dumps[2]["focus"]["path"], "");
}

TEST(KeysSession, AnUnknownKeyIsAScriptError) {
    TempDir d;
    auto r = RunGame(d, "key Enter F13\n", {"--scene", "Main", "--seed", "1"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("F13 is not a key"), std::string::npos) << r.err;
    EXPECT_TRUE(r.Of("dump").empty());
}

TEST(KeysSession, ARosterLongerThanItsViewScrollsToEachEntryTheFocusReaches) {
    const char* names[] = {"Aiko", "Bea", "Chika", "Dai", "Emi", "Fumi", "Gen", "Hana", "Iku", "Jun", "Kei", "Mio"};
    Json units = Json::array();
    for (const char* n : names)
        units.push_back({{"selected", 0}, {"name", n}, {"model", 12}, {"animation", 105}, {"face", 5}, {"rarity", 2},
                         {"hp", 187}, {"moves", Json::array({{{"name", "Kick"}, {"type", 0}, {"amount", 50}, {"rate", 87},
                                                              {"animation", 106}}})}});
    TempDir d;
    std::string data = DataWithSave(d, Json{{"gold", 15}, {"rarity", 2}, {"date", "2026/03/07"}, {"units", units}}.dump());
    std::string script = "wait 0.3\nkey Enter\nwait 1.2\nkey Enter\nwait 1\ndump\n";
    for (int i = 0; i < 12; ++i) script += "key Down\ndump\n";
    script += "key Up\ndump\nkey Enter\nwait 1\ndump\n";
    auto r = RunGame(d, script, {"--scene", "Main", "--seed", "1", "--date", "2026/03/07"}, data);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto dumps = r.Of("dump");
    ASSERT_EQ(dumps.size(), 15u);
    auto laidOut = [](const Json& dump, const std::string& path) {
        for (auto& e : dump["layout"])
            if (e["path"] == path) return e;
        return Json();
    };
    const std::string list = "Game/Screens/Units/List";
    for (size_t i = 0; i < 14; ++i) {
        SCOPED_TRACE(i);
        const Json& dump = dumps[i];
        std::string focus = dump["focus"]["path"];
        size_t entry = i <= 11 ? i : i == 12 ? 99 : 11;  // Down past the last entry: Back; Up: the last again
        if (entry == 99) {
            EXPECT_EQ(focus, "Game/Screens/Units/Back");
            continue;
        }
        EXPECT_EQ(focus, list + "/Content/UnitButton" + (entry ? "[" + std::to_string(entry) + "]" : ""));
        std::string name;
        for (auto& l : dump["labels"])
            if (l["path"] == focus + "/Name") name = l["text"];
        EXPECT_EQ(name, names[entry]);
        // All of it shows: the list scrolled to it.
        Json e = laidOut(dump, focus);
        ASSERT_TRUE(e.is_object());
        EXPECT_EQ(e["reachable"], true);
        EXPECT_GE(e["rect"][3].get<double>(), 55.9) << e;
    }
    // Enter on the last entry opens that unit.
    std::string said;
    for (auto& l : dumps[14]["labels"])
        if (l["path"].get<std::string>().rfind("Game/Screens/UnitPreview/", 0) == 0) said += l["text"].get<std::string>() + "|";
    EXPECT_NE(said.find("Mio"), std::string::npos) << said;
}
