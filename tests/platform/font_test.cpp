// The UI font as the layout and the renderer use it: Latin-1 besides ASCII
// and the star, a visible stand-in for anything else, and an atlas that holds
// every glyph it bakes.
#include <gtest/gtest.h>

#include "platform/font.h"

using namespace platform;

namespace {
const Font& Baked() {
    static Font f;
    static bool tried = false;
    if (!tried) {
        tried = true;
        std::string dir = FindFontDir(std::string(CHIBI_SOURCE_DIR) + "/assets"), err;
        EXPECT_TRUE(f.Load(dir + "/DejaVuSans.ttf", dir + "/DejaVuSans-Bold.ttf", err)) << err;
    }
    return f;
}
bool InAtlas(const Glyph& g) { return g.u1 > g.u0 && g.v1 > g.v0 && g.u1 <= 1 && g.v1 <= 1; }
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

TEST(Font, MetricsWithoutTheAtlasLayTextOutAsTheBakedFont) {
    std::string dir = FindFontDir(std::string(CHIBI_SOURCE_DIR) + "/assets"), err;
    Font metrics;
    ASSERT_TRUE(metrics.Load(dir + "/DejaVuSans.ttf", dir + "/DejaVuSans-Bold.ttf", err, false)) << err;
    EXPECT_TRUE(metrics.atlas.empty());
    const Font& baked = Baked();
    Label l;
    l.text = "Deal 38 damage to the enemy. 52% hit rate. Zo\xC3\xAB";
    l.fontSize = 20;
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
