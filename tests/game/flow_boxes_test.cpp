// The star draw of every loot box: the exact draws it makes, its odds over
// many openings, the odds the shop screen tells the player, and the
// designers' `chibicup-sim boxes`.
#include <cmath>
#include <deque>
#include <map>
#include <regex>

#include "game/flow_support.h"

using namespace flow_test;

namespace {

// Hands out chosen draws and records every draw asked for.
class RecordingRandom : public platform::RandomSource {
public:
    std::deque<int> next;
    std::vector<int> asked;  // the n of each draw(n)
    // Draws here start at 0, so b - a is the n of draw(n). With the queue empty the test fails,
    // yet a is returned so the code under test can run on.
    int Range(int a, int b) override {
        asked.push_back(b - a);
        EXPECT_EQ(a, 0);
        if (next.empty()) {
            ADD_FAILURE() << "an unexpected draw(" << b - a << ")";
            return a;
        }
        int v = next.front();
        next.pop_front();
        return v;
    }
    float Range(float a, float) override {
        ADD_FAILURE() << "a real draw";
        return a;
    }
};

// One row of expected odds. A star number left out of p has chance 0, and ExpectShares holds the
// game to that.
struct Odds {
    int box;
    int level;
    std::map<int, double> p;  // stars -> chance
};

// The first four rows must stay in the order of shop boxes 0 to 3, since other tests take them as
// kOdds[box]. Each chance is a product of draws: box 1 gets past 1 star on 1 of 3, then takes 3
// stars on 1 of 5, so 1/3 * 1/5 = 1/15. The daily box -1 at level 5 reaches 5 stars by 1/2 * 1/2 *
// 1/3 * 1/3 = 1/36.
const Odds kOdds[] = {
    {0, 1, {{1, 2.0 / 3}, {2, 1.0 / 3}}},
    {1, 1, {{1, 2.0 / 3}, {2, 4.0 / 15}, {3, 1.0 / 15}}},
    {2, 1, {{2, 2.0 / 3}, {3, 4.0 / 15}, {4, 1.0 / 15}}},
    {3, 1, {{3, 2.0 / 3}, {4, 4.0 / 15}, {5, 1.0 / 15}}},
    {4, 1, {{3, 1.0}}},
    {5, 1, {{4, 1.0}}},
    {6, 1, {{5, 1.0}}},
    {-1, 1, {{1, 1.0}}},
    {-1, 2, {{1, 1.0 / 2}, {2, 1.0 / 2}}},
    {-1, 3, {{1, 1.0 / 2}, {2, 1.0 / 4}, {3, 1.0 / 4}}},
    {-1, 4, {{1, 1.0 / 2}, {2, 1.0 / 4}, {3, 1.0 / 6}, {4, 1.0 / 12}}},
    {-1, 5, {{1, 1.0 / 2}, {2, 1.0 / 4}, {3, 1.0 / 6}, {4, 1.0 / 18}, {5, 1.0 / 36}}},
    {7, 1, {{1, 1.0}}},
    {-2, 4, {{1, 1.0}}},
};

// Five standard deviations of a share among n openings: a sound game never
// fails this by chance, a wrong branch (1/15 for 1/18) does.
void ExpectShares(const std::array<int64_t, 6>& counts, int64_t n, const std::map<int, double>& p) {
    for (int s = 1; s <= 5; ++s) {
        double want = p.count(s) ? p.at(s) : 0.0;
        double got = double(counts[size_t(s)]) / double(n);
        // For 1/18 among 200000 openings this is about 0.0026, while 1/15 lies 0.011 away. For a
        // chance of 0 or 1 it is 0, so one stray opening fails; the 1e-12 below leaves room for
        // rounding.
        double tol = 5 * std::sqrt(want * (1 - want) / double(n));
        EXPECT_NEAR(got, want, tol + 1e-12) << s << " stars";
    }
}

}  // namespace

