// A turn played out on the real main scene: hit and miss, dodge, defend and
// charge, heal, the confirm refusals, the enemy's choice, the fight display.
#include <algorithm>
#include <tuple>

#include "game/battle_support.h"

namespace battle_test {
namespace {

// Aiko (all five kinds of move) in the Beginner Cup, the opponent set up.
void FightBeginner(BattleGame& g, const std::string& enemy, int hp = 200) {
    g.Start({{"Aiko", 1, hp, AllKinds()}});
    g.EnterCup(0);
    g.Fight(enemy);
}

// An expected message with "#" standing for the opponent's generated name.
std::string WithEnemyName(BattleGame& g, std::string text) {
    if (auto at = text.find('#'); at != std::string::npos) text.replace(at, 1, g.Battle().enemyUnit->name);
    return text;
}

TEST(BattleTurn, HitAndMissAtRateFiftyWithTheTimelineOfATurn) {
    struct Case {
        int h;
        std::string message;
        int enemyHP;
        bool hitSound;
    } cases[] = {{50, "SwiftKick dealt 100 damage!", 200, true}, {51, "SwiftKick missed!", 300, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.h);
        BattleGame g;
        FightBeginner(g, "300 0:10:100:Scratch");
        g.Rig("0 " + std::to_string(c.h) + " 1");  // attack sound, hit roll, hit sound
        g.PressMove(0);
        EXPECT_EQ(g.Message(), "Deal 100 damage to the enemy. 50% hit rate.");
        size_t mark = g.Mark();
        g.Press(std::string(kBattle) + "Buttons/Confirm");
        const double t0 = g.Now();
        EXPECT_FALSE(g.Shown("Buttons"));
        g.Wait(8.0);

        const std::string enemy = g.Battle().enemyUnit->name;
        EXPECT_NEAR(g.TimeOf("Aiko used SwiftKick!", mark) - t0, 1.0, 1e-6);
        EXPECT_NEAR(g.TimeOf(c.message, mark) - t0, 2.75, 1e-6);
        EXPECT_NEAR(g.TimeOf(enemy + " used Scratch!", mark) - t0, 7.75, 1e-6);
        auto msgs = g.Messages(mark);
        ASSERT_GE(msgs.size(), 5u);
        EXPECT_EQ(msgs[0].second, "");                     // confirm clears the line
        EXPECT_EQ(msgs[2].second, "");                     // step 3 clears it again...
        EXPECT_NEAR(msgs[2].first - t0, 2.5, 1e-6);        // ...after 1.5 s
        EXPECT_EQ(msgs[4].second, "");                     // after the move, 4 s later
        EXPECT_NEAR(msgs[4].first - t0, 6.75, 1e-6);
        // Cameras: the actor (8), the target (9), the overview (7), then the enemy acts (9).
        EXPECT_EQ(g.Cameras(mark), (std::vector<int>{8, 9, 7, 9}));
        EXPECT_EQ(g.Battle().enemyHP, c.enemyHP);
        EXPECT_EQ(g.BattleText("Hud/EnemyHealth/Text"), std::to_string(c.enemyHP) + "/300");
        std::vector<std::string> sounds = g.Sounds(mark);
        ASSERT_GE(sounds.size(), 2u);
        EXPECT_EQ(sounds[0], "menuSFX");
        EXPECT_EQ(sounds[1], "attackSFX");
        EXPECT_EQ(c.hitSound, sounds.size() > 2 && sounds[2] == "hit2SFX");
        EXPECT_EQ(g.Of("fade", mark).at(0)["kind"], "white");
    }
}

TEST(BattleTurn, PendingDodgeOfFortySucceedsOnFortyAndFailsOnFortyOne) {
    struct Case {
        int h, g;  // hit roll, dodge roll (-1: none is drawn)
        std::string message;  // # stands for the enemy's name
        int enemyHP, dodgeAfter;
    } cases[] = {{0, 40, "SwiftKick dealt 0 damage! # successfuly dodged the attack!", 300, 0},
                 {0, 41, "SwiftKick dealt 100 damage! # tried to dodge, but failed!", 200, 0},
                 {51, -1, "SwiftKick missed!", 300, 40}};  // a miss leaves the dodge pending
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        BattleGame g;
        FightBeginner(g, "300 2:0:40:Sidestep");
        g.Play(3);  // Aiko defends; the enemy answers with its dodge
        g.UntilPlayersTurn();
        ASSERT_EQ(g.Battle().enemyDodge, 40);
        EXPECT_EQ(g.Badges(false), std::vector<std::string>{"Dodge 40%"});
        EXPECT_EQ(g.Badges(true), std::vector<std::string>{"Defend -30%"});  // nothing hit Aiko
        g.Rig("0 " + std::to_string(c.h) + (c.g >= 0 ? " " + std::to_string(c.g) : std::string()) + " 0");
        size_t mark = g.Mark();
        g.Play(0);
        g.Wait(3.0);
        EXPECT_EQ(g.Message(), WithEnemyName(g, c.message));
        EXPECT_EQ(g.Battle().enemyHP, c.enemyHP);
        EXPECT_EQ(g.Battle().enemyDodge, c.dodgeAfter);  // spent by any hit, dodged or not
        EXPECT_EQ(g.Badges(false).size(), c.dodgeAfter ? 1u : 0u);
        std::vector<std::string> sounds = g.Sounds(mark);
        EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "hitSFX"), c.enemyHP < 300 ? 1 : 0);
    }
}

