// A player's first minutes on the real main scene: the title, the main menu,
// the daily box and its loot-box sequence, and the daily box on later days.
#include "game/flow_support.h"

using namespace flow_test;

namespace {

double ShownAt(const Game& g, const std::string& tag, size_t from = 0) {
    for (auto& e : g.Of("screen", from))
        if (e["name"] == tag && e["shown"] == true) return e["t"].get<double>();
    return -1;
}

}  // namespace

TEST(FlowStart, FirstStartShowsTitleThenMainMenuWithTheDailyBox) {
    Game g;
    g.Start("2026/03/07");
    g.Wait(0.3);
    EXPECT_DOUBLE_EQ(ShownAt(g, "titleUI"), 0.2);
    EXPECT_EQ(g.Screens(), std::vector<std::string>{"titleUI"});
    EXPECT_EQ(g.Text("Game/Screens/Gold/Box/Amount"), "0");
    EXPECT_EQ(g.Find("Game/Screens/#13")->ActiveSelf(), true);  // switched on at start-up

    size_t mark = g.Mark();
    g.Press("Game/Screens/Title/Start");
    double pressed = g.Now();
    EXPECT_EQ(g.Screens(), std::vector<std::string>{});
    EXPECT_EQ(g.Sounds(mark), std::vector<std::string>{"startSFX"});
    g.Wait(1.1);
    EXPECT_NEAR(ShownAt(g, "mainMenuUI", mark), pressed + 1.0, 1e-6);
    EXPECT_EQ(g.Screens(), (std::vector<std::string>{"mainMenuUI", "obtainBoxUI"}));
    EXPECT_EQ(g.Camera(), 0);
    EXPECT_EQ(g.Text("Game/Screens/ObtainBox/Panel/Message"), "You received a Daily Box for 2026/03/07!");
    EXPECT_EQ(g.Sounds(mark), (std::vector<std::string>{"startSFX", "boxGetSFX"}));
    auto& audio = g.session->scene()->audio;
    ASSERT_NE(audio.Playing(), nullptr);
    EXPECT_EQ(audio.Playing()->name, "menuMusic");
    EXPECT_EQ(g.Saves(), 0u);  // the date waits for the box's unit
    EXPECT_EQ(g.gc().data.date, "2026/03/07");
}

TEST(FlowStart, OpeningTheDailyBoxFollowsTheLootBoxTimeline) {
    Game g;
    g.StartToMainMenu("2026/03/07");
    size_t mark = g.Mark();
    g.Press("Game/Screens/ObtainBox/Panel/Okay");
    double t0 = g.Now();
    EXPECT_EQ(g.Screens(), std::vector<std::string>{});
    EXPECT_EQ(g.Sounds(mark), std::vector<std::string>{"menuSFX"});

    g.Wait(0.45);
    EXPECT_TRUE(g.Of("chest", mark).empty());
    g.Wait(0.1);  // 0.55 s
    auto chests = g.Of("chest", mark);
    ASSERT_FALSE(chests.empty());
    EXPECT_NEAR(chests[0]["t"].get<double>() - t0, 0.5, 1e-6);
    EXPECT_EQ(chests[0]["index"], 0);  // the daily box shows chest 0
    EXPECT_EQ(g.Camera(), 5);
    EXPECT_EQ(g.Sounds(mark).back(), "victorySFX");

    g.Wait(3.0);  // 3.55 s: drawn and saved
    auto saves = g.Of("save", mark);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_NEAR(saves[0]["t"].get<double>() - t0, 3.5, 1e-6);
    ASSERT_EQ(g.gc().data.units.size(), 1u);
    const DataManager::Unit& u = *g.gc().data.units[0];
    EXPECT_EQ(u.rarity, 1);  // a new record's daily box is always one star
    EXPECT_EQ(g.ReadSave(), g.gc().data.ToSaveText());
    EXPECT_NE(g.ReadSave().find("\"date\":\"2026/03/07\""), std::string::npos);

    g.Wait(4.0);  // 7.55 s: the reveal
    EXPECT_NEAR(ShownAt(g, "openBoxUI", mark) - t0, 7.5, 1e-6);
    EXPECT_EQ(g.Screens(), std::vector<std::string>{"openBoxUI"});
    EXPECT_EQ(g.Camera(), 6);
    EXPECT_EQ(g.Text("Game/Screens/OpenBox/Name"), u.name);
    EXPECT_EQ(g.Text("Game/Screens/OpenBox/Stars"), "★");

    g.Wait(5.5);  // 13.05 s: the roster with the preview open
    EXPECT_NEAR(ShownAt(g, "unitsUI", mark) - t0, 13.0, 1e-6);
    EXPECT_NEAR(ShownAt(g, "unitPreviewUI", mark) - t0, 13.0, 1e-6);
    EXPECT_EQ(g.Screens(), (std::vector<std::string>{"unitsUI", "unitPreviewUI", "goldUI"}));
    EXPECT_EQ(g.Camera(), 1);
    EXPECT_EQ(g.Text("Game/Screens/Units/List/Content/UnitButton/Name"), u.name);
    EXPECT_EQ(g.Text("Game/Screens/UnitPreview/Detail/Name"), u.name);
    EXPECT_EQ(g.Text("Game/Screens/UnitPreview/Detail/HP"), "HP: " + std::to_string(u.hp));
    EXPECT_EQ(g.gc().selectedUnit, &u);
    EXPECT_EQ(g.Saves(mark), 1u);
    auto& audio = g.session->scene()->audio;
    ASSERT_NE(audio.Playing(), nullptr);
    EXPECT_EQ(audio.Playing()->name, "menuMusic");  // started again from its beginning
}

