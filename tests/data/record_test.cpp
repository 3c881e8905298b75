// The records' descriptions and orderings, the roster operations, Shuffle.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <set>
#include <vector>

#include "data_support.h"
#include "platform/engine.h"

namespace {

using Move = DataManager::Move;
using Unit = DataManager::Unit;

Move MakeMove(int type, int amount, int rate) {
    Move m;
    m.name = "TestMove";
    m.type = type;
    m.amount = amount;
    m.rate = rate;
    m.animation = 106;
    return m;
}

// The roster owns the unit through a unique_ptr, so the returned pointer stays good while the
// vector grows or is sorted, and ends with the unit's removal or the roster.
Unit* AddUnit(DataManager& d, int selected, int rarity, const std::string& name = "Aiko") {
    auto u = std::make_unique<Unit>();
    u->selected = selected;
    u->rarity = rarity;
    u->name = name;
    u->hp = 100;
    u->moves.push_back(MakeMove(0, 40, 80));
    d.units.push_back(std::move(u));
    return d.units.back().get();
}

TEST(Tooltip, DescribesEachType) {
    struct Case {
        int type, amount, rate;
        const char* text;
    };
    // Rate is read differently by type: a defend move with rate 40 lets 40% through, hence "by
    // 60%", while a heal shows its amount and no rate. Types 5 and -2 fall back to the attack
    // text.
    const std::vector<Case> cases = {
        {0, 30, 85, "Deal 30 damage to the enemy. 85% hit rate."},
        {1, 60, 75, "Recover 60 HP."},
        {2, 0, 48, "Dodge the next enemy attack. 48% chance."},
        {3, 0, 40, "Reduce the damage you take from the next enemy attack by 60%."},
        {4, 0, 155, "Buff the power of your next attack by 155%."},
        {5, 1234, 100, "Deal 1234 damage to the enemy. 100% hit rate."},
        {-2, 7, 50, "Deal 7 damage to the enemy. 50% hit rate."},
    };
    for (const auto& c : cases) EXPECT_EQ(MakeMove(c.type, c.amount, c.rate).Tooltip(), c.text) << c.type;
}

// Moves compare by type alone, so amounts 9 and 1 tie. Plain subtraction of types would overflow
// for INT32_MIN against INT32_MAX.
TEST(Ordering, MovesByTypeAndUnitsByLineUpThenRarity) {
    EXPECT_LT(Move::CompareTo(MakeMove(0, 1, 1), MakeMove(1, 1, 1)), 0);
    EXPECT_GT(Move::CompareTo(MakeMove(4, 1, 1), MakeMove(3, 1, 1)), 0);
    EXPECT_EQ(Move::CompareTo(MakeMove(2, 9, 9), MakeMove(2, 1, 1)), 0);
    // Odd values far apart still compare the right way round.
    EXPECT_LT(Move::CompareTo(MakeMove(INT32_MIN, 1, 1), MakeMove(INT32_MAX, 1, 1)), 0);

    struct Case {
        int selA, rarA, selB, rarB, sign;  // sign of CompareTo(a, b)
    };
    // Rarity decides only between units outside the line-up, higher first. Two units in slot 2 tie
    // even with rarities 1 and 5.
    const std::vector<Case> cases = {
        {4, 1, 0, 5, -1},  // slot 4 before any unit outside the line-up
        {1, 1, 2, 5, -1}, {3, 2, 2, 2, 1}, {0, 5, 0, 4, -1}, {0, 1, 0, 3, 1},
        {0, 3, 0, 3, 0},   {2, 1, 2, 5, 0},
    };
    DataManager d;
    for (const auto& c : cases) {
        Unit* a = AddUnit(d, c.selA, c.rarA);
        Unit* b = AddUnit(d, c.selB, c.rarB);
        int r = Unit::CompareTo(*a, *b);
        // Reduces the result to -1, 0 or 1, since only its sign matters: -3 gives 0 - 1 = -1.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.selA << "/" << c.rarA << " vs " << c.selB << "/" << c.rarB;
    }
}

class Roster : public DataTest {};

TEST_F(Roster, SortListsLineUpInSlotOrderThenStarsDownAndKeepsUnitsInPlace) {
    DataManager d;
    std::vector<std::pair<int, int>> mix = {{0, 3}, {3, 1}, {0, 5}, {0, 1}, {1, 2}, {0, 3}, {4, 5}, {2, 1}, {0, 4}};
    // Holds addresses, to show afterwards that sorting neither copied nor replaced a unit.
    std::set<Unit*> before;
    for (auto [sel, rar] : mix) before.insert(AddUnit(d, sel, rar));
    d.SortUnits();
    std::vector<std::pair<int, int>> got;
    std::set<Unit*> after;
    for (auto& u : d.units) {
        got.push_back({u->selected, u->rarity});
        after.insert(u.get());
    }
    // Slots 1 to 4 come first whatever their rarity, then slot 0 from five stars down. The two {0,
    // 3} units tie, so their order between themselves is not checked.
    const std::vector<std::pair<int, int>> want = {{1, 2}, {2, 1}, {3, 1}, {4, 5}, {0, 5},
                                                   {0, 4}, {0, 3}, {0, 3}, {0, 1}};
    EXPECT_EQ(got, want);
    EXPECT_EQ(after, before) << "sorting must move the references, not the units";
}

TEST_F(Roster, SelectedUnitsPlaceEachSlotAndRefuseSlotsAboveFour) {
    DataManager d;
    Unit* one = AddUnit(d, 1, 2);
    AddUnit(d, 0, 5);
    AddUnit(d, -1, 3);  // below 0: passed over
    Unit* firstTwo = AddUnit(d, 2, 4);
    Unit* laterTwo = AddUnit(d, 2, 1);
    Unit* four = AddUnit(d, 4, 3);
    DataManager::SelectedUnits slots = d.GetSelectedUnits();
    EXPECT_EQ(slots[0], one);
    // Slot n sits at index n - 1, so both slot 2 units aim at index 1 and the one added last
    // stays.
    EXPECT_EQ(slots[1], laterTwo) << "a later unit with the same slot wins";
    EXPECT_NE(slots[1], firstTwo);
    EXPECT_EQ(slots[2], nullptr);
    EXPECT_EQ(slots[3], four);
    // Changing a slot through the array changes the roster's unit.
    slots[0]->selected = 3;
    // The array is a snapshot of pointers, so a changed slot shows up only after asking again:
    // index 2 was null before.
    EXPECT_EQ(d.GetSelectedUnits()[2], one);

    // Comes last because slot 5 makes every further call on this roster throw.
    AddUnit(d, 5, 1);
    EXPECT_THROW(d.GetSelectedUnits(), std::out_of_range);
    EXPECT_EQ(DataManager().GetSelectedUnits(), DataManager::SelectedUnits{});
}

TEST_F(Roster, AddNewUnitPutsAFiveStarFirstAndSavesAtOnce) {
    DataManager d;
    AddUnit(d, 0, 3, "Mai");
    AddUnit(d, 0, 4, "Rin");
    Unit* added = d.AddNewUnit(5);
    ASSERT_EQ(d.units.size(), 3u);
    EXPECT_EQ(d.units.front().get(), added);
    EXPECT_EQ(added->rarity, 5);
    // No Save call is made here: the file equals the sorted roster's text, so AddNewUnit writes
    // after it has put the unit in its place.
    EXPECT_EQ(ReadSave(), d.ToSaveText());
    DataManager back = DataManager::Load();
    ASSERT_EQ(back.units.size(), 3u);
    EXPECT_EQ(back.units[0]->name, added->name);
    EXPECT_EQ(back.units[0]->moves.size(), 6u);

    // A line-up unit stays ahead of it.
    AddUnit(d, 1, 1, "Zoe");
    // AddUnit only appends, so Zoe has to be sorted to the front first.
    d.SortUnits();
    Unit* second = d.AddNewUnit(5);
    EXPECT_EQ(d.units[0]->name, "Zoe");
    // Two five-star units outside the line-up compare equal, so either may come first.
    EXPECT_TRUE(d.units[1].get() == second || d.units[2].get() == second);
}

TEST_F(Roster, AddNewUnitKeepsAnOddRarityOutOfTheRoster) {
    // Such a unit would make the save unreadable; the nearest rarity is made.
    DataManager d;
    EXPECT_EQ(d.AddNewUnit(0)->rarity, 1);
    EXPECT_EQ(d.AddNewUnit(9)->rarity, 5);
    // The reader refuses a unit whose rarity is outside 1 to 5, so this load would throw had 0 or
    // 9 been stored.
    EXPECT_NO_THROW(DataManager::FromSaveText(ReadSave()));
}

TEST_F(Roster, RemoveUnitTakesOnlyThatUnit) {
    DataManager d;
    Unit* a = AddUnit(d, 0, 1, "Ami");
    Unit* b = AddUnit(d, 0, 2, "Bella");
    Unit stranger;
    // Units are matched by address, so one that was never in the roster removes nothing.
    EXPECT_FALSE(d.RemoveUnit(&stranger));
    EXPECT_TRUE(d.RemoveUnit(a));
    ASSERT_EQ(d.units.size(), 1u);
    EXPECT_EQ(d.units[0].get(), b);
    // The unit left with its owner, so this second call may compare the address but must not read
    // through it.
    EXPECT_FALSE(d.RemoveUnit(a));
}

TEST_F(Roster, DateTodayIsTheLocalDate) {
    EXPECT_EQ(DataManager::DateToday(), "2019/03/07");
    // The first date shows the zero padding of month and day, this one that the clock is asked
    // anew on each call.
    platform::Clock::SetDate(2026, 12, 31);
    EXPECT_EQ(DataManager::DateToday(), "2026/12/31");
}

TEST_F(Roster, ShuffleIsAPermutationFromItsOwnGeneratorSeededByTheTick) {
    std::vector<int> empty;
    DataManager::Shuffle(empty);
    EXPECT_TRUE(empty.empty());
    std::vector<int> one = {7};
    DataManager::Shuffle(one);
    EXPECT_EQ(one, std::vector<int>{7});

    // The shared source is not touched: queued draws stay queued.
    random.QueueInt(0);
    std::vector<int> a(20), b(20);
    std::iota(a.begin(), a.end(), 0);
    std::iota(b.begin(), b.end(), 100);
    // Both shuffles run with the clock standing still, so they start from the same seed.
    DataManager::Shuffle(a);
    DataManager::Shuffle(b);
    EXPECT_EQ(random.QueuedInts(), 1u);
    std::vector<int> sorted = a;
    std::sort(sorted.begin(), sorted.end());
    // Sorted back to 0 to 19, no element was lost or doubled.
    for (int i = 0; i < 20; ++i) ASSERT_EQ(sorted[i], i);
    // Within one tick, equally long arrays get the same swaps.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(b[i], a[i] + 100);
    EXPECT_NE(a, sorted) << "20 elements stayed in order";
}

TEST(ShuffleLaw, EveryOrderOfFourIsAboutEquallyLikely) {
    platform::Engine engine(5);
    platform::Clock::UseSetTime(platform::CivilTime{});
    std::map<std::vector<int>, int> seen;
    const int n = 24000;
    for (int i = 0; i < n; ++i) {
        // Moves the clock on by a millisecond so each round gets a new seed; within one tick every
        // round would give the same order.
        engine.Step(platform::SecondsToFlicks(0.001));
        std::vector<int> v = {1, 2, 3, 4};
        DataManager::Shuffle(v);
        seen[v]++;
    }
    // The clock is shared by the whole process and this test has no fixture, so it puts real time
    // back itself.
    platform::Clock::UseRealTime();
    // Needed beside the loop below, which visits only orders that turned up and would miss an
    // absent one. Four elements have 4! = 24 orders.
    EXPECT_EQ(seen.size(), 24u);
    // Each order is expected 24000 / 24 = 1000 times. The spread of a fair count is about 31, so
    // 150 leaves nearly five times that.
    for (auto& [order, count] : seen) EXPECT_NEAR(count, n / 24, 150);
}

}  // namespace
