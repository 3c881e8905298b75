#include "platform/gl/noise.h"

#include <algorithm>

namespace platform::gl {

// Tileable value-noise fbm, five octaves, 256 pixels for 8 units.
std::vector<uint8_t> NoiseTexture() {
    auto hash = [](int x, int y, int p) {
        x = ((x % p) + p) % p, y = ((y % p) + p) % p;
        uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(p) * 2246822519u;
        h = (h ^ (h >> 13)) * 1274126177u;
        return float((h ^ (h >> 16)) & 0xffff) / 65535.0f;
    };
    constexpr int kOctaves = 5;
    // Per octave: the lattice values, hashed once (period + 1 square, the
    // last row and column wrapping), and each column's (and so each row's)
    // cell and smoothed position in it.
    std::vector<float> lattice[kOctaves];
    int cell[kOctaves][kNoiseSize];
    float smooth[kOctaves][kNoiseSize];
    for (int o = 0; o < kOctaves; ++o) {
        int period = 8 << o, n = period + 1;
        lattice[o].resize(size_t(n) * n);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) lattice[o][size_t(y * n + x)] = hash(x, y, period);
        for (int x = 0; x < kNoiseSize; ++x) {
            float f = x * float(period) / kNoiseSize;
            int i = int(f);
            float t = f - i;
            cell[o][x] = i;
            smooth[o][x] = t * t * (3 - 2 * t);
        }
    }
    std::vector<uint8_t> out(size_t(kNoiseSize) * kNoiseSize);
    for (int y = 0; y < kNoiseSize; ++y)
        for (int x = 0; x < kNoiseSize; ++x) {
            float sum = 0, amp = 0.5f, norm = 0;
            for (int o = 0; o < kOctaves; ++o) {
                int n = (8 << o) + 1;
                float tx = smooth[o][x], ty = smooth[o][y];
                const float* row = &lattice[o][size_t(cell[o][y] * n + cell[o][x])];
                float a = row[0], b = row[1], c = row[n], d = row[n + 1];
                sum += amp * (a + (b - a) * tx + (c - a) * ty + (a - b - c + d) * tx * ty);
                norm += amp;
                amp *= 0.5f;
            }
            out[size_t(y * kNoiseSize + x)] = uint8_t(std::clamp(sum / norm, 0.0f, 1.0f) * 255);
        }
    return out;
}

std::vector<uint8_t> GroundNoise(const std::vector<uint8_t>& noise) {
    constexpr int n = kNoiseSize, g = kGroundNoiseSize;
    static_assert(g == 2 * n, "one ground pixel is half a noise pixel");
    auto at = [&](int x, int y) { return float(noise[size_t((y & (n - 1)) * n + (x & (n - 1)))]); };
    std::vector<uint8_t> out(size_t(g) * g);
    for (int y = 0; y < g; ++y)
        for (int x = 0; x < g; ++x) {
            // N(u) at this pixel's centre: noise pixel x / 2 - 1/4, bilinear
            int x0 = (x >> 1) - 1 + (x & 1), y0 = (y >> 1) - 1 + (y & 1);
            float fx = x & 1 ? 0.25f : 0.75f, fy = y & 1 ? 0.25f : 0.75f;
            float top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * fx;
            float bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * fx;
            float low = top + (bottom - top) * fy;
            // N(4u): noise pixel 2x + 1/2, halfway between two in each direction
            float high = (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1)) * 0.25f;
            out[size_t(y * g + x)] = uint8_t(std::clamp((low + high) * 0.5f + 0.5f, 0.0f, 255.0f));
        }
    return out;
}

}  // namespace platform::gl
