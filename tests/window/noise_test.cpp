// The noise textures are made in quicker ways than their formulas say (the
// page makes them before its first frame); they must be the formulas' bytes,
// so that the sky and the ground look as they did.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/gl/noise.h"

using namespace platform::gl;

namespace {

// The tile's noise pixel by pixel, each pixel's octaves summed in turn.
std::vector<uint8_t> NoiseTextureByPixel() {
    auto hash = [](int x, int y, int p) {
        x = ((x % p) + p) % p, y = ((y % p) + p) % p;
        uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(p) * 2246822519u;
        h = (h ^ (h >> 13)) * 1274126177u;
        return float((h ^ (h >> 16)) & 0xffff) / 65535.0f;
    };
    std::vector<uint8_t> out(size_t(kNoiseSize) * kNoiseSize);
    for (int y = 0; y < kNoiseSize; ++y)
        for (int x = 0; x < kNoiseSize; ++x) {
            float sum = 0, amp = 0.5f, norm = 0;
            for (int o = 0; o < 5; ++o) {
                int period = 8 << o;
                auto at = [&](int q) {
                    float f = q * float(period) / kNoiseSize;
                    int i = int(f);
                    float t = f - i;
                    return std::pair{i, t * t * (3 - 2 * t)};
                };
                auto [ix, tx] = at(x);
                auto [iy, ty] = at(y);
                float a = hash(ix, iy, period), b = hash(ix + 1, iy, period), c = hash(ix, iy + 1, period),
                      d = hash(ix + 1, iy + 1, period);
                sum += amp * (a + (b - a) * tx + (c - a) * ty + (a - b - c + d) * tx * ty);
                norm += amp;
                amp *= 0.5f;
            }
            out[size_t(y * kNoiseSize + x)] = uint8_t(std::clamp(sum / norm, 0.0f, 1.0f) * 255);
        }
    return out;
}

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

TEST(Noise, TheTilesNoiseIsTheFormulaPixelByPixel) {
    std::vector<uint8_t> want = NoiseTextureByPixel(), got = NoiseTexture();
    ASSERT_EQ(got.size(), want.size());
    size_t differ = 0;
    for (size_t i = 0; i < got.size(); ++i) differ += got[i] != want[i];
    EXPECT_EQ(differ, 0u);
}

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
