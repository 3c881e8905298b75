// The confirm box as a player meets it: buying each shop box, entering each
// cup, selling a unit, and every refusal, on the real main scene.
#include <climits>

#include "game/flow_support.h"

using namespace flow_test;

namespace {
const std::string kConfirm = "Game/Screens/ConfirmBox/Panel/";
const std::string kError = "Game/Screens/ErrorBox/Panel/Message";

// Two-star units, one in each slot named. The numbers are slots counted from 1, not places in the
// list; slot 0 elsewhere means in no slot.
std::vector<UnitSpec> Slots(std::initializer_list<int> slots) {
    std::vector<UnitSpec> v;
    for (int s : slots) v.push_back({2, s});
    return v;
}
}  // namespace

TEST(FlowConfirm, EachShopBoxSellsForExactlyItsPriceAndRefusesOneGoldLess) {
    struct Case {
        int box;
        int price;
        const char* question;
        int minStars, maxStars;
    };
    const Case cases[] = {
        {0, 5, "Buy Bargain Box for\n5 gold?", 1, 2},
        {1, 50, "Buy Basic Box for\n50 gold?", 1, 3},
        {2, 500, "Buy Advanced Box\nfor 500 gold?", 2, 4},
        {3, 5000, "Buy Elite Box for\n5000 gold?", 3, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        {
            // The braces end this game before the next one starts, since GameController's data is
            // static and both would share it.
            Game g;
            g.WriteSave(SaveText(c.price - 1, {}, 1, "2026/03/07"));
            g.StartToMainMenu();
            g.Press("Game/Screens/MainMenu/Shop");
            g.Wait(0.6);
            // Marked after the way to the shop, so that the sound checked below is the one from
            // pressing Buy.
            size_t mark = g.Mark();
            g.Press("Game/Screens/Shop/Box" + std::to_string(c.box) + "/Buy");
            EXPECT_EQ(g.Screens(), (std::vector<std::string>{"shopUI", "goldUI", "noMoneyBoxUI"}));
            EXPECT_EQ(g.Text(kError), "Not enough money.");
            EXPECT_EQ(g.Sounds(mark), std::vector<std::string>{"menuSFX"});
            // The type asked for is kept even on a refusal, so its value alone does not tell that
            // a question is open.
            EXPECT_EQ(g.gc().confirm, c.box);
            EXPECT_EQ(g.Text("Game/Screens/Gold/Box/Amount"), std::to_string(c.price - 1));
        }
        Game g;
        g.WriteSave(SaveText(c.price, {}, 1, "2026/03/07"));
        g.StartToMainMenu();
        g.Press("Game/Screens/MainMenu/Shop");
        g.Wait(0.6);
        g.Press("Game/Screens/Shop/Box" + std::to_string(c.box) + "/Buy");
        EXPECT_EQ(g.Screens(), (std::vector<std::string>{"shopUI", "goldUI", "confirmBoxUI"}));
        EXPECT_EQ(g.Text(kConfirm + "Message"), c.question);
        size_t mark = g.Mark();
        g.Press(kConfirm + "Yes");
        // Gold equal to the price is enough, which together with the refusal above fixes the limit
        // from both sides.
        EXPECT_EQ(g.gc().data.gold, 0);
        EXPECT_EQ(g.Text("Game/Screens/Gold/Box/Amount"), "0");
        EXPECT_EQ(g.Screens(), std::vector<std::string>{});
        EXPECT_EQ(g.Sounds(mark), std::vector<std::string>{"buySFX"});
        EXPECT_EQ(g.Saves(mark), 0u);  // the gold goes to the file with the unit
        // The opening runs on the game clock; after 13.1 s the unit is in the data, saved and
        // shown in its preview.
        g.Wait(13.1);
        ASSERT_EQ(g.gc().data.units.size(), 1u);
        int stars = g.gc().data.units[0]->rarity;
        EXPECT_GE(stars, c.minStars);
        EXPECT_LE(stars, c.maxStars);
        EXPECT_EQ(g.Saves(mark), 1u);
        EXPECT_NE(g.ReadSave().find("\"gold\":0,"), std::string::npos);
        EXPECT_EQ(g.Screens(), (std::vector<std::string>{"unitsUI", "unitPreviewUI", "goldUI"}));
    }
}

TEST(FlowConfirm, CupEntryTestsGoldFirstThenSlotsInSlotOrder) {
    struct Case {
        int type;
        int gold;
        std::vector<UnitSpec> units;
        const char* shown;  // the question, or the refusal in the error box
        bool accepted;
    };
    // Types 4 to 8 are cups 0 to 4. The row with 9999 gold and no units fails both tests and gets
    // the money message, so gold is tested first. A later slot does not stand in for a missing
    // one: slots 1, 2 and 4 do not open the Advanced Cup, which wants 1, 2 and 3.
    const Case cases[] = {
        {4, 0, {}, "Please set Unit [1] to enter the Beginner Cup.", false},
        {4, 0, Slots({2}), "Please set Unit [1] to enter the Beginner Cup.", false},
        {4, 0, Slots({1}), "Enter the Beginner Cup?", true},
        {5, 0, Slots({2}), "Please set Units [1] and [2] to enter the Standard Cup.", false},
        {5, 0, Slots({1, 3}), "Please set Units [1] and [2] to enter the Standard Cup.", false},
        {5, 0, Slots({1, 2}), "Enter the Standard Cup?", true},
        {6, 0, Slots({1, 2, 4}), "Please set Units [1], [2], and [3] to enter the Advanced Cup.", false},
        {6, 0, Slots({1, 2, 3}), "Enter the Advanced Cup?", true},
        {7, 499, Slots({1, 2, 3, 4}), "Not enough money.", false},
        {7, 500, Slots({1, 2, 3}), "Please set Units [1], [2], [3], and [4] to enter the Elite Cup.", false},
        {7, 500, Slots({1, 2, 3, 4}), "Enter the Elite Cup for 500 gold?", true},
        {8, 9999, {}, "Not enough money.", false},
        {8, 10000, Slots({2, 3, 4}), "Please set Units [1], [2], [3], and [4] to enter the Chaos Cup.", false},
        {8, 10000, Slots({1, 2, 3, 4}), "Enter the Chaos Cup for 10000 gold?", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        Game g;
        g.WriteSave(SaveText(c.gold, c.units, 2, "2026/03/07"));
        g.StartToMainMenu();
        g.Press("Game/Screens/MainMenu/Cups");
        g.Wait(0.6);
        size_t mark = g.Mark();
        g.Press("Game/Screens/BattleSelect/Cup" + std::to_string(c.type - 4) + "/Enter");
        EXPECT_EQ(g.Sounds(mark), std::vector<std::string>{"menuSFX"});
        if (!c.accepted) {
            EXPECT_EQ(g.Screens(), (std::vector<std::string>{"battleSelectUI", "goldUI", "noMoneyBoxUI"}));
            EXPECT_EQ(g.Text(kError), c.shown);
            g.Press("Game/Screens/ErrorBox/Panel/Close");
            EXPECT_EQ(g.Screens(), (std::vector<std::string>{"battleSelectUI", "goldUI"}));
            continue;
        }
        EXPECT_EQ(g.Screens(), (std::vector<std::string>{"battleSelectUI", "goldUI", "confirmBoxUI"}));
        EXPECT_EQ(g.Text(kConfirm + "Message"), c.shown);
        mark = g.Mark();
        g.Press(kConfirm + "Yes");
        int cup = c.type - 4;
        const int fee[5] = {0, 0, 0, 500, 10000};
        EXPECT_EQ(g.gc().difficulty, cup);
        // The paying rows hold exactly the fee, 500 or 10000, so the gold ends at 0, as the search
        // in the save below expects.
        EXPECT_EQ(g.gc().data.gold, c.gold - fee[cup]);
        // The Elite and Chaos fees are in the file at once; the free cups write nothing.
        EXPECT_EQ(g.Saves(mark), cup >= 3 ? 1u : 0u);
        if (cup >= 3) {
            EXPECT_NE(g.ReadSave().find("\"gold\":0,"), std::string::npos);
        }
        EXPECT_EQ(g.Sounds(mark), std::vector<std::string>{"buySFX"});
        // Stops here if no clip is set, as the next line reads through the pointer. Cup 0 plays
        // music1 and cup 4 music5.
        ASSERT_NE(g.session->scene()->audio.clip, nullptr);
        EXPECT_EQ(g.session->scene()->audio.clip->name, "music" + std::to_string(cup + 1));
        // No screen is up right after Yes; the battle screen has appeared once the wait is over.
        EXPECT_EQ(g.Screens(), std::vector<std::string>{});
        g.Wait(0.6);
        EXPECT_TRUE(g.Shown("battleUI"));
        EXPECT_FALSE(g.Shown("confirmBoxUI"));
    }
}

TEST(FlowConfirm, RefusalButtonOnlyClosesTheBox) {
    Game g;
    g.WriteSave(SaveText(5000, {}, 1, "2026/03/07"));
    g.StartToMainMenu();
    g.Press("Game/Screens/MainMenu/Shop");
    g.Wait(0.6);
    g.Press("Game/Screens/Shop/Box3/Buy");
    size_t mark = g.Mark();
    g.Press(kConfirm + "No");
    EXPECT_EQ(g.Screens(), (std::vector<std::string>{"shopUI", "goldUI"}));
    EXPECT_EQ(g.Sounds(mark), std::vector<std::string>{"menuSFX"});
    EXPECT_EQ(g.gc().data.gold, 5000);
    // A stray yes with the box closed spends nothing.
    g.Run("call YesInConfirmBox");
    // Longer than the 13.1 s after which a bought box has given its unit, so one opened by mistake
    // would show up here.
    g.Wait(14);
    EXPECT_EQ(g.gc().data.gold, 5000);
    EXPECT_TRUE(g.gc().data.units.empty());
}

TEST(FlowConfirm, UnknownTypeAsksNoMessageAndYesOnlyCloses) {
    Game g;
    g.WriteSave(SaveText(77, {}, 1, "2026/03/07"));
    g.StartToMainMenu();
    // Types 0 to 3 are shop boxes, 4 to 8 cups and 9 a sale; 12 is none of them.
    g.Run("call ConfirmBox 12");
    EXPECT_EQ(g.Text(kConfirm + "Message"), "No message");
    size_t mark = g.Mark();
    g.Press(kConfirm + "Yes");
    EXPECT_EQ(g.Screens(), std::vector<std::string>{"mainMenuUI"});
    // The buying sound goes with Yes itself, not with a purchase: nothing was bought here.
    EXPECT_EQ(g.Sounds(mark), std::vector<std::string>{"buySFX"});
    EXPECT_EQ(g.gc().data.gold, 77);
    EXPECT_EQ(g.Saves(mark), 0u);
}

TEST(FlowConfirm, SellingPaysByStarsAndIsSavedAtTheNextMainMenu) {
    // Indexed by stars, with place 0 as filler: each further star multiplies the price by ten,
    // from 1 gold for 1 star to 10000 for 5.
    const int prices[6] = {0, 1, 10, 100, 1000, 10000};
    for (int stars = 1; stars <= 5; ++stars) {
        SCOPED_TRACE(stars);
        Game g;
        // Starting from 3 gold shows that the price is added and does not replace the amount: 4
        // stars give 3 + 1000 = 1003.
        g.WriteSave(SaveText(3, {{stars, 0, "Aiko"}}, stars, "2026/03/07"));
        g.StartToMainMenu();
        g.Press("Game/Screens/MainMenu/Units");
        g.Wait(0.6);
        g.Press("Game/Screens/Units/List/Content/UnitButton");
        g.Press("Game/Screens/UnitPreview/Detail/Sell");
        EXPECT_EQ(g.Text(kConfirm + "Message"),
                  "Do you want to sell Aiko for " + std::to_string(prices[stars]) + " gold?");
        size_t mark = g.Mark();
        g.Press(kConfirm + "Yes");
        EXPECT_EQ(g.gc().data.gold, 3 + prices[stars]);
        EXPECT_EQ(g.Text("Game/Screens/Gold/Box/Amount"), std::to_string(3 + prices[stars]));
        EXPECT_TRUE(g.gc().data.units.empty());
        EXPECT_EQ(g.Find("Game/Screens/Units/List/Content")->ChildCount(), 0u);
        EXPECT_EQ(g.Screens(), (std::vector<std::string>{"unitsUI", "goldUI"}));
        EXPECT_EQ(g.Saves(mark), 0u);
        // A sale changes the data and sets the flag; the file is written on the way back to the
        // main menu, which clears it.
        EXPECT_TRUE(g.gc().dirtyFlag);
        g.Press("Game/Screens/Units/Back");
        g.Wait(0.6);
        ASSERT_EQ(g.Saves(mark), 1u);
        EXPECT_FALSE(g.gc().dirtyFlag);
        // The whole file is compared. The box level stays at the sold unit's stars, so selling
        // does not lower it.
        EXPECT_EQ(g.ReadSave(), "{\"gold\":" + std::to_string(3 + prices[stars]) + ",\"rarity\":" +
                                    std::to_string(stars) + ",\"date\":\"2026/03/07\",\"units\":[]}");
    }
}

TEST(FlowConfirm, SellingTheUnitInSlotThreeEmptiesTheSlot) {
    Game g;
    // Chika is in slot 3 and third in the list, so the button index is 2 and so is the place in
    // selectedUnits. Daiki is in no slot and has no number before the name.
    g.WriteSave(SaveText(0, {{1, 1, "Aiko"}, {1, 2, "Bunta"}, {3, 3, "Chika"}, {5, 0, "Daiki"}}, 5, "2026/03/07"));
    g.StartToMainMenu();
    g.Press("Game/Screens/MainMenu/Units");
    g.Wait(0.6);
    const std::string list = "Game/Screens/Units/List/Content/";
    EXPECT_EQ(g.Text(list + "UnitButton[2]/Name"), "[3] Chika");
    g.Press(list + "UnitButton[2]");
    g.Press("Game/Screens/UnitPreview/Detail/Sell");
    g.Press(kConfirm + "Yes");
    EXPECT_EQ(g.gc().data.gold, 100);
    // The slot must not keep a pointer to the sold unit. The other slots stay as they are; nothing
    // moves up.
    EXPECT_EQ(g.gc().selectedUnits[2], nullptr);
    EXPECT_NE(g.gc().selectedUnits[0], nullptr);
    EXPECT_NE(g.gc().selectedUnits[1], nullptr);
    // The pointer to the previewed unit is cleared with the sale too, so nothing is left that
    // could be sold twice.
    EXPECT_EQ(g.gc().selectedUnit, nullptr);
    // Daiki's button takes index 2 once Chika's is gone; three buttons must be there before they
    // are read.
    ASSERT_EQ(g.Find("Game/Screens/Units/List/Content")->ChildCount(), 3u);
    EXPECT_EQ(g.Text(list + "UnitButton[0]/Name"), "[1] Aiko");
    EXPECT_EQ(g.Text(list + "UnitButton[1]/Name"), "[2] Bunta");
    EXPECT_EQ(g.Text(list + "UnitButton[2]/Name"), "Daiki");
    EXPECT_EQ(g.Text("Game/Screens/Gold/Box/Amount"), "100");
    // The Advanced Cup now wants slot 3 again.
    g.Press("Game/Screens/Units/Back");
    g.Wait(0.6);
    g.Press("Game/Screens/MainMenu/Cups");
    g.Wait(0.6);
    g.Press("Game/Screens/BattleSelect/Cup2/Enter");
    EXPECT_EQ(g.Text(kError), "Please set Units [1], [2], and [3] to enter the Advanced Cup.");
}

TEST(FlowConfirm, GoldStopsAtTheLargestAmount) {
    Game g;
    // A 3-star unit pays 100, which would pass INT_MAX by 95.
    g.WriteSave(SaveText(INT_MAX - 5, {{3, 0, "Aiko"}}, 3, "2026/03/07"));
    g.StartToMainMenu();
    g.Press("Game/Screens/MainMenu/Units");
    g.Wait(0.6);
    g.Press("Game/Screens/Units/List/Content/UnitButton");
    g.Press("Game/Screens/UnitPreview/Detail/Sell");
    g.Press(kConfirm + "Yes");
    EXPECT_EQ(g.gc().data.gold, INT_MAX);
    EXPECT_EQ(g.Text("Game/Screens/Gold/Box/Amount"), "2147483647");

    struct Case {
        int gold, amount, sum;
    };
    // INT_MAX - 99999 plus 100000 is just one too many. The amount may be negative, and the sum is
    // held at INT_MIN as well. Signed overflow is undefined in C++, so the limit cannot be tested
    // on a plain int sum.
    const Case sums[] = {{0, 5, 5}, {1250, -50, 1200}, {INT_MAX, 1, INT_MAX},
                         {INT_MAX - 99999, 100000, INT_MAX}, {INT_MAX, INT_MAX, INT_MAX}, {INT_MIN, -1, INT_MIN}};
    for (const Case& c : sums) EXPECT_EQ(GameController::AddGold(c.gold, c.amount), c.sum) << c.gold << " + " << c.amount;
}

TEST(FlowConfirm, SellingWithNothingPreviewedOffersNothing) {
    Game g;
    g.WriteSave(SaveText(9, {{5, 1, "Aiko"}}, 5, "2026/03/07"));
    g.StartToMainMenu();
    // Aiko is owned and in slot 1, but no unit has been opened in the preview, and the sale goes
    // by that one, not by the slots.
    g.Run("call ConfirmBox 9");
    EXPECT_EQ(g.Text(kConfirm + "Message"), "No message");
    g.Press(kConfirm + "Yes");
    EXPECT_EQ(g.gc().data.gold, 9);
    EXPECT_EQ(g.gc().data.units.size(), 1u);
    EXPECT_FALSE(g.gc().dirtyFlag);
}