TEST(FlowBoxes, EachBoxMakesItsDrawsInOrder) {
    struct Case {
        int box;
        int level;
        std::vector<int> draws;  // values handed out
        std::vector<int> asked;  // the draw(n) each must be
        int stars;
        // The level rises to the stars drawn but does not fall: box 1 at level 4 drawing 2 stars
        // leaves it at 4.
        int levelAfter;
    };
    // Read {2, 1, {0, 1}, {3, 5}, 3, 3} as box 2 at level 1: draw(3) gives 0 and leads to draw(5),
    // which gives 1, so 3 stars and level 3. A 0 is the lucky value at each step; any other ends
    // the draws.
    const Case cases[] = {
        {0, 1, {0}, {3}, 2, 2},          {0, 1, {2}, {3}, 1, 1},
        {1, 1, {1}, {3}, 1, 1},          {1, 1, {0, 0}, {3, 5}, 3, 3},       {1, 4, {0, 4}, {3, 5}, 2, 4},
        {2, 1, {2}, {3}, 2, 2},          {2, 1, {0, 0}, {3, 5}, 4, 4},       {2, 1, {0, 1}, {3, 5}, 3, 3},
        {3, 1, {1}, {3}, 3, 3},          {3, 1, {0, 0}, {3, 5}, 5, 5},       {3, 2, {0, 3}, {3, 5}, 4, 4},
        {4, 1, {}, {}, 3, 3},            {5, 5, {}, {}, 4, 5},               {6, 1, {}, {}, 5, 5},
        {-1, 1, {}, {}, 1, 1},           {-1, 2, {1}, {2}, 1, 2},            {-1, 2, {0}, {2}, 2, 2},
        {-1, 3, {0, 0}, {2, 2}, 3, 3},   {-1, 3, {0, 1}, {2, 2}, 2, 3},      {-1, 4, {0, 0, 0}, {2, 2, 3}, 4, 4},
        {-1, 4, {0, 0, 2}, {2, 2, 3}, 3, 4}, {-1, 5, {0, 0, 0, 0}, {2, 2, 3, 3}, 5, 5},
        {-1, 5, {0, 0, 0, 1}, {2, 2, 3, 3}, 4, 5}, {-1, 5, {0, 0, 1}, {2, 2, 3}, 3, 5},
        {9, 3, {}, {}, 1, 3},            {-7, 1, {}, {}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "box " << c.box << " level " << c.level);
        RecordingRandom rng;
        rng.next.assign(c.draws.begin(), c.draws.end());
        platform::Random::SetShared(&rng);
        GameController g;
        // data is static and keeps what the case before left in it, so it goes back to defaults
        // before the level is set.
        GameController::data = DataManager();
        GameController::data.rarity = c.level;
        EXPECT_EQ(g.CalcBoxRarity(c.box), c.stars);
        // The shared source is a local of this pass, so it must be taken out before the pass ends.
        platform::Random::SetShared(nullptr);
        EXPECT_EQ(rng.asked, c.asked);
        EXPECT_EQ(GameController::data.rarity, c.levelAfter);
    }
    GameController::data = DataManager();
}

TEST(FlowBoxes, OddsOverManyOpeningsMatchEachBox) {
    const int64_t n = 200000;
    for (const Odds& o : kOdds) {
        SCOPED_TRACE(testing::Message() << "box " << o.box << " level " << o.level);
        // A fixed seed, started afresh for each row, so a result repeats from run to run and does
        // not depend on the rows before it.
        platform::SeededRandom rng(20260307);
        platform::Random::SetShared(&rng);
        GameController g;
        std::array<int64_t, 6> counts{};
        for (int64_t k = 0; k < n; ++k) {
            GameController::data.rarity = o.level;  // the odds at this level, not after a lucky draw
            ++counts[size_t(g.CalcBoxRarity(o.box))];
        }
        platform::Random::SetShared(nullptr);
        ExpectShares(counts, n, o.p);
    }
    GameController::data = DataManager();
}

TEST(FlowBoxes, ShopScreenTellsTheOddsTheBoxesHave) {
    Game g;
    g.Start();
    // Groups: the stars, the two parts of the fraction, the percentage. A star takes several bytes
    // in UTF-8, so it is grouped for the + to repeat the whole character.
    const std::regex line("^((?:★)+)\\s+(\\d+)/(\\d+)\\s+\\((\\d+\\.\\d)%\\)$");
    for (int box = 0; box < 4; ++box) {
        SCOPED_TRACE(box);
        std::string text = g.Text("Game/Screens/Shop/Box" + std::to_string(box) + "/Odds");
        std::map<int, double> told;
        std::stringstream ss(text);
        for (std::string l; std::getline(ss, l);) {
            std::smatch m;
            // Other lines of the text are passed over. So is an odds line in a wrong form, but
            // then the size check below fails.
            if (!std::regex_match(l, m, line)) continue;
            // Bytes of the run over bytes of one star: three stars at 3 bytes each give 9 / 3 = 3.
            int stars = int(m[1].str().size() / std::string("★").size());
            double p = std::stod(m[2]) / std::stod(m[3]);
            EXPECT_NEAR(std::stod(m[4]) / 100, p, 0.0005) << l;  // the percentage rounds the fraction
            told[stars] = p;
        }
        const std::map<int, double>& real = kOdds[box].p;
        // Must come before the loop: told[stars] would insert a 0 for a missing star, and a star
        // told in excess would go unseen.
        ASSERT_EQ(told.size(), real.size()) << text;
        for (auto& [stars, p] : real) EXPECT_NEAR(told[stars], p, 1e-9) << stars;
    }
    // The daily box's odds by level are told once, below the boxes.
    std::string daily = g.Text("Game/Screens/Shop/DailyOdds");
    for (const char* part : {"★ 1/2", "★★ 1/4", "★★★ 1/6", "★★★★ 1/18", "★★★★★ 1/36"})
        EXPECT_NE(daily.find(part), std::string::npos) << part;
}

