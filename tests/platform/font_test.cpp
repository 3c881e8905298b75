// The UI font as the layout and the renderer use it, from the glyph atlas
// the build bakes: Latin-1 besides ASCII and the star, a visible stand-in for
// anything else, an atlas that holds every glyph as a distance field, and a
// damaged file refused with a message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "common/run_game.h"
#include "platform/font.h"
#include "platform/glyph_atlas.h"

using namespace platform;

namespace {
std::string AtlasFile() { return GlyphAtlasFile(FindFontDir(std::string(CHIBI_SOURCE_DIR) + "/assets")); }
const Font& Baked() {
    static Font f;
    static bool tried = false;
    if (!tried) {
        tried = true;
        std::string err;
        EXPECT_TRUE(f.Load(AtlasFile(), err)) << err;
    }
    return f;
}
bool InAtlas(const Glyph& g) { return g.u1 > g.u0 && g.v1 > g.v0 && g.u1 <= 1 && g.v1 <= 1; }

// A glyph's cell in the atlas, in atlas pixels.
struct Cell {
    int x, y, w, h;
};
Cell CellOf(const Font& f, const Glyph& g) {
    return {int(std::lround(g.u0 * f.atlasW)), int(std::lround(g.v0 * f.atlasH)), int(std::lround((g.u1 - g.u0) * f.atlasW)),
            int(std::lround((g.v1 - g.v0) * f.atlasH))};
}
int At(const Font& f, int x, int y) { return f.atlas[size_t(y) * size_t(f.atlasW) + size_t(x)]; }

std::vector<uint8_t> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void Write(const std::string& path, const std::vector<uint8_t>& b) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}
void Put(std::vector<uint8_t>& b, size_t at, uint64_t v, int bytes = 4) {
    for (int i = 0; i < bytes; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
// Keeps the checksum right, so what is refused is the content itself.
void Reseal(std::vector<uint8_t>& b) {
    Put(b, 16, glyph_atlas::Checksum(b.data() + glyph_atlas::kHeaderSize, b.size() - glyph_atlas::kHeaderSize), 8);
}
}  // namespace

TEST(Font, Latin1NamesAreDrawnAndOtherScriptsGetAVisibleStandIn) {
    const Font& f = Baked();
    ASSERT_TRUE(f.Loaded());
    for (bool bold : {false, true}) {
        for (uint32_t cp : {uint32_t('A'), uint32_t('z'), 0xEBu /* ë */, 0xE9u /* é */, 0xDFu /* ß */, 0xFFu /* ÿ */,
                            0x2605u /* ★ */}) {
            const Glyph& g = f.Get(cp, bold);
            EXPECT_TRUE(g.present) << cp;
            EXPECT_TRUE(InAtlas(g)) << cp;
        }
        // "ë" is its own glyph, not the "e" nor the stand-in.
        EXPECT_NE(f.Get(0xEB, bold).u0, f.Get('e', bold).u0);
        const Glyph& stand = f.Get(0xFFFD, bold);
        ASSERT_TRUE(InAtlas(stand));
        // 日 is not in DejaVu; Ж is, but not in what is baked.
        for (uint32_t cp : {0x65E5u, 0x0416u}) {
            const Glyph& g = f.Get(cp, bold);
            EXPECT_TRUE(InAtlas(g)) << cp;
            EXPECT_GT(g.advance, 0) << cp;
        }
        EXPECT_EQ(f.Get(0x65E5, bold).u0, stand.u0);
        // Control codes (a stray tab) draw the stand-in too: never nothing.
        EXPECT_EQ(f.Get(0x01, bold).u0, stand.u0);
    }
    // A name in a save lays out at a width, bad bytes and all.
    auto lines = LayoutText(f, "Zo\xC3\xAB \xFF", 20, false, 1000, true);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].cps, (std::vector<uint32_t>{'Z', 'o', 0xEB, ' ', 0xFFFD}));
    EXPECT_GT(lines[0].width, 0);
}

