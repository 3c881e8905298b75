// When the record reaches the save file along a player's session, and the
// prize boxes handed over by the battle.
#include "game/flow_support.h"

using namespace flow_test;

// The steps share one session and build on each other: each starts on the screen, roster order and
// gold the step before left, so a step cannot be moved or dropped alone.
TEST(FlowSaves, RecordIsWrittenExactlyWhenTheGameSaysSo) {
    Game g;
    g.WriteSave(SaveText(10600, {{2, 0, "Aiko"}, {2, 0, "Bunta"}, {2, 0, "Chika"}, {2, 0, "Daiki"}}, 2, "2026/03/07"));
    g.StartToMainMenu("2026/03/07");
    // The record carries today's date, so no daily box is due and reaching the main menu has
    // nothing to write.
    EXPECT_EQ(g.Saves(), 0u);

    // The presses run back to back, then comes a single wait, and saves counts the writes over
    // both. An empty what continues the step above it.
    struct Step {
        const char* what;
        std::vector<std::string> presses;
        double wait;
        size_t saves;
    };
    const std::string roster = "Game/Screens/Units/List/Content/";
    const std::string detail = "Game/Screens/UnitPreview/Detail/";
    const std::string yes = "Game/Screens/ConfirmBox/Panel/Yes";
    // The box is written between 3.4 and 3.6 seconds after yes, and the ten seconds after that add
    // no second write. The new unit makes five, so UnitButton[4] is the last entry. Units in slots
    // are listed first, so entries 1 and 2 are still without a slot when their turn comes.
    const Step steps[] = {
        {"to the shop and back", {"Game/Screens/MainMenu/Shop"}, 0.6, 0},
        {"", {"Game/Screens/Shop/Back"}, 0.6, 0},
        {"a Bargain Box: once, with its unit", {"Game/Screens/MainMenu/Shop"}, 0.6, 0},
        {"", {"Game/Screens/Shop/Box0/Buy", yes}, 3.4, 0},
        {"", {}, 0.2, 1},
        {"", {}, 10.0, 0},
        {"slot changes wait for the main menu", {roster + "UnitButton[0]", detail + "Slot2", detail + "Slot1"}, 0.1, 0},
        {"", {roster + "UnitButton[1]", detail + "Slot2", detail + "Close"}, 0.1, 0},
        {"", {roster + "UnitButton[2]", detail + "Slot3", detail + "Close"}, 0.1, 0},
        {"", {"Game/Screens/Units/Back"}, 0.6, 1},
        {"a second visit writes nothing", {"Game/Screens/MainMenu/Units"}, 0.6, 0},
        {"", {"Game/Screens/Units/Back"}, 0.6, 0},
        {"a sale waits for the main menu", {"Game/Screens/MainMenu/Units"}, 0.6, 0},
        {"", {roster + "UnitButton[4]", detail + "Sell", yes}, 0.1, 0},
        {"", {"Game/Screens/Units/Back"}, 0.6, 1},
        {"the Beginner Cup's entry writes nothing", {"Game/Screens/MainMenu/Cups"}, 0.6, 0},
        {"", {"Game/Screens/BattleSelect/Cup0/Enter", yes}, 0.6, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        size_t mark = g.Mark();
        for (const std::string& p : s.presses) g.Press(p);
        g.Wait(s.wait);
        EXPECT_EQ(g.Saves(mark), s.saves);
        if (s.saves) {
            // A count alone would accept a write of stale data, so the file must also match the
            // live record's text.
            EXPECT_EQ(g.ReadSave(), g.gc().data.ToSaveText());
        }
    }
    // Shows that the cup was really entered, so the last step's zero writes do not come from a
    // refused entry.
    EXPECT_TRUE(g.Shown("battleUI"));
}

TEST(FlowSaves, EliteAndChaosFeesAreWrittenAtOnce) {
    for (int cup : {3, 4}) {
        SCOPED_TRACE(cup);
        // Cups count from 0 here. The record starts with the fee plus 7, so exactly 7 must be left
        // in the file.
        const int fee = cup == 3 ? 500 : 10000;
        Game g;
        g.WriteSave(SaveText(fee + 7, {{2, 1}, {2, 2}, {2, 3}, {2, 4}}, 2, "2026/03/07"));
        g.StartToMainMenu();
        g.Press("Game/Screens/MainMenu/Cups");
        g.Wait(0.6);
        g.Press("Game/Screens/BattleSelect/Cup" + std::to_string(cup) + "/Enter");
        // Marked after Enter and checked with no wait after Yes, so the single write must happen
        // within the Yes press itself.
        size_t mark = g.Mark();
        g.Press("Game/Screens/ConfirmBox/Panel/Yes");
        ASSERT_EQ(g.Saves(mark), 1u);
        // The app closes now: the fee stays paid.
        EXPECT_EQ(DataManager::FromSaveText(g.ReadSave()).gold, 7);
    }
}

TEST(FlowSaves, PrizeBoxGoesBeforeTheDailyBox) {
    struct Case {
        int box;
        const char* message;
        int stars;
    };
    const Case cases[] = {
        {4, "You received a Bronze Box for clearing the Advanced Cup!", 3},
        {5, "You received a Silver Box for clearing the Elite Cup!", 4},
        {6, "You received a Gold Box for clearing the Chaos Cup!", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        Game g;
        g.WriteSave(SaveText(0, {}, 1, "2026/03/07"));
        g.StartToMainMenu("2026/03/07");
        // The date moves on after the main menu has made its daily check, so both a prize box and
        // a daily box are due at the next visit.
        g.Run("date 2026/03/08");  // a new day while the cup was played
        size_t mark = g.Mark();
        g.gc().FinishBattle(c.box);
        EXPECT_EQ(g.Screens(), std::vector<std::string>{});
        g.Wait(0.6);
        EXPECT_EQ(g.Screens(), (std::vector<std::string>{"mainMenuUI", "obtainBoxUI"}));
        EXPECT_EQ(g.Text("Game/Screens/ObtainBox/Panel/Message"), c.message);
        // Back to -1 once announced, so a later visit to the main menu does not hand over the same
        // prize again.
        EXPECT_EQ(g.gc().rewardBox, -1);
        EXPECT_EQ(g.gc().data.date, "2026/03/07");  // the daily check waits
        ASSERT_NE(g.session->scene()->audio.clip, nullptr);
        EXPECT_EQ(g.session->scene()->audio.clip->name, "menuMusic");
        g.OpenAnnouncedBox();
        ASSERT_EQ(g.gc().data.units.size(), 1u);
        EXPECT_EQ(g.gc().data.units[0]->rarity, c.stars);
        EXPECT_EQ(g.gc().data.rarity, c.stars);  // the box rarity level rises with it
        auto chests = g.Of("chest", mark);
        ASSERT_FALSE(chests.empty());
        EXPECT_EQ(chests[0]["index"], c.box);
        // The next visit brings the daily box.
        g.Press("Game/Screens/Units/Back");
        g.Wait(0.6);
        EXPECT_EQ(g.Text("Game/Screens/ObtainBox/Panel/Message"), "You received a Daily Box for 2026/03/08!");
    }
}

TEST(FlowSaves, ClosingTheAppAfterTheDrawKeepsTheUnitAndThePaidGold) {
    struct Case {
        double closeAfter;  // seconds after yes
        size_t units;
        int gold;
    };
    // Before the draw the box is lost with its price unsaved; after it both stay.
    const Case cases[] = {{3.4, 0, 500}, {3.6, 1, 0}, {8.0, 1, 0}};
    // The price is 500, all the gold there is. Closing at 3.4 seconds brings back 500 gold and no
    // unit; at 3.6 the reloaded record has one unit and 0 gold.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.closeAfter);
        Game g;
        g.WriteSave(SaveText(500, {}, 1, "2026/03/07"));
        g.StartToMainMenu();
        g.Press("Game/Screens/MainMenu/Shop");
        g.Wait(0.6);
        g.Press("Game/Screens/Shop/Box2/Buy");
        g.Press("Game/Screens/ConfirmBox/Panel/Yes");
        g.Wait(c.closeAfter);
        g.session->Restart();
        g.Wait(0.3);
        EXPECT_EQ(g.gc().data.units.size(), c.units);
        EXPECT_EQ(g.gc().data.gold, c.gold);
        EXPECT_EQ(g.Text("Game/Screens/Gold/Box/Amount"), std::to_string(c.gold));
    }
}

TEST(FlowSaves, OneAnnouncementOpensOneBox) {
    Game g;
    g.StartToMainMenu();
    g.Press("Game/Screens/ObtainBox/Panel/Okay");
    // Called by name because the button can no longer be pressed. The long wait that follows gives
    // a second box time to be drawn and saved, which would show as two units or two writes.
    g.Run("call OkayObtainBox");  // a second tap lands after the popup is gone
    g.Wait(14);
    EXPECT_EQ(g.gc().data.units.size(), 1u);
    EXPECT_EQ(g.Saves(), 1u);
}