TEST(FlowStart, DailyBoxComesOncePerCalendarDay) {
    Game g;
    g.StartToMainMenu("2026/03/07");
    g.OpenAnnouncedBox();

    // Back to the main menu on the same day: no second box.
    size_t mark = g.Mark();
    g.Press("Game/Screens/Units/Back");
    g.Wait(0.6);
    EXPECT_EQ(g.Screens(), std::vector<std::string>{"mainMenuUI"});
    EXPECT_EQ(g.Sounds(mark), std::vector<std::string>{"menuSFX"});  // the click, no box

    // The next calendar day: the first main-menu step announces one.
    g.Run("date 2026/03/08");
    mark = g.Mark();
    g.Press("Game/Screens/MainMenu/Credits");
    g.Wait(0.6);
    EXPECT_TRUE(g.Shown("creditsUI"));
    EXPECT_EQ(g.Camera(), 4);
    g.Press("Game/Screens/Credits/Back");
    g.Wait(0.6);
    EXPECT_EQ(g.Screens(), (std::vector<std::string>{"mainMenuUI", "obtainBoxUI"}));
    EXPECT_EQ(g.Text("Game/Screens/ObtainBox/Panel/Message"), "You received a Daily Box for 2026/03/08!");
    EXPECT_EQ(g.Saves(mark), 0u);

    // A restart before opening it announces it again: the date was never saved.
    g.session->Restart();
    g.Wait(0.3);
    g.Press("Game/Screens/Title/Start");
    g.Wait(1.1);
    EXPECT_TRUE(g.Shown("obtainBoxUI"));
    EXPECT_EQ(g.gc().data.units.size(), 1u);
}

TEST(FlowStart, EveryNavigationCodeShowsItsScreenAndCamera) {
    struct Case {
        int code;
        std::vector<std::string> screens;
        int camera;
    };
    const Case cases[] = {
        {1, {"unitsUI", "goldUI"}, 1},   {2, {"shopUI", "goldUI"}, 2},
        {3, {"battleSelectUI", "goldUI"}, 3}, {5, {"creditsUI"}, 4},
        {6, {"openBoxUI"}, 2},           {0, {"mainMenuUI"}, 0},
        {7, {"mainMenuUI"}, 0},          {42, {"mainMenuUI"}, 0},
    };
    Game g;
    g.WriteSave(SaveText(0, {}, 1, "2026/03/07"));
    g.StartToMainMenu("2026/03/07");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        size_t mark = g.Mark();
        g.Run("call ChangeMenu " + std::to_string(c.code));
        EXPECT_EQ(g.Screens(), std::vector<std::string>{});
        EXPECT_EQ(g.Sounds(mark), std::vector<std::string>{"menuSFX"});
        ASSERT_EQ(g.Of("fade", mark).size(), 1u);  // the black dip
        g.Wait(0.45);
        EXPECT_EQ(g.Screens(), std::vector<std::string>{});
        g.Wait(0.1);
        EXPECT_EQ(g.Screens(), c.screens);
        EXPECT_EQ(g.Camera(), c.camera);
    }
}

TEST(FlowStart, AchievementsNeedSignIn) {
    Game g;
    g.WriteSave(SaveText(0, {}, 1, "2026/03/07"));
    g.StartToMainMenu("2026/03/07");
    size_t mark = g.Mark();
    g.Press("Game/Screens/MainMenu/Achievements");
    EXPECT_EQ(g.Sounds(mark), std::vector<std::string>{"menuSFX"});
    EXPECT_EQ(g.Screens(), (std::vector<std::string>{"mainMenuUI", "noMoneyBoxUI"}));
    EXPECT_EQ(g.Text("Game/Screens/ErrorBox/Panel/Message"), "Sign in to Google Play Games to view achievements!");
    g.Press("Game/Screens/ErrorBox/Panel/Close");
    EXPECT_EQ(g.Screens(), std::vector<std::string>{"mainMenuUI"});
}
