// The ground's noise is made in whole numbers; it must be, byte for byte,
// the float formula it stands for (what the ground looked like before).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/gl/noise.h"

using namespace platform::gl;

namespace {

// G(u) = (N(u) + N(4u)) / 2 as GL's bilinear filter would read N at both places.
std::vector<uint8_t> GroundNoiseInFloats(const std::vector<uint8_t>& noise) {
    constexpr int n = kNoiseSize, g = kGroundNoiseSize;
    auto at = [&](int x, int y) { return float(noise[size_t((y & (n - 1)) * n + (x & (n - 1)))]); };
    std::vector<uint8_t> out(size_t(g) * g);
    for (int y = 0; y < g; ++y)
        for (int x = 0; x < g; ++x) {
            int x0 = (x >> 1) - 1 + (x & 1), y0 = (y >> 1) - 1 + (y & 1);
            float fx = x & 1 ? 0.25f : 0.75f, fy = y & 1 ? 0.25f : 0.75f;
            float top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * fx;
            float bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * fx;
            float low = top + (bottom - top) * fy;
            float high = (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1)) * 0.25f;
            out[size_t(y * g + x)] = uint8_t(std::clamp((low + high) * 0.5f + 0.5f, 0.0f, 255.0f));
        }
    return out;
}

}  // namespace

TEST(Noise, TheGroundsNoiseIsTheFloatFormulaByteForByte) {
    // The real noise, and ones that reach the ends of the range (a level
    // of 255 next to 0 everywhere; all 255, where the sum is clamped).
    std::vector<uint8_t> edges(size_t(kNoiseSize) * kNoiseSize), full(edges.size(), 255);
    uint32_t h = 12345;
    for (auto& b : edges) {
        h = h * 1664525u + 1013904223u;
        b = (h >> 28) & 1 ? 255 : (h >> 24) & 1 ? 0 : uint8_t(h >> 16);
    }
    for (const auto& noise : {NoiseTexture(), edges, full}) {
        std::vector<uint8_t> want = GroundNoiseInFloats(noise), got = GroundNoise(noise);
        ASSERT_EQ(got.size(), want.size());
        size_t differ = 0;
        for (size_t i = 0; i < got.size(); ++i) differ += got[i] != want[i];
        EXPECT_EQ(differ, 0u);
    }
}
