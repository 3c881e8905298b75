// The battle's number rules on their own, and odd states that a damaged save
// or a stray call could bring: no crash, no undefined behaviour.
#include <climits>

#include "battle/battle_math.h"
#include "game/battle_support.h"

namespace battle_test {
namespace {

TEST(BattleRules, PercentOfDamageIsSinglePrecisionTruncated) {
    struct Case {
        int pct, value, expected;
    } cases[] = {
        {70, 100, 70},  {50, 70, 35},   {53, 100, 52},  {59, 100, 58}, {100, 100, 100},
        {25, 1, 0},     {200, 175, 350}, {0, 350, 0},
        // Out of any generated range: saturates instead of overflowing.
        {200, INT_MAX, INT_MAX}, {INT_MAX, INT_MAX, INT_MAX}, {-200, INT_MAX, INT_MIN},
    };
    for (const Case& c : cases) EXPECT_EQ(battle::PercentOf(c.pct, c.value), c.expected) << c.pct << " " << c.value;
}

TEST(BattleRules, SumsAndHitPointsStayInRange) {
    EXPECT_EQ(battle::SaturatingAdd(INT_MAX - 3, 10), INT_MAX);
    EXPECT_EQ(battle::SaturatingAdd(INT_MIN, -1), INT_MIN);
    EXPECT_EQ(battle::SaturatingAdd(52, 52), 104);
    EXPECT_EQ(battle::ClampHP(-5, 100), 0);
    EXPECT_EQ(battle::ClampHP(int64_t(INT_MAX) + 50, 100), 100);
    EXPECT_EQ(battle::ClampHP(40, 100), 40);
    EXPECT_EQ(battle::BarWidth(5, 0), 0.0f);  // no maximum, no bar
}

TEST(BattleRules, HugeDamageLeavesTheTargetAtZero) {
    BattleGame g;
    g.Start({{"Aiko", 1, 999, {{"Nova", 0, 350, 100}, {"Focus", 4, 0, 200}}}});
    g.EnterCup(0);
    g.Fight("999 3:0:200:Bulwark");  // lets twice the damage through
    g.Play(1);                       // charge 200
    g.UntilPlayersTurn();
    g.Rig("0 0 0");
    g.Play(0);
    g.Wait(3.0);
    // 350 doubled by the defend, then tripled by the charge.
    EXPECT_EQ(g.Message(), "Nova dealt a boosted 2100 damage! " + g.Battle().enemyUnit->name + " defended the attack!");
    EXPECT_EQ(g.Battle().enemyHP, 0);
    EXPECT_EQ(g.BattleText("Hud/EnemyHealth/Text"), "0/999");
    EXPECT_EQ(g.Battle().BarTarget(1), 0.0f);
    g.Wait(BattleSystem::kBarEaseSeconds);
    EXPECT_EQ(g.Find(std::string(kBattle) + "Hud/EnemyHealth/Bar")->rect.size.x, 0.0f);
}

TEST(BattleRules, StrayCallsOutsideTheirMomentChangeNothing) {
    BattleGame g;
    g.Start({{"Aiko", 1, 200, AllKinds()}});
    g.EnterCup(0);
    BattleSystem& b = g.Battle();
    // On the intro: no move, no confirm, no continue.
    for (const char* call : {"call Move 0", "call ConfirmMove", "call YesAdsButton", "call NoAdsButton"}) g.Run(call);
    b.AdManagerCallback();
    EXPECT_TRUE(g.Shown("Intro"));
    EXPECT_FALSE(g.Shown("Hud"));
    EXPECT_EQ(b.selectedMove, nullptr);
    EXPECT_TRUE(g.ads.placements.empty());
    // During the move sequence: the fight's buttons are down, so are their calls.
    g.Fight("300 0:10:0:Flail");
    g.Play(0);
    g.Run("call Move 1");
    g.Run("call ConfirmMove");
    g.Run("call StartBattle");
    g.Wait(2.0);
    EXPECT_EQ(b.selectedMove, &b.playerUnit->moves[0]);
    EXPECT_EQ(g.Message(), "Aiko used SwiftKick!");
    // Back on the player's turn the confirm button waits for a new highlight.
    g.UntilPlayersTurn();
    g.Run("call ConfirmMove");
    g.Wait(1.5);
    EXPECT_TRUE(g.Shown("Buttons"));
    EXPECT_EQ(g.Message(), "It's Aiko's turn! Select a move.");
    // A move number the unit does not have.
    g.Run("call Move 5");
    EXPECT_FALSE(g.Shown("Buttons/Confirm"));
}

TEST(BattleRules, ACupWithoutItsFighterGoesBackToTheMenu) {
    BattleGame g;
    g.Start({{"Aiko", 1, 200, AllKinds()}});
    GameController& gc = *GameController::singleton;
    gc.HideAllUIs();
    gc.difficulty = 1;  // two rounds, one fighter
    GameController::selectedUnits = {};
    gc.DelayFunction(4, 0.5f);
    g.Wait(1.5);
    EXPECT_FALSE(g.Shown(""));
    EXPECT_TRUE(g.Find("Game/Screens/MainMenu")->ActiveInHierarchy());
}

}  // namespace
}  // namespace battle_test