TEST(BattleTurn, DefendAndChargeInSinglePrecision) {
    struct Case {
        int defend;
        bool charge;
        int h;
        std::string message;
        int enemyHP, defendAfter, buffAfter;
    } cases[] = {
        {70, false, 0, "SwiftKick dealt 70 damage! # defended the attack!", 230, 0, 0},
        {70, true, 0, "SwiftKick dealt a boosted 105 damage! # defended the attack!", 195, 0, 0},
        {53, false, 0, "SwiftKick dealt 52 damage! # defended the attack!", 248, 0, 0},
        {59, false, 0, "SwiftKick dealt 58 damage! # defended the attack!", 242, 0, 0},
        // A miss spends neither the target's defend nor the attacker's charge.
        {70, true, 51, "SwiftKick missed!", 300, 70, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message + " " + std::to_string(c.defend));
        BattleGame g;
        FightBeginner(g, "300 3:0:" + std::to_string(c.defend) + ":Guard");
        g.Play(c.charge ? 4 : 2);  // charge up, or a dodge that changes nothing here
        g.UntilPlayersTurn();
        ASSERT_EQ(g.Battle().enemyDefend, c.defend);
        g.Rig("0 " + std::to_string(c.h) + " 0");
        const std::vector<std::string> none;
        EXPECT_EQ(g.Badges(true), c.charge ? std::vector<std::string>{"Charge +50%"} : std::vector<std::string>{"Dodge 40%"});
        g.Play(0);
        g.Wait(3.0);
        EXPECT_EQ(g.Message(), WithEnemyName(g, c.message));
        EXPECT_EQ(g.Battle().enemyHP, c.enemyHP);
        EXPECT_EQ(g.Battle().enemyDefend, c.defendAfter);
        EXPECT_EQ(g.Battle().playerBuff, c.buffAfter);
        // The plates show what is still pending, and only that.
        EXPECT_EQ(g.Badges(false), c.defendAfter ? std::vector<std::string>{"Defend -" + std::to_string(100 - c.defend) + "%"} : none);
        std::vector<std::string> mine;
        if (!c.charge) mine.push_back("Dodge 40%");  // the Guard never attacks, so the dodge stays
        if (c.buffAfter) mine.push_back("Charge +50%");
        EXPECT_EQ(g.Badges(true), mine);
    }
}

TEST(BattleTurn, HealIsCappedButReportsTheFullAmount) {
    BattleGame g;
    FightBeginner(g, "300 0:10:100:Scratch");
    g.Run("hp player 170");
    size_t mark = g.Mark();
    g.Play(1);
    g.Wait(3.0);
    EXPECT_EQ(g.Message(), "Aiko recovered 50 HP!");
    EXPECT_EQ(g.Battle().playerHP, 200);
    EXPECT_EQ(g.BattleText("Hud/PlayerHealth/Text"), "200/200");
    std::vector<std::string> sounds = g.Sounds(mark);
    EXPECT_NE(std::find(sounds.begin(), sounds.end(), "healSFX"), sounds.end());
    EXPECT_EQ(g.Of("fade", mark).at(0)["kind"], "white");
}

