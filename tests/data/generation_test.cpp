// Unit and move generation: the draws, their order, and the arithmetic.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "data/name_generator.h"
#include "data_support.h"
#include "platform/engine.h"

namespace {

using Move = DataManager::Move;
using Unit = DataManager::Unit;

// A random source that answers only what a test gives it (the low end of the
// range otherwise) and writes down every range it is asked for, so a test
// sees exactly which draws were made, in which order.
class DrawLog : public platform::RandomSource {
public:
    // One request for a random number. The bounds are held as doubles so that integer and real
    // draws fit in a single ordered list, and `real` tells which overload was called.
    struct Draw {
        bool real;
        double a, b;
        bool operator==(const Draw&) const = default;
    };
    std::vector<Draw> draws;
    std::deque<int> ints;
    std::deque<float> reals;

    // The upper bound is exclusive, as for an index into a list of b entries. Once the scripted
    // integers run out the answer is a, so a test need only script the draws it cares about.
    int Range(int a, int b) override {
        draws.push_back({false, double(a), double(b)});
        int v = a;
        if (!ints.empty()) v = ints.front(), ints.pop_front();
        EXPECT_TRUE(v >= a && v < b) << v << " outside " << a << ".." << b - 1;
        return v;
    }
    // Reals have their own queue, so a strength draw never uses up a scripted integer. The
    // scripted value is passed on without a range check.
    float Range(float a, float b) override {
        draws.push_back({true, a, b});
        float v = a;
        if (!reals.empty()) v = reals.front(), reals.pop_front();
        return v;
    }
};

DrawLog::Draw Int(int a, int b) { return {false, double(a), double(b)}; }
DrawLog::Draw Real() { return {true, 1.0, 2.0}; }

// Type 0 and unknown types both land in the default, which is what the table's row with type 9
// relies on.
size_t WordCount(int type) {
    switch (type) {
        case 1: return NameGenerator::healNames.size();
        case 2: return NameGenerator::dodgeNames.size();
        case 3: return NameGenerator::defendNames.size();
        case 4: return NameGenerator::chargeNames.size();
        default: return NameGenerator::attackNames.size();
    }
}

// The draws of one move of type t: word, adjective, strength, animation.
void ExpectMoveDraws(std::vector<DrawLog::Draw>& expected, int t) {
    // Only the word's range depends on the type; the other three draws look the same for every
    // move. The bounds are exclusive, so 207 is the last adjective index and 32 the last animation
    // index.
    expected.push_back(Int(0, int(WordCount(t))));
    expected.push_back(Int(0, 208));
    expected.push_back(Real());
    expected.push_back(Int(0, 33));
}

// Shuffle follows the clock's tick count, which stands still in the fixture's tests. Shuffling the
// same starting order here therefore gives the order a Unit made in the same test is expected to
// use. The shuffle must not draw from the shared source, or the log would hold entries the tests
// do not expect.
std::array<int, 4> ShuffledTypesAtThisTick() {
    std::array<int, 4> t = {1, 2, 3, 4};
    DataManager::Shuffle(t);
    return t;
}

class Generation : public DataTest {
protected:
    void SetUp() override {
        DataTest::SetUp();
        // This has to follow the base SetUp, which installs its own scripted source and would
        // otherwise replace the log.
        platform::Random::SetShared(&log);
    }
    DrawLog log;
};

// One row: rarity r, type t and strength draw f, then the three scripted indexes and the expected
// move. An amount or rate without a value is not checked.
struct MoveCase {
    int r, t;
    float f;
    int wordIndex, adjectiveIndex, animIndex;
    std::string name;
    std::optional<int> amount, rate;
    int animation;
};

TEST_F(Generation, MoveDrawsNameStrengthAndAnimationInOrder) {
    const float nearest13 = 1.3f;  // the single-precision value nearest 1.3
    const std::vector<MoveCase> cases = {
        // 3-star attack: strong or reliable from the one draw.
        {3, 0, 1.0f, 69, 0, 0, "AbominableWhip", 75, 100, 5},
        {3, 0, 1.5f, 0, 207, 32, "CuteAmbush", 112, 75, 452},
        {3, 0, 2.0f, 37, 178, 16, "SwiftHit", 150, 50, 106},
        {3, 2, 1.0f, 6, 0, 0, "AbominableWithdraw", 75, 75, 5},
        {3, 3, 1.5f, 4, 0, 0, "AbominableDefense", 112, 50, 5},
        {3, 2, 2.0f, 1, 0, 0, "AbominableDodge", 150, 25, 5},
        {3, 4, 1.0f, 5, 0, 0, "AbominableSupplement", 75, 200, 5},
        {3, 4, 1.5f, 1, 0, 0, "AbominableCharge", 112, 125, 5},
        {3, 4, 2.0f, 0, 0, 0, "AbominableBuff", 150, 50, 5},
        {3, 1, 1.0f, 8, 0, 0, "AbominableTreat", 75, 100, 5},
        // Top of the range for a 5-star attack; a 4-star charge at the bottom.
        {5, 0, 2.0f, 0, 0, 0, "AbominableAmbush", 350, 50, 5},
        {4, 4, 1.0f, 0, 0, 0, "AbominableBuff", 125, 200, 5},
        // Single precision: 1.3f * 40 rounds to 52 (a double product gives 51.99...).
        {2, 0, nearest13, 0, 0, 0, "AbominableAmbush", 52, std::nullopt, 5},
        {1, 0, 1.0f, 0, 0, 0, "AbominableAmbush", 20, 100, 5},
        // Rarities outside 1..5 have base 1.
        {0, 0, 1.0f, 0, 0, 0, "AbominableAmbush", 1, 100, 5},
        {0, 0, 1.99f, 0, 0, 0, "AbominableAmbush", 1, std::nullopt, 5},
        {0, 0, 2.0f, 0, 0, 0, "AbominableAmbush", 2, 50, 5},
        {6, 2, 2.0f, 0, 0, 0, "AbominableBypass", 2, 25, 5},
        // An unknown type takes attack words and the attack's rate.
        {3, 9, 1.0f, 69, 0, 0, "AbominableWhip", 75, 100, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("r=" + std::to_string(c.r) + " t=" + std::to_string(c.t) + " f=" + std::to_string(c.f));
        // Clears the recorded draws and both queues, so nothing left from one row reaches the
        // next.
        log = {};
        // The strength draw falls between the adjective and the animation but comes from the other
        // queue, so these three integers sit side by side.
        log.ints = {c.wordIndex, c.adjectiveIndex, c.animIndex};
        log.reals = {c.f};
        Move m(c.r, c.t);
        std::vector<DrawLog::Draw> expected;
        ExpectMoveDraws(expected, c.t);
        EXPECT_EQ(log.draws, expected);
        EXPECT_EQ(m.name, c.name);
        EXPECT_EQ(m.type, c.t);
        if (c.amount) {
            EXPECT_EQ(m.amount, *c.amount);
        }
        if (c.rate) {
            EXPECT_EQ(m.rate, *c.rate);
        }
        EXPECT_EQ(m.animation, c.animation);
    }
}

// Comparing the whole log means an extra, missing or swapped draw fails, even when the resulting
// unit would look right. Rarities 0, 6 and -1 cover the values outside the table.
TEST_F(Generation, UnitDrawsEveryFieldInOrderAndOnlyThose) {
    for (int r : {0, 1, 2, 3, 4, 5, 6, -1}) {
        SCOPED_TRACE("r=" + std::to_string(r));
        log = {};
        const std::array<int, 4> t = ShuffledTypesAtThisTick();
        Unit u(r);
        // Name, model, animation and face, drawn in that order for every rarity.
        std::vector<DrawLog::Draw> expected = {Int(0, 211), Int(0, 55), Int(0, 16), Int(0, 7)};
        const std::map<int, std::pair<int, int>> hpBounds = {{1, {50, 151}},  {2, {100, 301}}, {3, {250, 501}},
                                                             {4, {500, 751}}, {5, {750, 1000}}};
        // A rarity outside 1..5 makes no hp draw at all; its hp is the fixed 1 checked below.
        if (hpBounds.count(r)) expected.push_back(Int(hpBounds.at(r).first, hpBounds.at(r).second));
        // Lower rarities drop entries from the front of the list: rarity 5 uses all four shuffled
        // types, rarity 3 only t[2] and t[3], rarity 2 only t[3]. The zeros are attacks. Rarity 1
        // and unknown rarities make a single attack.
        const std::map<int, std::vector<int>> creation = {
            {5, {t[0], t[1], t[2], 0, t[3], 0}}, {4, {t[1], t[2], 0, t[3], 0}}, {3, {t[2], 0, t[3], 0}}, {2, {t[3], 0}}};
        const std::vector<int> order = creation.count(r) ? creation.at(r) : std::vector<int>{0};
        for (int type : order) ExpectMoveDraws(expected, type);
        EXPECT_EQ(log.draws, expected);
        EXPECT_EQ(u.selected, 0);
        EXPECT_EQ(u.rarity, r);
        if (!hpBounds.count(r)) {
            EXPECT_EQ(u.hp, 1);
            ASSERT_EQ(u.moves.size(), 1u);
            EXPECT_EQ(u.moves[0].type, 0);
            // Base 1 times the log's default strength of 1.0.
            EXPECT_EQ(u.moves[0].amount, 1);
        }
    }
}

TEST_F(Generation, UnitFieldsComeFromTheirDraws) {
    // The last index of each list, then the highest hp of rarity 1, then the move's word,
    // adjective and animation. With strength 2.0 the move gets 2.0 * 20 = 40 as its amount and the
    // lowest attack rate, 50.
    log.ints = {210, 54, 15, 6, 150, /* move */ 69, 207, 32};
    log.reals = {2.0f};
    Unit u(1);
    EXPECT_EQ(u.name, "Yuzuki");
    EXPECT_EQ(u.model, 54);
    EXPECT_EQ(u.animation, 407);
    EXPECT_EQ(u.face, 6);
    EXPECT_EQ(u.hp, 150);
    ASSERT_EQ(u.moves.size(), 1u);
    EXPECT_EQ(u.moves[0].name, "CuteWhip");
    EXPECT_EQ(u.moves[0].amount, 40);
    EXPECT_EQ(u.moves[0].rate, 50);
    EXPECT_EQ(u.moves[0].animation, 452);
}

// Each created move gets the draws of its place in the creation order; the
// strength draw shows which place a move had once the moves are sorted.
TEST_F(Generation, MovesAreMadeInCreationOrderThenSortedByType) {
    // f exact in single precision: amounts at base 175 are 175, 218, 262,
    // 306, 350, 196 for creation places 0..5.
    const std::vector<float> f = {1.0f, 1.25f, 1.5f, 1.75f, 2.0f, 1.125f};
    struct Case {
        int r;
        std::vector<int> places;  // index into T1..T4, or -1 for an attack
    };
    const std::vector<Case> cases = {
        {5, {0, 1, 2, -1, 3, -1}}, {4, {1, 2, -1, 3, -1}}, {3, {2, -1, 3, -1}}, {2, {3, -1}}, {1, {-1}}};
    const std::map<int, int> base = {{1, 20}, {2, 40}, {3, 75}, {4, 125}, {5, 175}};
    for (const auto& c : cases) {
        SCOPED_TRACE("r=" + std::to_string(c.r));
        log = {};
        // All six strengths are queued for every rarity; a unit with fewer moves leaves the rest
        // unused.
        log.reals.assign(f.begin(), f.end());
        const std::array<int, 4> t = ShuffledTypesAtThisTick();
        Unit u(c.r);
        ASSERT_EQ(u.moves.size(), c.places.size());
        std::multiset<int> attackAmounts, expectedAttackAmounts;
        for (size_t place = 0; place < c.places.size(); ++place) {
            // The same single-precision product and cut as the move's own: at rarity 3, place 1
            // gives 1.25 * 75 = 93.75, so 93.
            const int amount = static_cast<int>(f[place] * static_cast<float>(base.at(c.r)));
            // Attacks share type 0, so after sorting a type no longer tells which attack was made
            // where. Their amounts are compared as a multiset instead.
            if (c.places[place] < 0) {
                expectedAttackAmounts.insert(amount);
                continue;
            }
            // A non-attack type occurs at most once per unit, so its type finds the move and the
            // amount reveals its place. For rarity 2 the move of type t[3] is made first and has
            // amount 40, and the attack made second has 50.
            const int type = t[static_cast<size_t>(c.places[place])];
            auto it = std::find_if(u.moves.begin(), u.moves.end(), [&](const Move& m) { return m.type == type; });
            ASSERT_NE(it, u.moves.end()) << "no move of type " << type;
            EXPECT_EQ(it->amount, amount) << "type " << type << " was not made at place " << place;
        }
        for (const auto& m : u.moves)
            if (m.type == 0) attackAmounts.insert(m.amount);
        EXPECT_EQ(attackAmounts, expectedAttackAmounts);
        // Equal neighbours pass, which the two attacks of the higher rarities need.
        EXPECT_TRUE(std::is_sorted(u.moves.begin(), u.moves.end(),
                                   [](const Move& a, const Move& b) { return a.type < b.type; }));
    }
}

TEST_F(Generation, HpBoundsAreTheRarityTable) {
    struct Case {
        int r, lo, hi;  // inclusive
    };
    // The highest hp of rarity 5 is 999, not 1000, because its draw ends before 1000.
    for (const Case& c : std::vector<Case>{{1, 50, 150}, {2, 100, 300}, {3, 250, 500}, {4, 500, 750}, {5, 750, 999}}) {
        for (int hp : {c.lo, c.hi}) {
            log = {};
            // Four zeros answer the name, model, animation and face draws so that the fifth
            // integer is the hp. The moves that follow get the low ends of their ranges.
            log.ints = {0, 0, 0, 0, hp};
            EXPECT_EQ(Unit(c.r).hp, hp) << "r=" << c.r;
            ASSERT_GE(log.draws.size(), 5u);
            // Index 4 is the hp draw; its exclusive upper bound is one above the highest hp.
            EXPECT_EQ(log.draws[4], Int(c.lo, c.hi + 1)) << "r=" << c.r;
        }
    }
}

// Many units from a seeded source, a millisecond apart as in play: every
// value in its range, the move mix right, the non-attack types fair.
TEST(GenerationLaws, ManyUnitsKeepEveryRangeAndMix) {
    platform::Engine engine(2024);
    platform::Clock::UseSetTime(platform::CivilTime{});
    const std::set<int> loops(NameGenerator::yesLoopAnim.begin(), NameGenerator::yesLoopAnim.end());
    const std::set<int> oneShots(NameGenerator::noLoopAnim.begin(), NameGenerator::noLoopAnim.end());
    const std::set<std::string_view> names(NameGenerator::names.begin(), NameGenerator::names.end());
    // What a unit of rarity r must have: its number of moves, how many of them are attacks, its
    // inclusive hp range and the base of its amounts.
    struct Law {
        int r, moves, attacks, hpLo, hpHi, base;
    };
    const std::vector<Law> laws = {{1, 1, 1, 50, 150, 20},  {2, 2, 1, 100, 300, 40}, {3, 4, 2, 250, 500, 75},
                                   {4, 5, 2, 500, 750, 125}, {5, 6, 2, 750, 999, 175}};
    const int n = 4000;
    for (const Law& law : laws) {
        SCOPED_TRACE("r=" + std::to_string(law.r));
        int hpMin = 1 << 30, hpMax = -1;
        std::map<int, int> typeCount;
        for (int i = 0; i < n; ++i) {
            // Moves the clock on before each unit. Shuffle depends on the ticks, so with a clock
            // that stood still the non-attack types would come out in the same order each time and
            // the fairness check below would mean nothing.
            engine.Step(platform::SecondsToFlicks(0.001));
            Unit u(law.r);
            ASSERT_EQ(u.moves.size(), size_t(law.moves));
            ASSERT_TRUE(names.count(u.name)) << u.name;
            ASSERT_TRUE(loops.count(u.animation)) << u.animation;
            ASSERT_TRUE(u.model >= 0 && u.model <= 54 && u.face >= 0 && u.face <= 6);
            ASSERT_TRUE(u.hp >= law.hpLo && u.hp <= law.hpHi) << u.hp;
            hpMin = std::min(hpMin, u.hp);
            hpMax = std::max(hpMax, u.hp);
            std::set<int> others;
            for (size_t k = 0; k < u.moves.size(); ++k) {
                const Move& m = u.moves[k];
                // Equality in both directions: the first law.attacks moves are attacks and no
                // later one is, which checks their number and their position together.
                ASSERT_EQ(m.type == 0, k < size_t(law.attacks)) << "attacks first";
                if (k > 0) {
                    ASSERT_LE(u.moves[k - 1].type, m.type);
                }
                if (m.type != 0) {
                    // insert reports false for a type already seen, so a unit may not hold the
                    // same non-attack type twice.
                    ASSERT_TRUE(others.insert(m.type).second) << "two moves of type " << m.type;
                }
                typeCount[m.type]++;
                // Strength runs from 1 to 2, so an amount lies between the base and twice the
                // base, such as 75 to 150 at rarity 3.
                ASSERT_TRUE(m.amount >= law.base && m.amount <= 2 * law.base) << m.amount;
                const auto [lo, hi] = m.type == 2 || m.type == 3 ? std::pair{25, 75}
                                      : m.type == 4              ? std::pair{50, 200}
                                                                 : std::pair{50, 100};
                ASSERT_TRUE(m.rate >= lo && m.rate <= hi) << m.rate;
                ASSERT_TRUE(oneShots.count(m.animation)) << m.animation;
            }
            // Every generated unit is one the save file takes back.
            const std::string text = R"({"gold":0,"rarity":5,"date":"NEW","units":[)" + DataManager::UnitToText(u) + "]}";
            // Writing the unit, reading it back and writing it again must give the same text, so a
            // name or number that the save format changed or dropped would show here.
            ASSERT_EQ(DataManager::FromSaveText(text).ToSaveText(), text);
        }
        // The ends of the hp range turn up (a miss has odds below 1e-10).
        EXPECT_LE(hpMin, law.hpLo + (law.hpHi - law.hpLo) / 50);
        // The slack is a fiftieth of the range in whole numbers: for rarity 5, 249 / 50 = 4, so
        // some unit must reach 995 or more and some other 754 or less.
        EXPECT_GE(hpMax, law.hpHi - (law.hpHi - law.hpLo) / 50);
        // The non-attack types of a 2- to 4-star unit are drawn fairly.
        const int nonAttack = law.moves - law.attacks;
        // Rarity 1 has no non-attack move, and rarity 5 has all four types in every unit, so
        // neither leaves a choice to test.
        if (nonAttack > 0 && nonAttack < 4) {
            for (int type = 1; type <= 4; ++type) {
                // At rarity 3 each type is expected 4000 * 2 / 4 = 2000 times, give or take 200. A
                // type that never came up reads as 0 from the map and fails.
                EXPECT_NEAR(typeCount[type], n * nonAttack / 4.0, n * 0.05) << "type " << type;
            }
        }
    }
}

}  // namespace