TEST(Font, AFieldStoredInStepsReadsBackWithinHalfAStep) {
    // The desktop's atlas keeps every level; the page's build stores steps
    // of 4. The same field stored so reads back as nearly the same.
    const Font& f = Baked();
    ASSERT_TRUE(f.Loaded());
    std::vector<uint8_t> b = Bytes(AtlasFile());
    const size_t n = size_t(f.atlasW) * size_t(f.atlasH);
    ASSERT_GT(b.size(), n);
    uint8_t* px = b.data() + b.size() - n;
    glyph_atlas::DecodeRows(px, size_t(f.atlasW), size_t(f.atlasH));
    glyph_atlas::Quantise(px, n, 4);
    glyph_atlas::EncodeRows(px, size_t(f.atlasW), size_t(f.atlasH));
    Put(b, glyph_atlas::kHeaderSize + 28, 4);
    Reseal(b);
    testing_support::TempDir dir;
    Write(dir.path + "/glyphs.atlas", b);
    Font q;
    std::string err;
    ASSERT_TRUE(q.Load(dir.path + "/glyphs.atlas", err)) << err;
    ASSERT_EQ(q.atlas.size(), n);
    int worst = 0;
    for (size_t i = 0; i < n; ++i) worst = std::max(worst, std::abs(int(q.atlas[i]) - int(f.atlas[i])));
    EXPECT_LE(worst, 2);
    EXPECT_EQ(q.atlas[0], 0);  // outside stays outside
    const Glyph& g = q.Get('I', true);
    EXPECT_EQ(g.u0, f.Get('I', true).u0);
}

TEST(Font, MetricsWithoutTheAtlasLayTextOutAsTheBakedFont) {
    Font metrics;
    std::string err;
    ASSERT_TRUE(metrics.Load(AtlasFile(), err, false)) << err;
    EXPECT_TRUE(metrics.atlas.empty());
    const Font& baked = Baked();
    EXPECT_FALSE(baked.atlas.empty());
    Label l;
    l.text = "Deal 38 damage to the enemy. 52% hit rate. Zo\xC3\xAB AVATAR";
    l.fontSize = 20;
    // Kerning is in the file: "AV" sits tighter than "A" and "V" apart.
    EXPECT_LT(baked.Kern('A', 'V', false), 0);
    EXPECT_EQ(baked.Kern('A', 'V', true), metrics.Kern('A', 'V', true));
    for (float scale : {0.54f, 1.0f, 1.5f}) {
        LabelText a = FitLabel(metrics, l, Rect{10, 20, 160, 50}, scale);
        LabelText b = FitLabel(baked, l, Rect{10, 20, 160, 50}, scale);
        EXPECT_FLOAT_EQ(a.size, b.size) << scale;
        EXPECT_EQ(a.lines.size(), b.lines.size()) << scale;
        EXPECT_FLOAT_EQ(a.w, b.w) << scale;
        // Small print keeps its least size on a small canvas.
        EXPECT_GE(a.size * scale, kLeastTextPixels - 1e-3f) << scale;
    }
}

TEST(Font, GlyphsAreDistancesFromTheirOutlines) {
    const Font& f = Baked();
    ASSERT_TRUE(f.Loaded());
    ASSERT_EQ(f.atlas.size(), size_t(f.atlasW) * size_t(f.atlasH));
    for (bool bold : {false, true}) {
        SCOPED_TRACE(bold ? "bold" : "regular");
        // Across the stem of an "I", outside to inside: the value climbs
        // steadily through the edge (128) to the middle, then falls again,
        // never by more than a pixel's worth of distance at a step.
        const Glyph& g = f.Get('I', bold);
        Cell c = CellOf(f, g);
        float pixelEm = (g.x1 - g.x0) / Font::kBaseSize / float(c.w);
        float most = f.FieldPerEm() * 255 * pixelEm * 1.05f + 1;
        int row = c.y + c.h / 2, mid = c.x + c.w / 2;
        EXPECT_LT(At(f, c.x, row), 128);
        EXPECT_GT(At(f, mid, row), 128 + most);  // the stem is more than a pixel from its edges
        for (int x = c.x; x < mid; ++x) {
            EXPECT_LE(At(f, x, row), At(f, x + 1, row)) << x - c.x;
            EXPECT_LE(At(f, x + 1, row) - At(f, x, row), most) << x - c.x;
        }
        for (int x = mid; x + 1 < c.x + c.w; ++x) EXPECT_GE(At(f, x, row), At(f, x + 1, row)) << x - c.x;
        // The edge of an "O" is a smooth curve, not the steps of a bitmap
        // made smooth: where each row crosses 128 moves evenly down the side.
        const Glyph& o = f.Get('O', bold);
        Cell d = CellOf(f, o);
        std::vector<float> edge;
        for (int y = d.y + d.h / 4; y < d.y + d.h * 3 / 4; ++y) {
            int x = d.x;
            while (x + 1 < d.x + d.w / 2 && At(f, x + 1, y) < 128) ++x;
            int a = At(f, x, y), b = At(f, x + 1, y);
            ASSERT_LT(a, 128);
            ASSERT_GE(b, 128);
            edge.push_back(float(x) + float(128 - a) / float(b - a));
        }
        ASSERT_GT(edge.size(), 8u);
        for (size_t i = 1; i + 1 < edge.size(); ++i)
            EXPECT_LT(std::fabs(edge[i + 1] - 2 * edge[i] + edge[i - 1]), 0.3f) << "row " << i;
    }
}