#ifdef CHIBI_SIM_BINARY
TEST(FlowBoxes, SimCountsOpeningsAndTheLevelReached) {
    using testing_support::RunProgram;
    auto r = RunProgram({CHIBI_SIM_BINARY, "boxes", "--box", "3", "--level", "1", "--count", "30000", "--seed", "9",
                         "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Json j = Json::parse(r.out);
    EXPECT_EQ(j["box"], 3);
    EXPECT_EQ(j["name"], "Elite Box");
    EXPECT_EQ(j["count"], 30000);
    // At 1/15, five stars come about 2000 times in 30000, and one is enough to lift the level to
    // 5.
    EXPECT_EQ(j["levelReached"], 5);
    std::array<int64_t, 6> counts{};
    int64_t total = 0;
    for (int s = 1; s <= 5; ++s) total += counts[size_t(s)] = j["stars"][std::to_string(s)].get<int64_t>();
    EXPECT_EQ(total, 30000);
    ExpectShares(counts, 30000, kOdds[3].p);

    // The same seed gives the same counts; the text form says the same.
    auto again = RunProgram({CHIBI_SIM_BINARY, "boxes", "--json", "--box", "3", "--count", "30000", "--seed", "9"});
    // This run also leaves out --level and moves --json, so equal output shows that the level
    // defaults to 1 and that the order of the options does not matter.
    EXPECT_EQ(again.out, r.out);
    auto text = RunProgram({CHIBI_SIM_BINARY, "boxes", "--box", "3", "--count", "30000", "--seed", "9"});
    ASSERT_EQ(text.exitCode, 0);
    EXPECT_NE(text.out.find(std::to_string(counts[5])), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("box rarity level reached: 5"), std::string::npos) << text.out;

    // A daily box from level 1 can never climb.
    auto daily = RunProgram({CHIBI_SIM_BINARY, "boxes", "--box", "-1", "--count", "500", "--json"});
    ASSERT_EQ(daily.exitCode, 0);
    Json d = Json::parse(daily.out);
    // A daily box at level 1 makes no draw, so all 500 give 1 star whatever the seed; none is
    // passed here.
    EXPECT_EQ(d["stars"]["1"], 500);
    EXPECT_EQ(d["levelReached"], 1);

    // Held at level 4, a daily box keeps the odds of that level and never
    // climbs, though it gives 4 stars now and then.
    auto held = RunProgram({CHIBI_SIM_BINARY, "boxes", "--box", "-1", "--level", "4", "--count", "30000", "--seed",
                            "3", "--hold-level", "--json"});
    ASSERT_EQ(held.exitCode, 0) << held.err;
    Json h = Json::parse(held.out);
    EXPECT_EQ(h["levelReached"], 4);
    EXPECT_EQ(h["holdLevel"], true);
    EXPECT_EQ(h["stars"]["5"], 0);
    std::array<int64_t, 6> heldCounts{};
    for (int s = 1; s <= 5; ++s) heldCounts[size_t(s)] = h["stars"][std::to_string(s)].get<int64_t>();
    ExpectShares(heldCounts, 30000, {{1, 1.0 / 2}, {2, 1.0 / 4}, {3, 1.0 / 6}, {4, 1.0 / 12}});
    // A shop box's JSON says its price.
    EXPECT_EQ(Json::parse(RunProgram({CHIBI_SIM_BINARY, "boxes", "--box", "2", "--count", "100", "--json"}).out)["price"], 500);

    // Each list breaks one rule: an unknown box, a level with no box, a level above 5, a count of
    // 0, a box that is no number. CalcBoxRarity takes box 7 and gives 1 star, but the tool refuses
    // it.
    for (std::vector<std::string> bad : {std::vector<std::string>{"boxes", "--box", "7"},
                                         {"boxes", "--level", "2"},
                                         {"boxes", "--box", "1", "--level", "6"},
                                         {"boxes", "--box", "1", "--count", "0"},
                                         {"boxes", "--box", "x"}}) {
        bad.insert(bad.begin(), CHIBI_SIM_BINARY);
        auto e = RunProgram(bad);
        EXPECT_EQ(e.exitCode, 2) << bad[2] << " " << (bad.size() > 3 ? bad[3] : "");
        EXPECT_NE(e.err.find("usage: chibicup-sim boxes"), std::string::npos);
    }
}
#endif