TEST(BattleTurn, ConfirmRefusesWhatCannotBeStackedAndKeepsTheTurn) {
    struct Case {
        int setup;  // move played first (-1: none)
        int tried;
        std::string message;
    } cases[] = {{-1, 1, "Invalid move: You are already at full health!"},
                 {2, 2, "Invalid move: You are already prepared to dodge!"},
                 {3, 3, "Invalid move: You are already defending!"},
                 {4, 4, "Invalid move: You are already buffed!"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        BattleGame g;
        FightBeginner(g, "300 0:10:0:Flail");  // an attack that misses on any draw above 0
        if (c.setup >= 0) {
            g.Rig("0 99");  // the enemy's attack sound and its missing roll
            g.Play(c.setup);
            g.UntilPlayersTurn();
        }
        BattleSystem& b = g.Battle();
        const int hp = b.playerHP, dodge = b.playerDodge, defend = b.playerDefend, buff = b.playerBuff;
        size_t mark = g.Mark();
        g.Play(c.tried);
        EXPECT_EQ(g.Message(), c.message);
        EXPECT_TRUE(g.Shown("Buttons"));
        EXPECT_TRUE(g.Shown("Buttons/Confirm"));
        EXPECT_EQ(b.selectedMove, &b.playerUnit->moves[c.tried]);
        g.Wait(5.0);
        EXPECT_EQ(g.Message(), c.message);  // no sequence started
        EXPECT_TRUE(b.playersTurn);
        EXPECT_EQ(std::make_tuple(b.playerHP, b.playerDodge, b.playerDefend, b.playerBuff),
                  std::make_tuple(hp, dodge, defend, buff));
        EXPECT_EQ(g.Sounds(mark), (std::vector<std::string>{"menuSFX", "menuSFX"}));
    }
}

// A unit with no attack (a hand-edited record): once it has charged and
// dodged, the rules refuse both its moves. With no other move to use, the
// refused one goes ahead, so the battle always has a way on.
TEST(BattleTurn, AUnitWhoseEveryMoveIsRefusedStillHasAWayOn) {
    BattleGame g;
    g.Start({{"Aiko", 1, 200, {{"PowerUp", 4, 0, 50}, {"Sidestep", 2, 0, 50}}}});
    g.EnterCup(0);
    g.Fight("300 0:10:0:Flail");  // an attack that misses on any draw above 0
    for (int m : {0, 1}) {
        g.Rig("0 99");
        g.Play(m);
        g.UntilPlayersTurn();
    }
    BattleSystem& b = g.Battle();
    ASSERT_EQ(b.playerBuff, 50);
    ASSERT_EQ(b.playerDodge, 50);
    g.Play(0);
    g.Wait(3.0);
    EXPECT_EQ(g.Message(), "Aiko is charging up attack power!");
    EXPECT_FALSE(b.playersTurn && g.Shown("Buttons"));
    g.Rig("0 99");
    g.UntilPlayersTurn();
    EXPECT_TRUE(g.Shown("Buttons")) << "the turn came back";

    // With a move it may still use, a refused one stays refused.
    BattleGame h;
    h.Start({{"Aiko", 1, 200, {{"Jab", 0, 10, 100}, {"PowerUp", 4, 0, 50}}}});
    h.EnterCup(0);
    h.Fight("300 0:10:0:Flail");
    h.Rig("0 99");
    h.Play(1);
    h.UntilPlayersTurn();
    h.Play(1);
    EXPECT_EQ(h.Message(), "Invalid move: You are already buffed!");
}

TEST(BattleTurn, EnemyAtFullHealthWithAHealAndAnAttackAlwaysAttacks) {
    BattleGame g;
    FightBeginner(g, "300 1:50:75:Mend 0:40:100:Scratch");
    BattleSystem& b = g.Battle();
    int heals = 0;
    for (int i = 0; i < 40; ++i) {
        g.Run("frames 1");  // a new tick: a shuffle of its own
        heals += b.DecideEnemyMove().type == 1;
    }
    EXPECT_EQ(heals, 0);
    // Below full health both moves are allowed, and the choice does vary.
    g.Run("hp enemy 100");
    for (int i = 0; i < 40; ++i) {
        g.Run("frames 1");
        heals += b.DecideEnemyMove().type == 1;
    }
    EXPECT_GT(heals, 0);
    EXPECT_LT(heals, 40);
}

TEST(BattleTurn, HealthBarsAreFiveHundredTimesHpOverMaxAndTurnYellowThenRed) {
    // The tint: green from half up, yellow under half, red under a fifth.
    enum Tint { Green, Yellow, Red };
    struct Case {
        int hp;
        float width;
        std::string text;
        Tint tint;
    } cases[] = {{150, 500.0f, "150/150", Green}, {75, 250.0f, "75/150", Green},  {74, 246.66667f, "74/150", Yellow},
                 {30, 100.0f, "30/150", Yellow}, {29, 96.666664f, "29/150", Red},
                 {37, 123.333336f, "37/150", Yellow}, {1, 3.3333333f, "1/150", Red}, {0, 0.0f, "0/150", Red},
                 {150, 500.0f, "150/150", Green}};
    BattleGame g;
    FightBeginner(g, "300 0:10:100:Scratch", 150);
    for (const Case& c : cases) {
        g.Run("hp player " + std::to_string(c.hp));
        platform::Object* bar = g.Find(std::string(kBattle) + "Hud/PlayerHealth/Bar");
        // The exact width at once; the drawn bar reaches it once it has eased.
        EXPECT_FLOAT_EQ(g.Battle().BarTarget(0), c.width) << c.hp;
        g.Wait(BattleSystem::kBarEaseSeconds + 0.05);
        EXPECT_FLOAT_EQ(bar->rect.size.x, c.width) << c.hp;
        const platform::Color col = bar->picture->color;
        const Tint tint = col.g > 0.7f && col.r < 0.5f ? Green : col.r > 0.9f && col.g > 0.7f ? Yellow
                          : col.r > 0.9f && col.g < 0.4f                                      ? Red
                                                                                             : Tint(-1);
        EXPECT_EQ(tint, c.tint) << c.hp;
        EXPECT_EQ(bar->rect.size.y, 26.0f);  // the height stays
        EXPECT_EQ(g.BattleText("Hud/PlayerHealth/Text"), c.text);
    }
}

TEST(BattleDisplay, IntroListsTheOpponentAndTheFightShowsOneButtonGroup) {
    BattleGame g;
    g.Start({{"Aiko", 1, 200, AllKinds()}});
    g.EnterCup(0);
    BattleSystem& b = g.Battle();
    EXPECT_EQ(g.BattleText("Intro/Title"), "Round 1 / 1: Aiko vs. " + b.enemyUnit->name);
    EXPECT_EQ(g.BattleText("Intro/Opponent/Name"), "Opponent: " + b.enemyUnit->name);
    EXPECT_EQ(g.BattleText("Intro/Opponent/Stars"), "★");
    EXPECT_EQ(g.BattleText("Intro/Opponent/HP"), "HP: " + std::to_string(b.enemyUnit->hp));
    // A Beginner opponent has one move: one box and one line.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(g.Shown("Intro/Opponent/MoveName" + std::to_string(i)), i == 0) << i;
        EXPECT_EQ(g.Shown("Intro/Opponent/MoveInfo" + std::to_string(i)), i == 0) << i;
    }
    EXPECT_EQ(g.BattleText("Intro/Opponent/MoveInfo0"), b.enemyUnit->moves[0].Tooltip());
    EXPECT_EQ(g.Camera(), 7);

    g.Run("enemy 300 0:40:100:A 0:41:99:B 1:50:75:C 2:0:40:D 3:0:70:E 4:0:50:F");
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(g.Shown("Intro/Opponent/MoveName" + std::to_string(i))) << i;
    EXPECT_EQ(g.BattleText("Intro/Opponent/MoveName5/Text"), "F");
    EXPECT_EQ(g.BattleText("Intro/Opponent/MoveInfo5"), "Buff the power of your next attack by 50%.");

    g.Press(std::string(kBattle) + "Intro/Start");
    EXPECT_FALSE(g.Shown("Intro"));
    EXPECT_EQ(g.Message(), "It's Aiko's turn! Select a move.");
    EXPECT_EQ(g.BattleText("Hud/PlayerName"), "Aiko");
    EXPECT_EQ(g.BattleText("Hud/EnemyName"), b.enemyUnit->name);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(g.Shown("Buttons/Group" + std::to_string(k)), k == 4) << k;
    EXPECT_FALSE(g.Shown("Buttons/Confirm"));
    EXPECT_EQ(g.BattleText("Buttons/Group4/Move3/Text"), "IronWall");

    // Highlighting: the pressed button turns yellow, the others stay blue.
    g.PressMove(2);
    g.PressMove(3);
    for (int m = 0; m < 5; ++m) {
        platform::Object* button = g.Find(std::string(kBattle) + "Buttons/Group4/Move" + std::to_string(m));
        const platform::Picture& face = m == 3 ? b.yellowButton : b.blueButton;
        EXPECT_EQ(button->picture->color.r, face.color.r) << m;
        EXPECT_EQ(button->picture->color.b, face.color.b) << m;
    }
    EXPECT_TRUE(g.Shown("Buttons/Confirm"));
    EXPECT_EQ(g.Message(), "Reduce the damage you take from the next enemy attack by 30%.");
}


