// The word and animation tables and their pickers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "data/name_generator.h"
#include "data_support.h"

namespace {

// One table's expected shape. The views in words point at the table's own characters, and size,
// first and last are written by hand, so a word added, dropped or moved at either end shows up.
struct TableCase {
    const char* table;
    std::vector<std::string_view> words;
    size_t size;
    std::string_view first, last;
};

// N is deduced from the array, which lets tables of different lengths share one vector of cases.
template <size_t N>
std::vector<std::string_view> Words(const std::array<std::string_view, N>& t) {
    return {t.begin(), t.end()};
}

TEST(NameTables, HoldTheirWordsOnceInTableOrder) {
    using G = NameGenerator;
    const std::vector<TableCase> cases = {
        {"names", Words(G::names), 211, "Alison", "Yuzuki"},
        {"adjectives", Words(G::adjectives), 208, "Abominable", "Cute"},
        {"attackNames", Words(G::attackNames), 70, "Ambush", "Whip"},
        {"healNames", Words(G::healNames), 9, "Mend", "Treat"},
        {"dodgeNames", Words(G::dodgeNames), 7, "Bypass", "Withdraw"},
        {"defendNames", Words(G::defendNames), 5, "Guard", "Defense"},
        {"chargeNames", Words(G::chargeNames), 6, "Buff", "Supplement"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        // Stops here on a wrong count, because front() and back() below need a vector that isn't
        // empty.
        ASSERT_EQ(c.words.size(), c.size);
        EXPECT_EQ(c.words.front(), c.first);
        EXPECT_EQ(c.words.back(), c.last);
        // A set drops repeats: 211 names with one word twice would leave 210.
        EXPECT_EQ(std::set<std::string_view>(c.words.begin(), c.words.end()).size(), c.size) << "a word twice";
        for (auto w : c.words) {
            ASSERT_FALSE(w.empty());
            // The cast matters, as std::isupper is undefined for a negative char.
            EXPECT_TRUE(std::isupper(static_cast<unsigned char>(w[0]))) << w;
            EXPECT_TRUE(std::all_of(w.begin(), w.end(), [](char ch) { return std::isalpha(static_cast<unsigned char>(ch)); })) << w;
        }
    }
    // "Charge" names both attacks and charges.
    auto has = [](const auto& t, std::string_view w) { return std::find(t.begin(), t.end(), w) != t.end(); };
    // Uniqueness is checked within a table only, so a word may be shared between two of them.
    EXPECT_TRUE(has(G::attackNames, "Charge"));
    EXPECT_TRUE(has(G::chargeNames, "Charge"));
}

TEST(NameTables, AnimationSetsAreApartAndLeaveOutStandingStill) {
    const auto& once = NameGenerator::noLoopAnim;
    const auto& loop = NameGenerator::yesLoopAnim;
    EXPECT_EQ(once.front(), 5);
    EXPECT_EQ(once.back(), 452);
    EXPECT_EQ(loop.front(), 2);
    EXPECT_EQ(loop.back(), 407);
    std::set<int> all(once.begin(), once.end());
    EXPECT_EQ(all.size(), once.size());
    // The set already holds the one-shot codes, so insert fails for a code in both tables and also
    // for one repeated in this table.
    for (int code : loop) EXPECT_TRUE(all.insert(code).second) << code << " is in both sets";
    EXPECT_EQ(all.count(1), 0u);
}

class Pickers : public DataTest {};

TEST_F(Pickers, AttackNameWordComesBeforeTheAdjectiveAndUnknownTypesUseAttackWords) {
    struct Case {
        int type, word, adjective;
        std::string name;
    };
    // Word 69 exists only in the attack table: any other table would refuse
    // the draw.
    const std::vector<Case> cases = {
        {0, 69, 178, "SwiftWhip"}, {7, 69, 0, "AbominableWhip"}, {-1, 0, 207, "CuteAmbush"},
        {1, 8, 207, "CuteTreat"},  {2, 3, 0, "AbominableEscape"}, {3, 4, 0, "AbominableDefense"},
        {4, 1, 0, "AbominableCharge"}, {0, 17, 0, "AbominableCharge"},
    };
    for (const auto& c : cases) {
        // Draws are taken word first, though the name puts the adjective first: 69 then 178 gives
        // "Whip", then "Swift", joined as "SwiftWhip".
        random.QueueInt(c.word);
        random.QueueInt(c.adjective);
        EXPECT_EQ(NameGenerator::GenAttackName(c.type), c.name) << "type " << c.type;
        EXPECT_EQ(random.QueuedInts(), 0u);
    }
}

TEST_F(Pickers, EveryEntryTurnsUpAndNothingElse) {
    // Replaces the queued source with a fixed seed, so a run repeats exactly.
    platform::SeededRandom seeded(99);
    platform::Random::SetShared(&seeded);
    std::set<std::string> names;
    std::set<int> loops, once;
    // With 211 names, an even picker returns each about 95 times.
    for (int i = 0; i < 20000; ++i) {
        names.insert(NameGenerator::GenName());
        loops.insert(NameGenerator::GenAnim());
        once.insert(NameGenerator::GenAttackAnim());
    }
    EXPECT_EQ(names, std::set<std::string>(NameGenerator::names.begin(), NameGenerator::names.end()));
    EXPECT_EQ(loops, std::set<int>(NameGenerator::yesLoopAnim.begin(), NameGenerator::yesLoopAnim.end()));
    EXPECT_EQ(once, std::set<int>(NameGenerator::noLoopAnim.begin(), NameGenerator::noLoopAnim.end()));
    // The comparisons above follow whatever the tables hold; these two lines pin the tables
    // themselves.
    EXPECT_EQ(loops.count(106), 0u);
    EXPECT_EQ(once.count(4), 0u);
}

}  // namespace
