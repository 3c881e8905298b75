// Game time. Held as an integer count of flicks (1/705,600,000 s) so that the
// usual frame times (1/30, 1/60, 1/120, 0.1 s ...) and decimal waits are exact
// and a long session never drifts.
#pragma once
#include <cmath>
#include <cstdint>

namespace platform {

using Flicks = int64_t;
constexpr Flicks kFlicksPerSecond = 705600000;

inline Flicks SecondsToFlicks(double s) { return static_cast<Flicks>(std::llround(s * kFlicksPerSecond)); }
inline double FlicksToSeconds(Flicks f) { return static_cast<double>(f) / kFlicksPerSecond; }

// A wait given in float seconds: resolved to 10 microseconds first, so that
// 0.2f means exactly 0.2 s rather than 0.2000000030 s.
inline Flicks WaitToFlicks(float s) {
    if (!(s > 0)) return 0;  // also catches NaN
    double tenMicros = std::round(static_cast<double>(s) * 1e5);
    if (tenMicros > 1e12) tenMicros = 1e12;  // about 115 days: plenty
    return static_cast<Flicks>(tenMicros) * (kFlicksPerSecond / 100000);
}

// What scripts read: the current frame's time step and game time.
struct Time {
    static float deltaTime();   // seconds, single precision as scripts use it
    static double time();       // seconds since the engine started
    static Flicks timeFlicks();
    // The player's clock (engine.h): frames x frame time, at any game speed.
    static Flicks playerFlicks();
    static double playerTime() { return FlicksToSeconds(playerFlicks()); }
};

}  // namespace platform
