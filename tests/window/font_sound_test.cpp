// Text layout with the game's font, and the synthesised sounds.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "platform/font.h"
#include "platform/gl/renderer.h"
#include "platform/gl/synth.h"
#include "platform/scene_file.h"

using namespace platform;
using namespace platform::gl;

namespace {
// One Font shared by the font tests and loaded on the first call. A load that fails is reported
// here and leaves `loaded` false, so the next caller tries again; the font comes back either way,
// so a test must check Loaded() before it measures anything.
const Font& TheFont() {
    static Font f;
    static bool loaded = false;
    if (!loaded) {
        std::string dir = FindFontDir(std::string(CHIBI_SOURCE_DIR) + "/assets"), err;
        loaded = f.Load(GlyphAtlasFile(dir), err);
        EXPECT_TRUE(loaded) << err;
    }
    return f;
}

// Loudness in sample units: the samples 300 and -400 give sqrt(250000 / 2), about 354. The squares
// are summed as doubles because they soon outgrow an int, and an empty clip counts as 0, so it
// fails the loudness checks instead of dividing by zero.
double Rms(const std::vector<int16_t>& pcm) {
    double s = 0;
    for (int16_t v : pcm) s += double(v) * v;
    return pcm.empty() ? 0 : std::sqrt(s / double(pcm.size()));
}
}  // namespace

TEST(Font, HasTheStarAndWrapsAndShrinksToFit) {
    const Font& f = TheFont();
    ASSERT_TRUE(f.Loaded());
    EXPECT_TRUE(f.Get(0x2605, false).present);
    EXPECT_TRUE(f.Get(0x2605, true).present);
    EXPECT_GT(f.Get('W', false).advance, f.Get('i', false).advance);

    auto one = LayoutText(f, "Buy Basic Box for\n50 gold?", 30, false, 1000, true);
    ASSERT_EQ(one.size(), 2u);  // the line break is kept
    auto wrapped = LayoutText(f, "Deal 22 damage to the enemy. 94% hit rate.", 20, false, 160, true);
    EXPECT_GE(wrapped.size(), 3u);
    for (auto& l : wrapped) EXPECT_LE(l.width, 161.0f);

    // a long name in a small box comes out smaller, and fits
    std::string text = "AbominableEruption";
    // The name has no space to wrap at, so only a smaller size can bring it inside the 260 by 40
    // box. "Shop" below already fits its box and must keep the size asked for.
    float size = FitTextSize(f, text, 40, true, 260, 40, true);
    EXPECT_LT(size, 40);
    EXPECT_LE(LayoutText(f, text, size, true, 260, true)[0].width, 260.5f);
    EXPECT_FLOAT_EQ(FitTextSize(f, "Shop", 40, true, 400, 80, true), 40);
}

TEST(Font, BadUtf8BecomesReplacementCharacters) {
    // Five code points: the letter, the star from its three bytes, one for the stray 0xFF, and one
    // for each of the two bytes of a star cut short at the end of the string.
    auto cps = DecodeUtf8(std::string("a\xE2\x98\x85") + "\xff" + "\xE2\x98");
    ASSERT_EQ(cps.size(), 5u);
    EXPECT_EQ(cps[0], uint32_t('a'));
    EXPECT_EQ(cps[1], 0x2605u);
    EXPECT_EQ(cps[2], 0xFFFDu);
}

TEST(Sound, EveryClipOfTheMainSceneIsMadeAndAudible) {
    auto s = LoadSceneFile(std::string(CHIBI_SOURCE_DIR) + "/assets/scenes/Main.json");
    ASSERT_GE(s->clips.size(), 17u);
    std::map<std::string, std::vector<int16_t>> made;
    for (auto& [name, clip] : s->clips) {
        SoundRecipe r = ParseRecipe(*clip);
        auto pcm = Synthesize(r);
        EXPECT_GT(pcm.size(), size_t(kSampleRate / 20)) << name;
        EXPECT_GT(Rms(pcm), 800) << name << " is silent";
        // The music flag and the parsed kind must agree. Music runs for more than 8 seconds' worth
        // of samples, an effect for less than 3.
        if (clip->music) {
            EXPECT_EQ(r.kind, SoundKind::Music) << name;
            EXPECT_GT(pcm.size(), size_t(kSampleRate * 8)) << name << ": a music loop of some length";
        } else {
            EXPECT_NE(r.kind, SoundKind::Music) << name;
            EXPECT_LT(pcm.size(), size_t(kSampleRate * 3)) << name;
        }
        // Moved only after the last check that reads `pcm`; the comparisons below need all the
        // clips side by side.
        made[name] = std::move(pcm);
    }
    // the effects a player tells apart, and one theme a cup
    for (auto [a, b] : {std::pair{"attackSFX", "attack2SFX"}, {"hitSFX", "hit2SFX"}, {"menuSFX", "healSFX"},
                        {"victorySFX", "defeatSFX"}, {"music1", "music2"}, {"music4", "music5"}, {"menuMusic", "music1"},
                        {"startSFX", "reveal4SFX"}, {"reveal4SFX", "reveal5SFX"}})
        EXPECT_NE(made[a], made[b]) << a << " and " << b;
    // a rarer unit's reveal rings longer
    EXPECT_LT(made["startSFX"].size(), made["reveal4SFX"].size());
    EXPECT_LT(made["reveal4SFX"].size(), made["reveal5SFX"].size());
    EXPECT_EQ(ParseRecipe(*s->clips.at("menuSFX")).kind, SoundKind::Click);
    EXPECT_EQ(ParseRecipe(*s->clips.at("healSFX")).kind, SoundKind::Heal);
}

TEST(Sound, UnknownRecipesStillMakeASound) {
    AudioClip odd{"odd", "zzz-unheard-of", false};
    auto pcm = Synthesize(odd);
    EXPECT_GT(Rms(pcm), 500);
    AudioClip loop{"loop", "", true};
    EXPECT_EQ(ParseRecipe(loop).kind, SoundKind::Music);
}
