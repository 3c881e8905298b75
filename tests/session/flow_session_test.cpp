// A tester's script on the main scene through the real binary: the event
// lines of a first start, the shop, the dump's record fields and the gold
// command.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/run_game.h"

using namespace testing_support;
using platform::Json;

TEST(FlowSession, FirstStartAndAPurchaseReadAsEventLines) {
    TempDir d;
    auto r = RunGame(d, R"(wait 0.3
press Game/Screens/Title/Start
wait 1.1
dump
press Game/Screens/ObtainBox/Panel/Okay
wait 13.1
gold 50
press Game/Screens/Units/Back
wait 0.6
press Game/Screens/MainMenu/Shop
wait 0.6
press Game/Screens/Shop/Box1/Buy
press Game/Screens/ConfirmBox/Panel/Yes
wait 13.1
dump
)",
                     {"--scene", "Main", "--seed", "4", "--date", "2026/03/07"});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    auto shown = [&](const std::string& tag) {
        for (auto& e : r.Of("screen"))
            if (e["name"] == tag && e["shown"] == true) return e["t"].get<double>();
        return -1.0;
    };
    EXPECT_DOUBLE_EQ(shown("titleUI"), 0.2);
    auto dumps = r.Of("dump");
    ASSERT_EQ(dumps.size(), 2u);
    EXPECT_EQ(dumps[0]["screens"], Json::parse(R"(["mainMenuUI","obtainBoxUI"])"));
    EXPECT_EQ(dumps[0]["gold"], 0);
    EXPECT_EQ(dumps[0]["record"]["date"], "2026/03/07");
    EXPECT_EQ(dumps[0]["record"]["units"], Json::array());

    // Two boxes, two saves; the second carries the spent gold.
    auto saves = r.Of("save");
    ASSERT_EQ(saves.size(), 2u);
    Json last = Json::parse(saves[1]["text"].get<std::string>());
    EXPECT_EQ(last["gold"], 0);
    EXPECT_EQ(last["units"].size(), 2u);

    EXPECT_EQ(dumps[1]["gold"], 0);
    EXPECT_EQ(dumps[1]["screens"], Json::parse(R"(["unitsUI","unitPreviewUI","goldUI"])"));
    EXPECT_EQ(dumps[1]["camera"], 1);
    EXPECT_EQ(dumps[1]["record"]["units"].size(), 2u);
    EXPECT_GE(dumps[1]["record"]["rarity"].get<int>(), 1);

    // The gold command shows at once on the gold display.
    bool shownFifty = false;
    for (auto& e : r.Of("label"))
        if (e["path"] == "Game/Screens/Gold/Box/Amount" && e["text"] == "50") shownFifty = true;
    EXPECT_TRUE(shownFifty);
    std::vector<std::string> sounds;
    for (auto& e : r.Of("sound"))
        if (e["action"] == "once") sounds.push_back(e["clip"]);
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "buySFX"), 1);
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "victorySFX"), 2);
}

TEST(FlowSession, GoldCommandRefusesWhatIsNotAnAmount) {
    for (const char* bad : {"gold -1", "gold 2147483648", "gold lots", "gold", "gold 1 2"}) {
        TempDir d;
        auto r = RunGame(d, std::string(bad) + "\n", {"--scene", "Main", "--seed", "1"});
        EXPECT_EQ(r.exitCode, 2) << bad;
        EXPECT_NE(r.err.find(":1:"), std::string::npos) << bad << ": " << r.err;
    }
    TempDir d;
    auto ok = RunGame(d, "gold 2147483647\ndump\n", {"--scene", "Main", "--seed", "1"});
    ASSERT_EQ(ok.exitCode, 0) << ok.err;
    EXPECT_EQ(ok.Of("dump").at(0)["gold"], 2147483647);
}

// A script taps only what a player could: under the sell question's
// full-screen panel the roster and the preview's own buttons are out of
// reach, and the refusal says why, as a hidden button's does.
TEST(FlowSession, APressUnderAnOpenConfirmBoxIsRefused) {
    auto unit = [](const std::string& name) {
        return R"({"selected":0,"name":")" + name +
               R"(","model":12,"animation":105,"face":5,"rarity":3,"hp":200,"moves":[)"
               R"({"name":"SwiftKick","type":0,"amount":100,"rate":50,"animation":16}]})";
    };
    const std::string save =
        R"({"gold":0,"rarity":3,"date":"2026/03/07","units":[)" + unit("Aiko") + "," + unit("Bunta") + "]}";
    const std::string toSell = R"(wait 0.3
press Game/Screens/Title/Start
wait 1.1
press Game/Screens/MainMenu/Units
wait 0.6
press Game/Screens/Units/List/Content/UnitButton
press Game/Screens/UnitPreview/Detail/Sell
)";
    struct Case {
        std::string press;
    } cases[] = {{"Game/Screens/Units/List/Content/UnitButton[1]"}, {"Game/Screens/UnitPreview/Detail/Sell"},
                 {"Game/Screens/Units/Back"}};
    for (const Case& c : cases) {
        TempDir d;
        std::string data = d.path + "/data";
        std::filesystem::create_directories(data);
        std::ofstream(data + "/Save.data", std::ios::binary) << save;
        auto r = RunGame(d, toSell + "press " + c.press + "\n", {"--scene", "Main", "--seed", "2", "--date", "2026/03/07"},
                         data);
        EXPECT_EQ(r.exitCode, 2) << c.press << ": " << r.err;
        EXPECT_NE(r.err.find(":8: press " + c.press + ": the button is covered"), std::string::npos) << r.err;
        // Nothing was sold: the record on disk still holds both units.
        std::ifstream f(data + "/Save.data", std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("Bunta"), std::string::npos) << c.press;
    }
    // The confirm box's own buttons are on top, so a player's answer goes through.
    TempDir d;
    std::string data = d.path + "/data";
    std::filesystem::create_directories(data);
    std::ofstream(data + "/Save.data", std::ios::binary) << save;
    auto ok = RunGame(d, toSell + "press Game/Screens/ConfirmBox/Panel/No\n",
                      {"--scene", "Main", "--seed", "2", "--date", "2026/03/07"}, data);
    EXPECT_EQ(ok.exitCode, 0) << ok.err;
}
