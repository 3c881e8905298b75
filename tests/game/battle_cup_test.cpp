// Whole cups on the real main scene: rounds won one after another, the fall
// with its one continue, defeat, and the prizes of every cup.
#include <algorithm>
#include <climits>
#include <tuple>

#include "game/battle_support.h"

namespace battle_test {
namespace {

const std::vector<MoveSpec> kStrike = {{"Finisher", 0, 350, 100}, {"IronWall", 3, 70, 70}};

std::vector<Fighter> LineUp(int n, int hp = 900) {
    static const char* names[] = {"Aiko", "Bo", "Chiyo", "Daichi"};
    std::vector<Fighter> f;
    for (int i = 0; i < n; ++i) f.push_back({names[i], i + 1, hp, kStrike});
    return f;
}

// When the battle screen went (FinishBattle hides it); -1 if it did not.
double BattleHiddenAt(const BattleGame& g, size_t from) {
    for (const Json& e : g.Of("screen", from))
        if (e["name"] == "battleUI" && e["shown"] == false) return e["t"].get<double>();
    return -1;
}

// Wins the round on the intro: a 1-HP opponent and one sure hit.
void WinRound(BattleGame& g) {
    g.Fight("1 0:1:100:Poke");
    g.Rig("0 0 0");  // attack sound, hit roll, hit sound
    g.Play(0);
    g.Wait(7.75);    // the move and the 1 s before the victory
}

TEST(BattleRounds, AWonRoundStartsTheNextWithAFreshOpponentAndNothingPending) {
    BattleGame g;
    g.Start(LineUp(2));
    g.EnterCup(1);
    BattleSystem& b = g.Battle();
    EXPECT_EQ(g.BattleText("Intro/Title").rfind("Round 1 / 2: Aiko vs. ", 0), 0u);
    g.Fight("60 4:0:80:Focus");  // the enemy charges up; Aiko defends, then wins
    g.Play(1);
    g.UntilPlayersTurn();
    ASSERT_EQ(b.enemyBuff, 80);
    ASSERT_EQ(b.playerDefend, 70);
    const DataManager::Unit* first = b.enemyUnit.get();
    const std::string firstName = first->name;

    g.Rig("0 0 0");
    g.Play(0);
    const double t0 = g.Now();
    size_t mark = g.Mark();
    g.Wait(6.75 + 1.0 + 12.0 + 0.5);
    const std::string won = firstName + " has been defeated. You are victorious!";
    EXPECT_NEAR(g.TimeOf(won, mark) - t0, 7.75, 1e-6);
    // The cup's music stops for the victory sound and starts again for round 2.
    std::vector<Json> sounds = g.Of("sound", mark);
    auto at = [&](const std::string& clip, const std::string& action) {
        for (const Json& e : sounds)
            if (e["clip"] == clip && e["action"] == action) return e["t"].get<double>() - t0;
        return -1.0;
    };
    EXPECT_NEAR(at("victorySFX", "once"), 7.75, 1e-6);
    EXPECT_NEAR(at("music2", "stop"), 7.75, 1e-6);
    EXPECT_NEAR(at("music2", "play"), 20.25, 1e-6);
    EXPECT_NEAR(g.Of("fade", mark).back()["t"].get<double>() - t0, 19.75, 1e-6);
    EXPECT_EQ(g.Cameras(mark), (std::vector<int>{8, 9, 7, 8, 7}));

    ASSERT_TRUE(g.Shown("Intro"));
    EXPECT_EQ(b.round, 2);
    EXPECT_EQ(b.playerUnit->name, "Bo");
    EXPECT_EQ(b.playerHP, 900);
    EXPECT_NE(b.enemyUnit->name + std::to_string(b.enemyUnit->hp), firstName + "60");
    EXPECT_EQ(b.enemyHP, b.enemyUnit->hp);
    EXPECT_EQ(b.enemyUnit->rarity, 2);
    EXPECT_EQ(std::make_tuple(b.playerDefend, b.enemyDefend, b.playerDodge, b.enemyDodge, b.playerBuff, b.enemyBuff),
              std::make_tuple(0, 0, 0, 0, 0, 0));
    EXPECT_TRUE(b.playersTurn);
    EXPECT_EQ(g.BattleText("Intro/Title"), "Round 2 / 2: Bo vs. " + b.enemyUnit->name);
}

TEST(BattleRounds, ChaosCupHasFourRounds) {
    BattleGame g;
    g.Start(LineUp(4), 10000);
    g.EnterCup(4);
    for (int r = 1; r <= 4; ++r) {
        SCOPED_TRACE(r);
        ASSERT_TRUE(g.Shown("Intro"));
        EXPECT_EQ(g.BattleText("Intro/Title").rfind("Round " + std::to_string(r) + " / 4: ", 0), 0u);
        EXPECT_EQ(g.Battle().enemyUnit->rarity, 5);
        WinRound(g);
        g.Wait(12.5);
    }
    EXPECT_EQ(g.Message(), "You have successfully cleared the Chaos Cup! Prize: 100000 gold + Gold Box.");
}

TEST(BattleCup, EveryClearedCupPaysItsPrize) {
    struct Case {
        int cup, fee;
        std::string message;
        int gold;
        bool savedAtOnce;
        std::string box;  // what the main menu announces
    } cases[] = {
        // A new day has begun during the cup: the lower cups come home to the
        // daily box, the upper ones to their prize box instead.
        {0, 0, "You have successfully cleared the Beginner Cup! Prize: 10 gold.", 10, true,
         "You received a Daily Box for 2026/03/08!"},
        {1, 0, "You have successfully cleared the Standard Cup! Prize: 100 gold.", 100, true,
         "You received a Daily Box for 2026/03/08!"},
        {2, 0, "You have successfully cleared the Advanced Cup! Prize: 1000 gold + Bronze Box.", 1000, false,
         "You received a Bronze Box for clearing the Advanced Cup!"},
        {3, 500, "You have successfully cleared the Elite Cup! Prize: 10000 gold  + Silver Box.", 10000, false,
         "You received a Silver Box for clearing the Elite Cup!"},
        {4, 10000, "You have successfully cleared the Chaos Cup! Prize: 100000 gold + Gold Box.", 100000, false,
         "You received a Gold Box for clearing the Chaos Cup!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cup);
        BattleGame g;
        g.Start(LineUp(4), c.fee);
        g.EnterCup(c.cup);
        const std::string saveBefore = g.ReadSave();
        size_t lastRound = 0;
        for (int r = 0; r < BattleSystem::kCupRounds[c.cup]; ++r) {
            lastRound = g.Mark();
            WinRound(g);
            if (r + 1 < BattleSystem::kCupRounds[c.cup]) g.Wait(12.5);
        }
        size_t mark = g.Mark();
        g.Wait(12.0);
        EXPECT_EQ(g.Message(), c.message);
        EXPECT_EQ(GameController::data.gold, c.gold);
        ASSERT_EQ(g.services.reports.size(), 1u);
        EXPECT_EQ(g.services.reports[0].first, GooglePlayManager::AchievementId(c.cup));
        EXPECT_EQ(g.services.reports[0].second, 100.0);
        // Every prize is written as it is paid; a box waits in the record
        // under "prizeBox" until it is opened.
        EXPECT_EQ(g.Of("save", mark).size(), 1u);
        const std::string saved = g.ReadSave();
        EXPECT_NE(saved, saveBefore);
        EXPECT_NE(saved.find("\"gold\":" + std::to_string(c.gold) + ","), std::string::npos);
        if (c.savedAtOnce) {
            EXPECT_EQ(saved.find("prizeBox"), std::string::npos) << saved;
        } else {
            EXPECT_EQ(saved.substr(saved.size() - 13), "\"prizeBox\":" + std::to_string(c.cup + 2) + "}");
        }

        g.Run("date 2026/03/08");
        g.Wait(5.6);
        // 12 s of victory, then the prize message for 5 s.
        const double prize = g.TimeOf(c.message, mark);
        const double won = g.TimeOf(g.Battle().enemyUnit->name + " has been defeated. You are victorious!", lastRound);
        EXPECT_NEAR(prize - won, 12.0, 1e-6);
        EXPECT_NEAR(BattleHiddenAt(g, mark) - prize, 5.0, 1e-6);
        EXPECT_TRUE(g.Find("Game/Screens/MainMenu")->ActiveInHierarchy());
        EXPECT_EQ(g.Camera(), 0);
        EXPECT_TRUE(g.Find("Game/Screens/ObtainBox")->ActiveInHierarchy());
        EXPECT_EQ(g.Text("Game/Screens/ObtainBox/Panel/Message"), c.box);
        EXPECT_EQ(g.Text("Game/Screens/Gold/Box/Amount"), std::to_string(c.gold));
    }
}

// Closing the game at the prize popup (or before the box is opened) keeps
// the gold and the box: the next start announces the box again, and opening
// it brings the unit and takes the pending box out of the record.
TEST(BattleCup, ClosingAtThePrizePopupKeepsTheGoldAndTheBox) {
    BattleGame g;
    g.Start(LineUp(4), 10000);
    g.EnterCup(4);
    for (int r = 0; r < BattleSystem::kCupRounds[4]; ++r) {
        WinRound(g);
        if (r + 1 < BattleSystem::kCupRounds[4]) g.Wait(12.5);
    }
    g.Wait(12.0 + 5.6);
    ASSERT_EQ(g.Text("Game/Screens/ObtainBox/Panel/Message"), "You received a Gold Box for clearing the Chaos Cup!");
    const std::string paid = g.ReadSave();
    ASSERT_NE(paid.find("\"gold\":100000,"), std::string::npos) << paid;

    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        g.session->Restart();  // the app closed at the popup, and opened again
        g.Wait(0.3);
        g.Press("Game/Screens/Title/Start");
        g.Wait(1.1);
        EXPECT_TRUE(g.Find("Game/Screens/ObtainBox")->ActiveInHierarchy());
        EXPECT_EQ(g.Text("Game/Screens/ObtainBox/Panel/Message"),
                  "You received a Gold Box for clearing the Chaos Cup!");
        EXPECT_EQ(g.Text("Game/Screens/Gold/Box/Amount"), "100000");
        EXPECT_EQ(g.ReadSave(), paid) << "starting writes nothing";
    }
    auto fiveStars = [] {
        return std::count_if(GameController::data.units.begin(), GameController::data.units.end(),
                             [](const auto& u) { return u->rarity == 5; });
    };
    const size_t units = GameController::data.units.size();
    const auto before = fiveStars();
    g.Press("Game/Screens/ObtainBox/Panel/Okay");
    g.Wait(4.0);
    EXPECT_EQ(GameController::data.units.size(), units + 1);
    EXPECT_EQ(fiveStars(), before + 1) << "a Gold Box brings a 5-star unit";
    const std::string opened = g.ReadSave();
    EXPECT_EQ(opened.find("prizeBox"), std::string::npos) << opened;
    EXPECT_EQ(DataManager::FromSaveText(opened).units.size(), units + 1);
    EXPECT_EQ(DataManager::FromSaveText(opened).gold, 100000);

    // Once opened, a restart announces nothing.
    g.Wait(12);
    g.session->Restart();
    g.Wait(0.3);
    g.Press("Game/Screens/Title/Start");
    g.Wait(1.1);
    EXPECT_FALSE(g.Find("Game/Screens/ObtainBox")->ActiveInHierarchy());
}

TEST(BattleCup, PrizeGoldStopsAtTheLargestAmount) {
    BattleGame g;
    g.Start(LineUp(1), INT_MAX - 3);
    g.EnterCup(0);
    WinRound(g);
    g.Wait(12.0);
    EXPECT_EQ(GameController::data.gold, INT_MAX);
    EXPECT_NE(g.ReadSave().find("\"gold\":2147483647,"), std::string::npos);
}

TEST(BattleCup, TheAchievementIsReportedAtEveryClear) {
    BattleGame g;
    g.Start(LineUp(1));
    for (int i = 1; i <= 2; ++i) {
        g.EnterCup(0);
        WinRound(g);
        g.Wait(12.0 + 5.0 + 1.0);
        ASSERT_EQ(g.services.reports.size(), size_t(i));
        EXPECT_EQ(g.services.reports.back().first, GooglePlayManager::AchievementId(0));
    }
    EXPECT_EQ(GameController::data.gold, 20);
}

// The enemy's sure hit of 500 on a player at 1 HP: the player's unit falls.
void FallOnEnemysTurn(BattleGame& g) {
    g.Run("hp player 1");
    g.Rig("0 0 0");
    g.Play(1);  // Aiko defends; 70% of 500 still fells her
    g.Wait(6.75 + 1.0 + 6.75 + 1.0);
}

TEST(BattleCup, FirstFallOffersTheContinueAndACompletedAdGivesAQuarterBack) {
    BattleGame g;
    g.Start({{"Aiko", 1, 150, kStrike}, {"Bo", 2, 900, kStrike}});
    g.EnterCup(1);
    g.Fight("400 0:500:100:Crush");
    BattleSystem& b = g.Battle();
    FallOnEnemysTurn(g);
    ASSERT_TRUE(g.Shown("Continue"));
    EXPECT_FALSE(g.Shown("Buttons"));
    EXPECT_EQ(b.playerHP, 0);
    EXPECT_EQ(g.BattleText("Hud/PlayerHealth/Text"), "0/150");
    EXPECT_FALSE(b.canWatchAd);

    size_t mark = g.Mark();
    g.Press(std::string(kBattle) + "Continue/Yes");
    EXPECT_EQ(g.ads.placements, (std::vector<std::string>{"rewardedVideo"}));
    EXPECT_TRUE(g.Shown("Continue"));  // up until the video has been watched
    g.Wait(1.0);
    EXPECT_FALSE(g.Shown("Continue"));
    EXPECT_EQ(b.playerHP, 37);
    EXPECT_EQ(g.BattleText("Hud/PlayerHealth/Text"), "37/150");
    EXPECT_TRUE(b.playersTurn);
    EXPECT_TRUE(g.Shown("Buttons/Group1"));
    EXPECT_EQ(g.Message(), "It's Aiko's turn! Select a move.");
    EXPECT_EQ(b.enemyHP, 400);
    EXPECT_EQ(g.Sounds(mark), (std::vector<std::string>{"menuSFX", "buySFX"}));

    // Round 1 won after the continue; a fall in round 2 loses at once.
    g.Run("hp enemy 1");
    g.Rig("0 0 0");
    g.Play(0);
    g.Wait(7.75 + 12.5);
    ASSERT_TRUE(g.Shown("Intro"));
    g.Fight("400 0:500:100:Crush");
    mark = g.Mark();
    FallOnEnemysTurn(g);
    EXPECT_FALSE(g.Shown("Continue"));
    EXPECT_EQ(g.Message(), "Bo has been defeated. Game over!");
    EXPECT_EQ(g.Camera(), 9);
    std::vector<std::string> sounds = g.Sounds(mark);
    EXPECT_EQ(sounds.back(), "defeatSFX");
    const double lost = g.TimeOf("Bo has been defeated. Game over!", mark);
    g.Wait(6.0);
    EXPECT_NEAR(BattleHiddenAt(g, mark) - lost, 6.0, 1e-6);
    EXPECT_TRUE(g.Find("Game/Screens/MainMenu")->ActiveInHierarchy());
    EXPECT_EQ(g.ads.placements.size(), 1u);
}

TEST(BattleCup, SkippedOrFailedAdsLeaveTheOfferAndNoLosesTheCup) {
    BattleGame g;
    g.Start(LineUp(1, 150), 500);
    g.EnterCup(0);
    g.Fight("400 0:500:100:Crush");
    FallOnEnemysTurn(g);
    ASSERT_TRUE(g.Shown("Continue"));
    // No ad client at all: the offer simply stays.
    platform::SetAds(nullptr);
    g.Press(std::string(kBattle) + "Continue/Yes");
    g.Wait(1.0);
    EXPECT_TRUE(g.Shown("Continue"));
    platform::SetAds(&g.ads);
    g.ads.outcomes = {platform::ShowResult::Skipped, platform::ShowResult::Failed};
    for (int i = 0; i < 2; ++i) {
        g.Press(std::string(kBattle) + "Continue/Yes");
        g.Wait(1.0);
        EXPECT_TRUE(g.Shown("Continue"));
        EXPECT_EQ(g.Battle().playerHP, 0);
        EXPECT_FALSE(g.Shown("Buttons"));
    }
    EXPECT_EQ(g.ads.placements.size(), 2u);

    size_t mark = g.Mark();
    g.Press(std::string(kBattle) + "Continue/No");
    const double t0 = g.TimeOf("Aiko has been defeated. Game over!", mark);
    EXPECT_FALSE(g.Shown("Continue"));
    EXPECT_EQ(g.Message(), "Aiko has been defeated. Game over!");
    EXPECT_EQ(g.Sounds(mark), (std::vector<std::string>{"defeatSFX", "menuSFX"}));
    g.Wait(7.0);
    EXPECT_NEAR(BattleHiddenAt(g, mark) - t0, 6.0, 1e-6);
    EXPECT_TRUE(g.Find("Game/Screens/MainMenu")->ActiveInHierarchy());
    EXPECT_EQ(GameController::data.gold, 500);  // nothing paid, nothing returned
    EXPECT_TRUE(g.services.reports.empty());
}

TEST(BattleCup, AVideoThatEndsAfterTheOfferWasDeclinedChangesNothing) {
    BattleGame g;
    g.Start(LineUp(1, 150));
    g.EnterCup(0);
    g.Fight("400 0:500:100:Crush");
    FallOnEnemysTurn(g);
    g.ads.latency = 2.0f;
    g.Press(std::string(kBattle) + "Continue/Yes");
    g.Press(std::string(kBattle) + "Continue/No");
    g.Run("call NoAdsButton");  // a second decline, however it arrives, loses once
    g.Wait(3.0);
    EXPECT_EQ(g.Battle().playerHP, 0);
    EXPECT_FALSE(g.Shown("Buttons"));
    EXPECT_EQ(g.Message(), "Aiko has been defeated. Game over!");
    g.Wait(4.0);
    EXPECT_TRUE(g.Find("Game/Screens/MainMenu")->ActiveInHierarchy());
    EXPECT_FALSE(g.Shown(""));
}

}  // namespace
}  // namespace battle_test
