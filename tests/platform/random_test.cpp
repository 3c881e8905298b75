// The shared random source and its scripted stand-in.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "platform/random.h"

using namespace platform;

TEST(Random, IntRangeExcludesTheUpperBoundAndCoversTheRest) {
    SeededRandom r(7);
    std::map<int, int> seen;
    for (int i = 0; i < 20000; ++i) seen[r.Range(-2, 3)]++;
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen.begin()->first, -2);
    EXPECT_EQ(seen.rbegin()->first, 2);
    // 20000 draws over five values average 4000 each with a standard deviation near 57, so 300
    // leaves ample room.
    for (auto& [v, n] : seen) EXPECT_NEAR(n, 4000, 300) << v;
    EXPECT_EQ(r.Range(4, 4), 4);  // empty range: the lower bound
}

TEST(Random, FloatRangeCanReachBothEnds) {
    SeededRandom r(3);
    // With a range of 2^24 + 1 steps, both ends turn up in a few million draws.
    bool low = false, high = false;
    for (int i = 0; i < 60'000'000 && !(low && high); ++i) {
        float v = r.Range(0.0f, 1.0f);
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
        low |= v == 0.0f;
        high |= v == 1.0f;
    }
    EXPECT_TRUE(low);
    EXPECT_TRUE(high);
}

TEST(Random, SameSeedSameStream) {
    SeededRandom a(42), b(42), c(43);
    bool differs = false;
    for (int i = 0; i < 100; ++i) {
        int x = a.Range(0, 1000);
        EXPECT_EQ(x, b.Range(0, 1000));
        differs |= x != c.Range(0, 1000);
    }
    EXPECT_TRUE(differs);
}

TEST(Random, ScriptedDrawsComeFirstThenTheSeededStream) {
    ScriptedRandom s(5);
    SeededRandom plain(5);
    s.QueueInt(3);
    s.QueueInt(0);
    s.QueueReal(0.75f);
    EXPECT_EQ(s.Range(0, 10), 3);
    // Queued last but drawn second: reals and integers wait in separate queues.
    EXPECT_FLOAT_EQ(s.Range(0.0f, 1.0f), 0.75f);
    EXPECT_EQ(s.Range(0, 1), 0);
    // Scripted draws must not advance the seeded stream, or this first unscripted draw would
    // differ from the first of plain.
    EXPECT_EQ(s.Range(0, 1000), plain.Range(0, 1000));
    // A rig that cannot happen is refused loudly.
    s.QueueInt(10);
    EXPECT_THROW(s.Range(0, 10), std::out_of_range);
    s.QueueReal(2.0f);
    EXPECT_THROW(s.Range(0.0f, 1.0f), std::out_of_range);
}

TEST(Random, SharedSourceCanBeSwappedForTests) {
    ScriptedRandom mine(1);
    mine.QueueInt(4);
    Random::SetShared(&mine);
    EXPECT_EQ(Random::Range(0, 5), 4);
    EXPECT_EQ(Random::Scripted(), &mine);
    // The shared pointer must let go of mine before it leaves scope, or later draws would reach a
    // dead object.
    Random::SetShared(nullptr);
}
