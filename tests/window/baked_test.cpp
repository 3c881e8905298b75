// The face atlas the build bakes is the one the renderer would paint, and
// a baked file that is not exactly what the renderer expects is refused
// (the renderer then paints its own).
#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/gl/baked.h"
#include "platform/gl/faces.h"

using namespace platform;
using namespace platform::gl;

TEST(Baked, TheBuildsFaceAtlasIsTheOneTheRendererPaints) {
    // Reads the file the build produced, so the comparison below fails if the painting code has
    // changed and the atlas was not baked again.
    auto bytes = PosixFileSystem().Read(std::string(CHIBI_BAKED_DIR) + "/" + kBakedFaces, 4u << 20);
    ASSERT_TRUE(bytes) << "the build bakes " << CHIBI_BAKED_DIR << "/" << kBakedFaces;
    auto baked = DecodeMipChain(*bytes, kFaceAtlasWidth, kFaceSize, 4);
    ASSERT_TRUE(baked);
    MipChain painted = MakeMipChain(4, kFaceAtlasWidth, kFaceSize, PaintFaceAtlas());
    ASSERT_EQ(baked->levels.size(), painted.levels.size());
    // Compares inside EXPECT_TRUE so that a mismatch names the level instead of listing its bytes.
    for (size_t l = 0; l < painted.levels.size(); ++l) EXPECT_TRUE(baked->levels[l] == painted.levels[l]) << "level " << l;
    // Four bytes are one pixel of four channels.
    EXPECT_EQ(baked->levels.back().size(), 4u);  // down to one pixel
}

TEST(Baked, MipmapsBoxFilterAndClampAtOddEdges) {
    // 3 x 1, one channel: the odd column is clamped, not read past the edge.
    MipChain m = MakeMipChain(1, 3, 1, {0, 100, 200});
    ASSERT_EQ(m.levels.size(), 2u);
    EXPECT_EQ(m.levels[1], std::vector<uint8_t>{50});  // (0 + 100 + 0 + 100 + 2) / 4
    // Each channel is averaged on its own, with 2 added for rounding: (0 + 4 + 8 + 12 + 2) / 4 is
    // 6, and four times 255 stays 255.
    MipChain q = MakeMipChain(2, 2, 2, {0, 255, 4, 255, 8, 255, 12, 255});
    ASSERT_EQ(q.levels.size(), 2u);
    EXPECT_EQ(q.levels[1], (std::vector<uint8_t>{6, 255}));
}

TEST(Baked, OnlyAnImageOfTheExpectedSizeIsTaken) {
    std::vector<uint8_t> px(5 * 3 * 2);
    // The values run from 0 to 203 without repeating, so a misplaced byte shows.
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i * 7);
    const std::string good = EncodeMipChain(MakeMipChain(2, 5, 3, px));
    auto back = DecodeMipChain(good, 5, 3, 2);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->levels, MakeMipChain(2, 5, 3, px).levels);

    // Level 0 only: the rest is made on load.
    EXPECT_EQ(good.size(), 20 + px.size());
    // Appends the 2 x 1 and 1 x 1 levels, 4 and 2 bytes, behind an unchanged header.
    std::string oldLayout = good;
    for (const auto& l : MakeMipChain(2, 5, 3, px).levels)
        if (l.size() < px.size()) oldLayout.append(l.begin(), l.end());
    // Changes one byte in a copy, so each such case has exactly one fault.
    auto with = [&](size_t at, char c) {
        std::string s = good;
        s[at] = c;
        return s;
    };
    struct Case {
        const char* what;
        std::string bytes;
        int w, h, channels;
    } cases[] = {
        {"empty", "", 5, 3, 2},
        {"header only", good.substr(0, 20), 5, 3, 2},
        {"one byte short", good.substr(0, good.size() - 1), 5, 3, 2},
        {"one byte more", good + "x", 5, 3, 2},
        {"another mark", with(0, 'X'), 5, 3, 2},
        {"another width", with(4, 6), 5, 3, 2},
        {"another level count", with(16, 9), 5, 3, 2},
        {"every level stored (the old layout)", oldLayout, 5, 3, 2},
        {"asked for another size", good, 3, 5, 2},
        {"asked for other channels", good, 5, 3, 1},
        {"asked for nothing", good, 0, 3, 2},
    };
    for (const Case& c : cases) EXPECT_FALSE(DecodeMipChain(c.bytes, c.w, c.h, c.channels)) << c.what;
}

// The last folder of the path is replaced, a trailing slash is ignored, and a relative path stays
// relative.
TEST(Baked, TheFolderSitsBesideTheAssets) {
    EXPECT_EQ(BakedDir("/assets"), "/baked");
    EXPECT_EQ(BakedDir("/home/p/build/release/assets"), "/home/p/build/release/baked");
    EXPECT_EQ(BakedDir("/usr/share/chibicup/assets/"), "/usr/share/chibicup/baked");
    EXPECT_EQ(BakedDir("assets"), "baked");
}
