// The battle's number rules, kept apart so they can be checked on their own.
//
// Percent arithmetic on damage is single precision, in the order the rules
// state ((pct / 100) * damage), truncated toward zero. Every result is kept in
// range first: a hostile save can carry any 32-bit amount or rate, and a
// float outside int's range converted to int is undefined behaviour.
#pragma once
#include <climits>
#include <cstdint>

namespace battle {

// Integer part of (pct / 100) * value, computed in single precision.
inline int PercentOf(int pct, int value) {
    float v = (static_cast<float>(pct) / 100.0f) * static_cast<float>(value);
    if (v >= 2147483648.0f) return INT_MAX;
    if (v <= -2147483648.0f) return INT_MIN;
    return static_cast<int>(v);  // truncates toward zero
}

// a + b without signed overflow: the sum stays within int's range.
inline int SaturatingAdd(int a, int b) {
    int64_t s = static_cast<int64_t>(a) + b;
    if (s > INT_MAX) return INT_MAX;
    if (s < INT_MIN) return INT_MIN;
    return static_cast<int>(s);
}

// v clamped to 0..max (max below 0 counts as 0).
inline int ClampHP(int64_t v, int max) {
    if (max < 0) max = 0;
    if (v < 0) return 0;
    if (v > max) return max;
    return static_cast<int>(v);
}

// Width of a health bar: 500 * hp / max in single precision; 0 when the unit
// has no maximum to measure against.
inline float BarWidth(int hp, int max, float full = 500.0f) {
    if (max <= 0) return 0;
    return full * static_cast<float>(hp) / static_cast<float>(max);
}

// How a health bar is tinted: green, yellow under half, red under a fifth.
enum class BarShade { Healthy, Hurt, Low };
inline BarShade ShadeOf(int hp, int max) {
    if (max <= 0) return BarShade::Low;
    const int64_t h = hp, m = max;
    if (h * 5 < m) return BarShade::Low;
    if (h * 2 < m) return BarShade::Hurt;
    return BarShade::Healthy;
}

}  // namespace battle