TEST(BattleDisplay, TheDrawnBarEasesToItsValueOnTheGameClock) {
    // What the player sees slides to the new width; the value (and the
    // dump's `bar`) is exact at once. Twice the game speed takes half the
    // frames; reduced motion does not slide at all.
    struct Case {
        const char* setting;
        int framesToArrive;  // at 60 frames a second
    } cases[] = {{"gameSpeed 1", 27}, {"gameSpeed 2", 14}, {"reducedMotion true", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        BattleGame g;
        FightBeginner(g, "300 0:10:100:Scratch", 150);
        g.Run(std::string("settings ") + c.setting);
        platform::Object* bar = g.Find(std::string(kBattle) + "Hud/PlayerHealth/Bar");
        ASSERT_FLOAT_EQ(bar->rect.size.x, 500.0f);
        g.Run("hp player 75");
        g.Run("dump");
        const Json fighter = g.Of("dump").back()["battle"]["player"];
        EXPECT_FLOAT_EQ(fighter["bar"].get<float>(), 250.0f);
        EXPECT_FLOAT_EQ(fighter["barShown"].get<float>(), c.framesToArrive ? 500.0f : 250.0f);
        float last = bar->rect.size.x;
        for (int f = 1; f <= c.framesToArrive; ++f) {
            g.Run("frames 1");
            const float w = bar->rect.size.x;
            EXPECT_LT(w, last) << "frame " << f;  // always on its way, never back
            EXPECT_EQ(w == 250.0f, f == c.framesToArrive) << "frame " << f << ": " << w;
            last = w;
        }
        g.Run("frames 3");
        EXPECT_FLOAT_EQ(bar->rect.size.x, 250.0f);
    }
}

TEST(BattleDisplay, BadgesShowWhilePendingAndEndWithTheRound) {
    BattleGame g;
    g.Start({{"Aiko", 1, 200, AllKinds()}, {"Bo", 2, 200, AllKinds()}});
    g.EnterCup(1);  // two rounds
    g.Fight("1 0:10:100:Scratch");
    EXPECT_TRUE(g.Badges(true).empty());
    EXPECT_TRUE(g.Badges(false).empty());
    // As the moves leave them: a chance, what is taken off, what is added.
    g.Run("pending player 40 0 25");
    g.Run("pending enemy 0 70 50");
    EXPECT_EQ(g.Badges(true), (std::vector<std::string>{"Dodge 40%", "Charge +25%"}));
    EXPECT_EQ(g.Badges(false), (std::vector<std::string>{"Defend -30%", "Charge +50%"}));
    g.Rig("0 0 0");
    g.Play(0);  // the hit spends Aiko's charge and the enemy's defend, and wins the round
    g.Wait(3.0);
    EXPECT_EQ(g.Battle().enemyHP, 0);
    EXPECT_EQ(g.Badges(true), std::vector<std::string>{"Dodge 40%"});
    EXPECT_EQ(g.Badges(false), std::vector<std::string>{"Charge +50%"});
    for (double t = 0; t < 30 && !g.Shown("Intro"); t += 0.25) g.Wait(0.25);
    ASSERT_TRUE(g.Shown("Intro"));
    g.Press(std::string(kBattle) + "Intro/Start");
    EXPECT_EQ(g.Battle().round, 2);
    EXPECT_TRUE(g.Badges(true).empty());
    EXPECT_TRUE(g.Badges(false).empty());
    // A new round's bars stand full at once, not sliding up from the last.
    EXPECT_FLOAT_EQ(g.Find(std::string(kBattle) + "Hud/EnemyHealth/Bar")->rect.size.x, 500.0f);
}

}  // namespace
}  // namespace battle_test
