// A player's first minutes on the real main scene: the title, the main menu,
// the daily box and its loot-box sequence, and the daily box on later days.
#include <algorithm>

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

namespace {

// A level-5 record whose daily box comes today, drawn to `stars` by rigging
// the box's draws; pressed open, and played up to the reveal.
void ToReveal(Game& g, int stars) {
    g.WriteSave(SaveText(0, {UnitSpec(2, 1, "Aiko")}, 5, "2026/03/06"));
    g.StartToMainMenu("2026/03/07");
    static const char* const kDraws[] = {"", "1", "0 1", "0 0 1", "0 0 0 1", "0 0 0 0"};
    g.Run(std::string("rig int ") + kDraws[stars]);
    g.Press("Game/Screens/ObtainBox/Panel/Okay");
    g.Wait(7.55);  // the reveal came at 7.5 s
    ASSERT_TRUE(g.Shown("openBoxUI"));
}

// Event lines without their times, from `from` on.
std::vector<std::string> Untimed(const Game& g, size_t from) {
    std::vector<std::string> out;
    for (size_t i = from; i < g.events.size(); ++i) {
        Json e = g.events[i];
        e.erase("t");
        out.push_back(e.dump());
    }
    return out;
}

}  // namespace

TEST(FlowStart, FourAndFiveStarUnitsGetTheirOwnRevealWithItsSound) {
    struct Case {
        int stars;
        bool four, five;
        const char* sound;  // "" for none
    } cases[] = {{1, false, false, ""},
                 {3, false, false, ""},
                 {4, true, false, "reveal4SFX"},
                 {5, false, true, "reveal5SFX"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stars);
        Game g;
        size_t mark = g.Mark();
        ToReveal(g, c.stars);
        EXPECT_EQ(g.Text("Game/Screens/OpenBox/Stars"), GameController::StarString(c.stars));
        EXPECT_EQ(g.Find("Game/Screens/OpenBox/Glory/Four")->ActiveInHierarchy(), c.four);
        EXPECT_EQ(g.Find("Game/Screens/OpenBox/Glory/Five")->ActiveInHierarchy(), c.five);
        std::vector<std::string> sounds = g.Sounds(mark);
        EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "reveal4SFX"), c.four ? 1 : 0);
        EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "reveal5SFX"), c.five ? 1 : 0);
        if (*c.sound) {
            EXPECT_EQ(sounds.back(), c.sound);  // the reveal's own, as it comes
        }
        // The rays burst out: bigger a moment later, and the 5-star's the biggest.
        if (c.four || c.five) {
            platform::Object* rays = g.Find(std::string("Game/Screens/OpenBox/Glory/") + (c.five ? "Five" : "Four") + "/Spin/Rays");
            const float early = rays->rect.size.x;
            g.Wait(1.0);
            EXPECT_LT(early, rays->rect.size.x);
            EXPECT_GT(rays->rect.size.x, c.five ? 1000.0f : 700.0f);
        }
        // The next unit's reveal starts plain again.
        g.Wait(6.0);
        EXPECT_FALSE(g.Find("Game/Screens/OpenBox")->ActiveInHierarchy());
    }
}

TEST(FlowStart, ATapOnTheRevealGoesOnAtOnceWithTheSameSteps) {
    // Waiting it out, and tapping a second into it: the same event lines
    // from the reveal on, the tapped run's roster about four seconds sooner.
    std::vector<std::string> lines[2];
    double roster[2] = {0, 0};
    for (int tapped = 0; tapped < 2; ++tapped) {
        SCOPED_TRACE(tapped);
        Game g;
        ToReveal(g, 5);
        const size_t mark = g.Mark();
        const double t0 = g.Now();
        g.Wait(1.0);
        if (tapped) g.Run("tap 640 360");  // on no button: the middle of the figure
        for (double t = 0; t < 8 && !g.Shown("unitPreviewUI"); t += 0.05) g.Wait(0.05);
        ASSERT_TRUE(g.Shown("unitPreviewUI"));
        for (auto& e : g.Of("screen", mark))
            if (e["name"] == "unitsUI" && e["shown"] == true) roster[tapped] = e["t"].get<double>() - t0;
        lines[tapped] = Untimed(g, mark);
    }
    EXPECT_EQ(lines[0], lines[1]);
    EXPECT_NEAR(roster[0], 5.45, 1e-6);  // 5 s of reveal, then the 0.5 s dip
    EXPECT_LT(roster[1], 1.2);           // the tap at 1 s, the dip hurried
}
