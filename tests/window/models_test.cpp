// The procedural figures and chests: every template looks different, every
// animation code moves or poses, faces and chest looks are told apart.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "platform/gl/faces.h"
#include "platform/gl/models.h"
#include "platform/kits.h"

using namespace platform;
using namespace platform::gl;

namespace {

// Code 1 is left out because it is the standing pose the one-offs are measured against. A code
// listed twice would fail the test that no two look the same.
constexpr int kGameCodes[] = {2,   3,   4,   9,   10,  11,  12,  13,  14,  105, 207, 305, 306, 307, 406, 407, 5,
                              6,   7,   8,   15,  16,  50,  51,  52,  53,  54,  55,  56,  57,  58,  59,  106, 107,
                              150, 151, 152, 205, 206, 250, 251, 252, 350, 351, 352, 405, 450, 451, 452};

// Where every part of a posed figure sits: the fingerprint of a pose.
std::vector<Vec3> Joints(int code, double t, int model = 0) {
    // Each part is reduced to where its matrix puts its own origin, so a part that only spins
    // about that origin leaves the fingerprint unchanged.
    std::vector<Part> parts;
    BuildFigure(LookFor(model), PoseFor(code, t), 0, parts);
    std::vector<Vec3> at;
    for (auto& p : parts) at.push_back(p.m.Point({0, 0, 0}));
    return at;
}

// The furthest any single part has moved, not a sum, so one raised hand is enough to tell two
// poses apart. Figures with different numbers of parts get a huge distance, which passes every
// "differs" check and fails every "holds still" one.
float Distance(const std::vector<Vec3>& a, const std::vector<Vec3>& b) {
    if (a.size() != b.size()) return 1e9f;
    float d = 0;
    for (size_t i = 0; i < a.size(); ++i) d = std::max(d, (a[i] - b[i]).Length());
    return d;
}

// Channels are cut down to whole steps of 255 (0.5 becomes 127) and alpha is ignored, so colours
// less than a step apart can share a key.
std::string ColorKey(Color c) {
    return std::to_string(int(c.r * 255)) + "," + std::to_string(int(c.g * 255)) + "," + std::to_string(int(c.b * 255));
}

}  // namespace

TEST(Figures, FiftyFiveTemplatesAreAllDifferent) {
    std::set<std::string> looks;
    std::set<int> hairStyles, outfits;
    for (int m = 0; m < figure_kit::kTemplateCount; ++m) {
        FigureLook f = LookFor(m);
        // The set drops repeats: among 55 templates, two with the same description and the same
        // three colours would leave 54 entries.
        looks.insert(Describe(f) + "|" + ColorKey(f.top) + "|" + ColorKey(f.bottom) + "|" + ColorKey(f.skin));
        hairStyles.insert(int(f.hair));
        outfits.insert(int(f.outfit));
        std::vector<Part> parts;
        BuildFigure(f, PoseFor(4, 0), 0, parts);
        EXPECT_GT(parts.size(), 20u) << "model " << m;
    }
    EXPECT_EQ(looks.size(), 55u);
    EXPECT_EQ(hairStyles.size(), 7u);
    EXPECT_EQ(outfits.size(), 5u);
}

TEST(Figures, EveryAnimationCodeShowsItsOwnMotionOrPose) {
    const auto rest = Joints(1, 2.0);
    std::vector<std::vector<Vec3>> seen;
    for (int code : kGameCodes) {
        ASSERT_TRUE(figure_kit::IsKnown(code)) << code;
        if (figure_kit::IsLooping(code)) {
            // a loop keeps moving
            float moved = 0;
            // Thirteen moments from 0.1 to about 1.9 are compared with the pose at 0.05, and the
            // largest difference counts, so a loop that is back at its start at one of them still
            // passes.
            for (double t = 0.1; t < 2.0; t += 0.15) moved = std::max(moved, Distance(Joints(code, 0.05), Joints(code, t)));
            EXPECT_GT(moved, 0.02f) << "looping code " << code << " stands still";
        } else {
            // a one-off reaches a pose of its own (at its peak or at its end)
            float away = 0;
            // Sampled all the way to half a second past the end, so a motion that leaves the
            // standing pose and returns to it is still caught at its peak.
            for (double t = 0.1; t <= AnimLength(code) + 0.5; t += 0.1) away = std::max(away, Distance(rest, Joints(code, t)));
            EXPECT_GT(away, 0.05f) << "one-off code " << code << " looks like standing";
        }
        // and no two codes look the same half a second in
        auto mine = Joints(code, 0.55);
        // `seen` grows by one entry per code, in list order, so seen[k] is the pose of
        // kGameCodes[k]; the failure message relies on that.
        for (size_t k = 0; k < seen.size(); ++k) EXPECT_GT(Distance(mine, seen[k]), 0.003f) << code << " vs " << kGameCodes[k];
        seen.push_back(mine);
    }
}

