/*
 * Produces ranged integer and float draws from a seeded generator, with queued values taking
 * precedence. Random's static calls go to g_shared when one is set and to g_default otherwise; a
 * ScriptedRandom empties the queue of the asked type first, then draws from its SeededRandom. The
 * same seed and the same calls repeat the same values, so one extra draw shifts those after it.
 * Nothing here locks.
 */
#include "platform/random.h"

#include <stdexcept>
#include <string>

namespace platform {

namespace {
// Advances x through the reference, so successive calls give different words. Seed relies on this:
// even seed 0 leaves a state that is not all zero, in which xoshiro would stay stuck.
uint64_t SplitMix(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

ScriptedRandom g_default{1};
// Not owned: whoever sets it must keep it alive until it is replaced.
RandomSource* g_shared = nullptr;
}  // namespace

void SeededRandom::Seed(uint64_t seed) {
    uint64_t x = seed;
    for (auto& v : s_) v = SplitMix(x);
}

// xoshiro256**
uint32_t SeededRandom::Next() {
    uint64_t result = Rotl(s_[1] * 5, 7) * 9;
    uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotl(s_[3], 45);
    return static_cast<uint32_t>(result >> 32);
}

uint32_t SeededRandom::Below(uint32_t n) {
    // Lemire's multiply-and-reject.
    uint64_t m = uint64_t(Next()) * n;
    uint32_t low = uint32_t(m);
    if (low < n) {
        // Equals 2^32 mod n, the count of surplus low values. For n = 6 it is 4, so a low half of
        // 0 to 3 is drawn again.
        uint32_t threshold = uint32_t(-n) % n;
        while (low < threshold) {
            m = uint64_t(Next()) * n;
            low = uint32_t(m);
        }
    }
    return uint32_t(m >> 32);
}

int SeededRandom::Range(int a, int b) {
    if (b <= a) return a;
    // Widened first, since b - a can overflow an int; the widest span, 4294967295, still fits 32
    // bits.
    uint32_t span = uint32_t(int64_t(b) - int64_t(a));
    return int(int64_t(a) + Below(span));
}

float SeededRandom::Range(float a, float b) {
    // 2^24 + 1 evenly spaced values from a to b, both ends included.
    uint32_t u = Below((1u << 24) + 1);
    if (u == (1u << 24)) return b;
    return a + (b - a) * (float(u) / float(1u << 24));
}

int ScriptedRandom::Range(int a, int b) {
    if (ints_.empty()) return fallback_.Range(a, b);
    // Taken off before the check, so a refused value is gone from the queue.
    int v = ints_.front();
    ints_.pop_front();
    int hi = b <= a ? a : b - 1;
    if (v < a || v > hi)
        throw std::out_of_range("rigged int draw " + std::to_string(v) + " is outside " + std::to_string(a) + ".." +
                                std::to_string(hi));
    return v;
}

float ScriptedRandom::Range(float a, float b) {
    if (reals_.empty()) return fallback_.Range(a, b);
    float v = reals_.front();
    reals_.pop_front();
    // Written as a negation so that a NaN is refused too.
    if (!(v >= a && v <= b))
        throw std::out_of_range("rigged real draw " + std::to_string(v) + " is outside " + std::to_string(a) + ".." +
                                std::to_string(b));
    return v;
}

RandomSource& Random::Shared() { return g_shared ? *g_shared : g_default; }
ScriptedRandom* Random::Scripted() { return Shared().AsScripted(); }
void Random::SetShared(RandomSource* s) { g_shared = s; }
int Random::Range(int a, int b) { return Shared().Range(a, b); }
float Random::Range(float a, float b) { return Shared().Range(a, b); }

}  // namespace platform
