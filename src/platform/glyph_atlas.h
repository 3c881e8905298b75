// The glyph atlas file: the UI font's signed distance fields and metrics,
// baked once by the build (tools/font-bake) so that neither the window nor
// the page rasterises a font at start-up. Header only and free of the
// engine, so the host-side bake tool shares it with the game's reader.
//
// Layout, little-endian:
//   "CCGLYPHS"  u32 version  u32 body size  u64 XXH3-64 of the body
//   body:
//     f32 layout size (the size metrics are given at), f32 bake size (pixels
//     an em in the atlas), f32 spread (atlas pixels from the edge to 0 or 255),
//     f32 ascent, f32 line height, u32 atlas width, u32 atlas height,
//     u32 step (each pixel is stored as its value divided by the step,
//     rounded: 1 keeps every level; the page's build takes 4, an eighth of
//     an atlas pixel, for a quarter less to download);
//     two faces (regular, bold), each:
//       u32 glyph count, then per glyph: u32 code point, f32 advance,
//         f32 x0 y0 x1 y1 (the quad from the pen, layout size, y down),
//         u16 x y w h (its cell in the atlas; w = 0: nothing drawn);
//       u32 kerning pair count, then per pair: u8 left, u8 right, f32 adjust;
//     the atlas, one byte a pixel, 128 on the edge, higher inside, each
//     stored (divided by the step) as its difference from what its
//     neighbours predict (the field is nearly a plane locally, so the bytes
//     repeat and the server's compression packs them well).
// Version 1 had no step.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace platform::glyph_atlas {

inline constexpr char kMagic[8] = {'C', 'C', 'G', 'L', 'Y', 'P', 'H', 'S'};
inline constexpr uint32_t kVersion = 2;
inline constexpr uint32_t kMostStep = 16;
inline constexpr size_t kHeaderSize = 24;
inline constexpr const char* kFileName = "glyphs.atlas";

inline uint64_t Checksum(const uint8_t* p, size_t n) { return XXH3_64bits(p, n); }

struct Writer {
    std::vector<uint8_t> bytes;
    void U8(uint8_t v) { bytes.push_back(v); }
    void U16(uint16_t v) { U8(uint8_t(v)), U8(uint8_t(v >> 8)); }
    void U32(uint32_t v) { U16(uint16_t(v)), U16(uint16_t(v >> 16)); }
    void U64(uint64_t v) { U32(uint32_t(v)), U32(uint32_t(v >> 32)); }
    void F32(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        U32(v);
    }
};

// Reads from a bounded buffer; once past the end every read gives 0 and
// ok() stays false, so a cut file is one check at the end.
struct Reader {
    const uint8_t* p;
    size_t n, at = 0;
    bool over = false;
    bool Take(size_t k) {
        if (over || n - at < k) return over = true, false;
        at += k;
        return true;
    }
    uint8_t U8() { return Take(1) ? p[at - 1] : 0; }
    uint16_t U16() {
        if (!Take(2)) return 0;
        return uint16_t(p[at - 2] | p[at - 1] << 8);
    }
    uint32_t U32() {
        if (!Take(4)) return 0;
        return uint32_t(p[at - 4]) | uint32_t(p[at - 3]) << 8 | uint32_t(p[at - 2]) << 16 | uint32_t(p[at - 1]) << 24;
    }
    uint64_t U64() {
        uint64_t lo = U32();
        return lo | uint64_t(U32()) << 32;
    }
    float F32() {
        uint32_t v = U32();
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    bool ok() const { return !over; }
};

// Each pixel stored as its difference from the plane through its left,
// upper and upper-left neighbours (clamped to a byte), in place: what is
// stored, and back. The clamp keeps the edges of the flat outside (0) and
// the saturated inside predicted exactly, a few KB less to download.
inline uint8_t Plane(int left, int up, int upLeft) {
    int p = left + up - upLeft;
    return uint8_t(p < 0 ? 0 : p > 255 ? 255 : p);
}
inline void EncodeRows(uint8_t* px, size_t w, size_t h) {
    for (size_t y = h; y-- > 0;) {
        uint8_t* row = px + y * w;
        const uint8_t* up = y ? row - w : nullptr;
        for (size_t x = w; x-- > 0;) {
            uint8_t p = !up ? (x ? row[x - 1] : 0) : x ? Plane(row[x - 1], up[x], up[x - 1]) : up[0];
            row[x] = uint8_t(row[x] - p);
        }
    }
}
// Pixel values to what is stored for a step, and back (a stored value past
// the last level reads as 255).
inline void Quantise(uint8_t* px, size_t n, uint32_t step) {
    if (step > 1)
        for (size_t i = 0; i < n; ++i) px[i] = uint8_t((px[i] + step / 2) / step);
}
inline void Expand(uint8_t* px, size_t n, uint32_t step) {
    if (step > 1)
        for (size_t i = 0; i < n; ++i) px[i] = uint8_t(std::min<uint32_t>(255, px[i] * step));
}
inline void DecodeRows(uint8_t* px, size_t w, size_t h) {
    if (w == 0 || h == 0) return;
    for (size_t x = 1; x < w; ++x) px[x] = uint8_t(px[x] + px[x - 1]);
    for (size_t y = 1; y < h; ++y) {
        uint8_t* row = px + y * w;
        const uint8_t* up = row - w;
        row[0] = uint8_t(row[0] + up[0]);
        for (size_t x = 1; x < w; ++x) row[x] = uint8_t(row[x] + Plane(row[x - 1], up[x], up[x - 1]));
    }
}

}  // namespace platform::glyph_atlas
