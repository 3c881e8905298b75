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
    // Octave by octave over the whole tile, a row at a time (each pixel's
    // sum still adds its octaves in the same order, so the same floats):
    // the page makes this before its first frame.
    std::vector<float> sum(size_t(kNoiseSize) * kNoiseSize, 0.0f);
    float amp = 0.5f, norm = 0;
    for (int o = 0; o < kOctaves; ++o) {
        int n = (8 << o) + 1;
        const int* cx = cell[o];
        const float* sx = smooth[o];
        for (int y = 0; y < kNoiseSize; ++y) {
            float ty = smooth[o][y];
            const float* lat = &lattice[o][size_t(cell[o][y] * n)];
            float* s = &sum[size_t(y) * kNoiseSize];
            for (int x = 0; x < kNoiseSize; ++x) {
                float tx = sx[x];
                const float* row = lat + cx[x];
                float a = row[0], b = row[1], c = row[n], d = row[n + 1];
                s[x] += amp * (a + (b - a) * tx + (c - a) * ty + (a - b - c + d) * tx * ty);
            }
        }
        norm += amp;
        amp *= 0.5f;
    }
    std::vector<uint8_t> out(sum.size());
    for (size_t i = 0; i < sum.size(); ++i) out[i] = uint8_t(std::clamp(sum[i] / norm, 0.0f, 1.0f) * 255);
    return out;
}

std::vector<uint8_t> GroundNoise(const std::vector<uint8_t>& noise) {
    constexpr int n = kNoiseSize, g = kGroundNoiseSize;
    static_assert(g == 2 * n, "one ground pixel is half a noise pixel");
    // G = (N(u) + N(4u)) / 2 + 1/2, N(u) read bilinearly at this pixel's
    // centre (noise pixel x / 2 - 1/4: weights 3/4 and 1/4) and N(4u)
    // halfway between four pixels; rows and columns wrap (the tile
    // repeats). Every step of that in floats is exact (whole levels in
    // quarters, then sixteenths), so it is done here in whole numbers of
    // 1/32 of a level, with a pointer a row: the same bytes, several times
    // quicker (the page makes this before its first frame).
    constexpr int m = n - 1;
    std::vector<uint8_t> out(size_t(g) * g);
    for (int y = 0; y < g; ++y) {
        int y0 = (y >> 1) - 1 + (y & 1), wy = y & 1 ? 1 : 3;  // the upper row's weight is 4 - wy
        const uint8_t* r0 = &noise[size_t((y0 & m) * n)];
        const uint8_t* r1 = &noise[size_t(((y0 + 1) & m) * n)];
        const uint8_t* h0 = &noise[size_t(((2 * y) & m) * n)];
        const uint8_t* h1 = &noise[size_t(((2 * y + 1) & m) * n)];
        uint8_t* o = &out[size_t(y) * g];
        for (int x = 0; x < g; ++x) {
            int c0 = ((x >> 1) - 1 + (x & 1)) & m, c1 = (c0 + 1) & m, wx = x & 1 ? 1 : 3;
            // N(u) in quarters along each row, then sixteenths between them
            int top = 4 * r0[c0] + (r0[c1] - r0[c0]) * wx;
            int bottom = 4 * r1[c0] + (r1[c1] - r1[c0]) * wx;
            int low = 4 * top + (bottom - top) * wy;
            // N(4u) in quarters
            int hx = (2 * x) & m;
            int high = h0[hx] + h0[hx + 1] + h1[hx] + h1[hx + 1];
            int v = (low + 4 * high + 16) >> 5;  // ((low / 16 + high / 4) / 2 + 1/2) levels
            o[x] = uint8_t(v < 255 ? v : 255);
        }
    }
    return out;
}

}  // namespace platform::gl
