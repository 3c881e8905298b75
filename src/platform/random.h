// The shared random source behind every draw of the game (but Shuffle's).
//   Random::Range(a, b)       int: a .. b-1 (upper bound excluded); a when b <= a
//   Random::Range(a, b)       float: a .. b, both ends possible
// The engine's source is a ScriptedRandom: draws queued by tests or by the
// `rig` command come first, in order; then the seeded generator takes over.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>

namespace platform {

class ScriptedRandom;

class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual int Range(int a, int b) = 0;
    virtual float Range(float a, float b) = 0;
    // This source as a scripted one, or null (no dynamic_cast: the page has no RTTI).
    virtual ScriptedRandom* AsScripted() { return nullptr; }
};

// Deterministic on every platform (own mapping, not <random> distributions).
class SeededRandom : public RandomSource {
public:
    explicit SeededRandom(uint64_t seed = 1) { Seed(seed); }
    void Seed(uint64_t seed);
    uint32_t Next();              // 32 random bits
    uint32_t Below(uint32_t n);   // 0 .. n-1, unbiased; n > 0
    int Range(int a, int b) override;
    float Range(float a, float b) override;

private:
    uint64_t s_[4];
};

class ScriptedRandom : public RandomSource {
public:
    ScriptedRandom* AsScripted() override { return this; }
    explicit ScriptedRandom(uint64_t seed = 1) : fallback_(seed) {}
    void QueueInt(int v) { ints_.push_back(v); }
    void QueueReal(float v) { reals_.push_back(v); }
    size_t QueuedInts() const { return ints_.size(); }
    size_t QueuedReals() const { return reals_.size(); }
    void ClearQueues() { ints_.clear(); reals_.clear(); }
    void Seed(uint64_t seed) { fallback_.Seed(seed); }
    // A queued draw outside the asked range throws std::out_of_range: a rig
    // that cannot happen is a broken test, not a game state.
    int Range(int a, int b) override;
    float Range(float a, float b) override;

private:
    SeededRandom fallback_;
    std::deque<int> ints_;
    std::deque<float> reals_;
};

struct Random {
    static int Range(int a, int b);
    static float Range(float a, float b);
    static RandomSource& Shared();
    static ScriptedRandom* Scripted();  // the shared source when it is scripted
    // Replaces the shared source (tests); nullptr restores the engine's.
    static void SetShared(RandomSource* s);
};

}  // namespace platform
