// The glyph atlas file: the UI font's signed distance fields and metrics,
// baked once by the build (tools/font-bake) so that neither the window nor
// the page rasterises a font at start-up. Header only and free of the
// engine, so the host-side bake tool shares it with the game's reader.
//
// Layout, little-endian:
//   "CCGLYPHS"  u32 version  u32 body size  u32 FNV-1a of the body
//   body:
//     f32 layout size (the size metrics are given at), f32 bake size (pixels
//     an em in the atlas), f32 spread (atlas pixels from the edge to 0 or 255),
//     f32 ascent, f32 line height, u32 atlas width, u32 atlas height;
//     two faces (regular, bold), each:
//       u32 glyph count, then per glyph: u32 code point, f32 advance,
//         f32 x0 y0 x1 y1 (the quad from the pen, layout size, y down),
//         u16 x y w h (its cell in the atlas; w = 0: nothing drawn);
//       u32 kerning pair count, then per pair: u8 left, u8 right, f32 adjust;
//     the atlas, one byte a pixel, 128 on the edge, higher inside, each
//     stored as its difference from what its neighbours predict (the field
//     is nearly a plane locally, so the bytes repeat and the server's gzip
//     packs them well).
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace platform::glyph_atlas {

inline constexpr char kMagic[8] = {'C', 'C', 'G', 'L', 'Y', 'P', 'H', 'S'};
inline constexpr uint32_t kVersion = 1;
inline constexpr size_t kHeaderSize = 20;
inline constexpr const char* kFileName = "glyphs.atlas";

inline uint32_t Fnv1a(const uint8_t* p, size_t n) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
    return h;
}

struct Writer {
    std::vector<uint8_t> bytes;
    void U8(uint8_t v) { bytes.push_back(v); }
    void U16(uint16_t v) { U8(uint8_t(v)), U8(uint8_t(v >> 8)); }
    void U32(uint32_t v) { U16(uint16_t(v)), U16(uint16_t(v >> 16)); }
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
    float F32() {
        uint32_t v = U32();
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    bool ok() const { return !over; }
};

// Each pixel stored as its difference from a plane through its left, upper
// and upper-left neighbours (clamped), in place: what is stored, and back.
inline uint8_t Predict(const uint8_t* px, size_t w, size_t x, size_t y) {
    int a = x ? px[y * w + x - 1] : 0, b = y ? px[(y - 1) * w + x] : 0, c = x && y ? px[(y - 1) * w + x - 1] : 0;
    int p = a + b - c;
    return uint8_t(p < 0 ? 0 : p > 255 ? 255 : p);
}
inline void EncodeRows(uint8_t* px, size_t w, size_t h) {
    for (size_t y = h; y-- > 0;)
        for (size_t x = w; x-- > 0;) px[y * w + x] = uint8_t(px[y * w + x] - Predict(px, w, x, y));
}
inline void DecodeRows(uint8_t* px, size_t w, size_t h) {
    for (size_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x) px[y * w + x] = uint8_t(px[y * w + x] + Predict(px, w, x, y));
}

}  // namespace platform::glyph_atlas