TEST(Font, AMissingOrDamagedAtlasIsRefusedWithAMessage) {
    testing_support::TempDir dir;
    const std::vector<uint8_t> good = Bytes(AtlasFile());
    ASSERT_GT(good.size(), 1000u);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* says;
    };
    auto edit = [&](auto change) {
        std::vector<uint8_t> b = good;
        change(b);
        return b;
    };
    // The first glyph's cell starts 60 bytes into the body.
    const size_t firstCell = glyph_atlas::kHeaderSize + 60, glyphCount = glyph_atlas::kHeaderSize + 32,
                 step = glyph_atlas::kHeaderSize + 28;
    const Case cases[] = {
        {"empty", {}, "not a glyph atlas"},
        {"other", edit([](auto& b) { b[0] = 'X'; }), "not a glyph atlas"},
        {"newer", edit([](auto& b) { Put(b, 8, glyph_atlas::kVersion + 1); }), "version"},
        {"the first version (no step)", edit([](auto& b) { Put(b, 8, 1); }), "version 1, this game reads 2"},
        {"no step", edit([&](auto& b) { Put(b, step, 0), Reseal(b); }), "header"},
        {"a step past the last", edit([&](auto& b) { Put(b, step, glyph_atlas::kMostStep + 1), Reseal(b); }), "header"},
        {"cut", edit([](auto& b) { b.resize(b.size() / 2); }), "cut short"},
        {"one byte short", edit([](auto& b) { b.pop_back(); }), "cut short"},
        {"a pixel flipped", edit([](auto& b) { b[b.size() - 3] ^= 0x10; }), "checksum"},
        {"a cell off the atlas", edit([&](auto& b) { b[firstCell] = b[firstCell + 1] = 0xFF, Reseal(b); }), "glyph"},
        {"a huge count", edit([&](auto& b) { Put(b, glyphCount, 0xFFFFFFFFu), Reseal(b); }), "glyph count"},
        {"a count past the end", edit([&](auto& b) { Put(b, glyphCount, 4000), Reseal(b); }), "glyph"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.path + "/glyphs.atlas";
        Write(path, c.bytes);
        Font f;
        std::string err;
        ASSERT_TRUE(f.Load(AtlasFile(), err));  // a good one first: a failed load leaves nothing of it
        EXPECT_FALSE(f.Load(path, err));
        EXPECT_FALSE(f.Loaded());
        EXPECT_TRUE(f.atlas.empty());
        EXPECT_NE(err.find(path), std::string::npos) << err;
        EXPECT_NE(err.find("damaged"), std::string::npos) << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_EQ(f.Kern('A', 'V', false), 0);
    }
    Font f;
    std::string err;
    EXPECT_FALSE(f.Load(dir.path + "/none.atlas", err));
    EXPECT_NE(err.find("cannot read the glyph atlas " + dir.path + "/none.atlas"), std::string::npos) << err;
}