TEST(Figures, OneOffsHoldTheirEndAndFiguresStayOnTheirSpot) {
    for (int code : kGameCodes) {
        // Only the sideways and the forward drift are bounded; height is left free.
        auto pose = PoseFor(code, 30.0);
        EXPECT_LT(std::fabs(pose.offset.x), 0.1f) << code;
        EXPECT_LT(std::fabs(pose.offset.z), 0.15f) << code;
        // (flying figures keep hovering; shivering, swaying and pleading keep going)
        bool keepsGoing = code == 15 || code == 16 || code == 450 || code == 452 || code == 59 || code == 56;
        // Loops are skipped as well as the codes named above. The rest may differ by up to 0.035
        // between the two moments, so a slight movement is allowed.
        if (!figure_kit::IsLooping(code) && !keepsGoing) {
            EXPECT_LT(Distance(Joints(code, 30.0), Joints(code, 31.0)), 0.035f) << "one-off " << code << " still moving";
        }
    }
}

TEST(Figures, SevenFacesArePaintedAndDistinct) {
    auto atlas = PaintFaceAtlas();
    // One row of square faces, four bytes a pixel. Face f starts f * kFaceSize pixels into each
    // row, which the index below adds to the row's offset.
    ASSERT_EQ(atlas.size(), size_t(kFaceAtlasWidth) * kFaceSize * 4);
    std::vector<std::vector<uint8_t>> faces(7);
    for (int f = 0; f < 7; ++f) {
        int inked = 0, iris = 0;
        for (int y = 0; y < kFaceSize; ++y)
            for (int x = 0; x < kFaceSize; ++x) {
                const uint8_t* p = &atlas[size_t((y * kFaceAtlasWidth + f * kFaceSize + x) * 4)];
                // Only alpha is kept, so the comparison at the end tells faces apart by their
                // painted shapes, not by their colours.
                faces[f].push_back(p[3]);
                if (p[3] > 200 && p[0] < 80) ++inked;
                // The grey must be exactly 128 in all three channels. Blended edge pixels don't
                // count, and a face without open eyes must have none at all.
                if (p[3] > 200 && p[0] == 128 && p[1] == 128 && p[2] == 128) ++iris;
            }
        EXPECT_GT(inked, 150) << "face " << f;
        // open eyes carry the key grey that is tinted per figure
        if (f == 0 || f == 1 || f == 4 || f == 6) {
            EXPECT_GT(iris, 40) << "face " << f;
        } else {
            EXPECT_EQ(iris, 0) << "face " << f;
        }
    }
    for (int a = 0; a < 7; ++a)
        for (int b = a + 1; b < 7; ++b) {
            int diff = 0;
            // A pixel counts only when its alpha differs by more than half the range, so slightly
            // different soft edges don't make two faces distinct.
            for (size_t i = 0; i < faces[a].size(); ++i) diff += std::abs(int(faces[a][i]) - int(faces[b][i])) > 128;
            EXPECT_GT(diff, 100) << "faces " << a << " and " << b;
        }
}

TEST(Chests, SevenLooksInBoxOrderAndNamesFindThem) {
    std::set<std::string> looks;
    for (int k = 0; k < 7; ++k) looks.insert(ColorKey(ChestLookFor(k).body) + ColorKey(ChestLookFor(k).band));
    EXPECT_EQ(looks.size(), 7u);
    EXPECT_EQ(ChestLookFor(6).name, "Gold");
    EXPECT_GT(ChestLookFor(6).gems, ChestLookFor(0).gems);
    struct Case {
        const char* name;
        int kind;
    } cases[] = {{"BargainBox", 0}, {"BasicBox", 1}, {"AdvancedBox", 2}, {"EliteBox", 3}, {"BronzeBox", 4},
                 {"SilverBox", 5},  {"GoldBox", 6},  {"Chest3", 3},      {"chest_12", 1},  {"Thing", 1}};
    // A chest's number can give its kind, as in Chest3, but chest_12 and a name that says nothing
    // both come out as 1, the same as BasicBox.
    for (auto& c : cases) EXPECT_EQ(ChestKindFromName(c.name), c.kind) << c.name;
}

TEST(Chests, TheLidTurnsAndTheBodyStays) {
    std::vector<Part> closed, open;
    // Both chests have the same look and differ only in the lid's rotation, so part i of one is
    // compared with part i of the other.
    BuildChest(ChestLookFor(2), Quat{}, closed);
    BuildChest(ChestLookFor(2), Quat::AngleAxis(-110, {1, 0, 0}), open);
    ASSERT_EQ(closed.size(), open.size());
    int moved = 0, still = 0;
    float highest = 0;
    for (size_t i = 0; i < closed.size(); ++i) {
        Vec3 a = closed[i].m.Point({0, 0, 0}), b = open[i].m.Point({0, 0, 0});
        // `highest` is updated only for parts that moved, so a tall part of the body can't satisfy
        // the height check below.
        if ((a - b).Length() > 0.05f) ++moved, highest = std::max(highest, b.y);
        else ++still;
    }
    EXPECT_GE(moved, 4);
    EXPECT_GE(still, 6);
    EXPECT_GT(highest, 0.75f);  // swung up above the box
}
