// Bakes the UI font (regular and bold) into the glyph atlas file the game
// loads (platform/glyph_atlas.h): signed distance fields measured from the
// outlines themselves, large enough that a 4K title keeps smooth curves,
// and the metrics and kerning the layout needs, so the game carries no font
// rasteriser. Run by the build; a host program even in the browser build.
//   chibi-font-bake REGULAR.ttf BOLD.ttf OUT [--size PX] [--spread PX] [--step N]
//                   [--glyphs latin1|ascii]
// --step N stores the field in steps of N levels (platform/glyph_atlas.h);
// --glyphs ascii leaves out Latin-1's upper half (drawn as the stand-in).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/glyph_atlas.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb_truetype.h>
#pragma GCC diagnostic pop

namespace {

namespace ga = platform::glyph_atlas;

// The size the game's layout measures in (platform::Font::kBaseSize).
constexpr float kLayoutSize = 40;

struct Cell {
    int face;
    uint32_t cp;
    float advance = 0;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int w = 0, h = 0, x = 0, y = 0;
    std::vector<uint8_t> field;
};

int Fail(const std::string& msg) {
    std::fprintf(stderr, "chibi-font-bake: %s\n", msg.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4)
        return Fail("usage: chibi-font-bake REGULAR.ttf BOLD.ttf OUT [--size PX] [--spread PX] [--step N] [--glyphs latin1|ascii]");
    float bakeSize = 48, spread = 6;
    long step = 1;
    bool latin1 = true;
    for (int i = 4; i < argc; i += 2) {
        std::string k = argv[i];
        if (i + 1 >= argc) return Fail("no value for " + k);
        std::string v = argv[i + 1];
        if (k == "--size") bakeSize = std::strtof(v.c_str(), nullptr);
        else if (k == "--spread") spread = std::strtof(v.c_str(), nullptr);
        else if (k == "--step") step = std::strtol(v.c_str(), nullptr, 10);
        else if (k == "--glyphs" && (v == "latin1" || v == "ascii")) latin1 = v == "latin1";
        else return Fail("unknown option " + k + " " + v);
    }
    if (!(bakeSize >= 8 && bakeSize <= 256 && spread >= 1 && spread <= 32)) return Fail("size or spread out of range");
    if (step < 1 || step > long(ga::kMostStep)) return Fail("step out of range");
    const int pad = int(std::ceil(spread));

    std::vector<uint8_t> data[2];
    stbtt_fontinfo info[2];
    std::vector<Cell> cells;
    float ascent = 0, lineHeight = 0;
    std::vector<std::pair<uint16_t, float>> kerns[2];
    for (int f = 0; f < 2; ++f) {
        std::ifstream in(argv[1 + f], std::ios::binary);
        data[f].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (data[f].empty() || !stbtt_InitFont(&info[f], data[f].data(), stbtt_GetFontOffsetForIndex(data[f].data(), 0)))
            return Fail(std::string("cannot read font ") + argv[1 + f]);
        float layoutScale = stbtt_ScaleForPixelHeight(&info[f], kLayoutSize);
        float bakeScale = stbtt_ScaleForPixelHeight(&info[f], bakeSize);
        float toLayout = kLayoutSize / bakeSize;
        if (f == 0) {
            int asc, desc, gap;
            stbtt_GetFontVMetrics(&info[f], &asc, &desc, &gap);
            ascent = asc * layoutScale;
            lineHeight = (asc - desc + gap) * layoutScale;
        }
        // ASCII and Latin-1 (names such as "Zoë" typed into a save), the
        // star, and the replacement character drawn for anything else.
        std::vector<uint32_t> cps;
        for (uint32_t cp = 32; cp < 256; ++cp)
            if (cp < 127 || (latin1 && cp >= 160)) cps.push_back(cp);
        cps.push_back(0x2605);
        cps.push_back(0xFFFD);
        for (uint32_t cp : cps) {
            if (stbtt_FindGlyphIndex(&info[f], int(cp)) == 0) continue;  // not in this face: the game's stand-in
            Cell c;
            c.face = f, c.cp = cp;
            int adv, lsb;
            stbtt_GetCodepointHMetrics(&info[f], int(cp), &adv, &lsb);
            c.advance = adv * layoutScale;
            int w = 0, h = 0, xo = 0, yo = 0;
            unsigned char* sdf = stbtt_GetCodepointSDF(&info[f], bakeScale, int(cp), pad, 128, 128.0f / spread, &w, &h, &xo, &yo);
            if (sdf) {
                c.w = w, c.h = h;
                c.field.assign(sdf, sdf + size_t(w) * size_t(h));
                stbtt_FreeSDF(sdf, nullptr);
                c.x0 = xo * toLayout, c.y0 = yo * toLayout;
                c.x1 = (xo + w) * toLayout, c.y1 = (yo + h) * toLayout;
            }
            cells.push_back(std::move(c));
        }
        for (uint32_t a = 32; a < 256; ++a)
            for (uint32_t b = 32; b < 256; ++b) {
                if ((a >= 127 && a < 160) || (b >= 127 && b < 160)) continue;
                if (!latin1 && (a >= 127 || b >= 127)) continue;
                int k = stbtt_GetCodepointKernAdvance(&info[f], int(a), int(b));
                if (k != 0) kerns[f].push_back({uint16_t(a << 8 | b), k * layoutScale});
            }
    }

    // Shelves of cells, tallest first, one pixel of gap between them.
    const int width = 1024;
    std::vector<Cell*> order;
    for (auto& c : cells)
        if (c.w > 0) order.push_back(&c);
    std::stable_sort(order.begin(), order.end(), [](const Cell* a, const Cell* b) { return a->h > b->h; });
    int penX = 1, penY = 1, rowH = 0;
    for (Cell* c : order) {
        if (c->w + 2 > width) return Fail("a glyph is wider than the atlas");
        if (penX + c->w + 1 > width) penX = 1, penY += rowH + 1, rowH = 0;
        c->x = penX, c->y = penY;
        penX += c->w + 1;
        rowH = std::max(rowH, c->h);
    }
    const int height = penY + rowH + 1;
    if (height > 4096) return Fail("the atlas is taller than a texture may be");
    std::vector<uint8_t> atlas(size_t(width) * size_t(height), 0);
    for (Cell* c : order)
        for (int y = 0; y < c->h; ++y)
            std::copy_n(&c->field[size_t(y) * size_t(c->w)], c->w, &atlas[size_t(c->y + y) * width + size_t(c->x)]);

    ga::Writer body;
    body.F32(kLayoutSize), body.F32(bakeSize), body.F32(spread), body.F32(ascent), body.F32(lineHeight);
    body.U32(uint32_t(width)), body.U32(uint32_t(height)), body.U32(uint32_t(step));
    for (int f = 0; f < 2; ++f) {
        uint32_t n = 0;
        for (auto& c : cells) n += c.face == f;
        body.U32(n);
        for (auto& c : cells) {
            if (c.face != f) continue;
            body.U32(c.cp), body.F32(c.advance);
            body.F32(c.x0), body.F32(c.y0), body.F32(c.x1), body.F32(c.y1);
            body.U16(uint16_t(c.x)), body.U16(uint16_t(c.y)), body.U16(uint16_t(c.w)), body.U16(uint16_t(c.h));
        }
        body.U32(uint32_t(kerns[f].size()));
        for (auto& [pair, v] : kerns[f]) body.U8(uint8_t(pair >> 8)), body.U8(uint8_t(pair)), body.F32(v);
    }
    ga::Quantise(atlas.data(), atlas.size(), uint32_t(step));
    ga::EncodeRows(atlas.data(), size_t(width), size_t(height));
    body.bytes.insert(body.bytes.end(), atlas.begin(), atlas.end());

    ga::Writer file;
    file.bytes.assign(ga::kMagic, ga::kMagic + 8);
    file.U32(ga::kVersion);
    file.U32(uint32_t(body.bytes.size()));
    file.U64(ga::Checksum(body.bytes.data(), body.bytes.size()));
    file.bytes.insert(file.bytes.end(), body.bytes.begin(), body.bytes.end());

    // Written aside and renamed, so an interrupted build leaves no half file.
    std::string out = argv[3], tmp = out + ".part";
    {
        std::ofstream o(tmp, std::ios::binary | std::ios::trunc);
        o.write(reinterpret_cast<const char*>(file.bytes.data()), std::streamsize(file.bytes.size()));
        if (!o) return Fail("cannot write " + tmp);
    }
    if (std::rename(tmp.c_str(), out.c_str()) != 0) return Fail("cannot write " + out);
    return 0;
}
