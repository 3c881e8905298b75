// The UI font: DejaVu Sans, regular and bold, as the build bakes it into
// the glyph atlas file (platform/glyph_atlas.h): signed distance fields of
// ASCII, Latin-1, the star U+2605 and a visible fallback (the replacement
// character), so text stays sharp at every size the window is scaled to, and
// the metrics and kerning. Layout is here too, free of GL: the renderer draws
// what it lays out, and the UI layout module (layout.h) reports the same
// sizes to testers without a window.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/object.h"

namespace platform {

struct Glyph {
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;  // atlas coordinates, 0..1
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // quad relative to the pen, at the base size, y down
    float advance = 0;
    bool present = false;
};

class Font {
public:
    static constexpr float kBaseSize = 40;  // pixel size the metrics and glyph quads are given at

    // Loads the glyph atlas file (with `pixels` false: the metrics only, no
    // atlas); false with a message naming the file when it is missing,
    // cut, damaged or of another version. A failed load leaves no font.
    bool Load(const std::string& atlasFile, std::string& error, bool pixels = true);
    bool Loaded() const { return loaded_; }

    const Glyph& Get(uint32_t codepoint, bool bold) const;
    float Kern(uint32_t a, uint32_t b, bool bold) const;
    float Ascent() const { return ascent_; }    // at the base size
    float LineHeight() const { return lineHeight_; }
    // How far the atlas's value (0..1) moves across one em of distance from
    // a glyph's edge: outlines and shadows are offsets of the edge value.
    float FieldPerEm() const { return fieldPerEm_; }

    std::vector<uint8_t> atlas;  // one channel
    int atlasW = 0, atlasH = 0;

private:
    std::vector<Glyph> latin_[2];  // by code point, 0..255
    Glyph star_[2];
    Glyph fallback_[2];            // drawn for what the font has not
    std::vector<std::pair<uint16_t, float>> kerns_[2];  // (left << 8 | right, adjust), sorted
    float ascent_ = 0, lineHeight_ = 0, fieldPerEm_ = 0;
    bool loaded_ = false;
    void Reset();
public:
    Font() = default;
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
};

// Decodes UTF-8; bad bytes become U+FFFD.
std::vector<uint32_t> DecodeUtf8(const std::string& s);

struct TextLine {
    std::vector<uint32_t> cps;
    float width = 0;  // at the size laid out
};

// Breaks text into lines at `size` pixels: at "\n" always, and at spaces
// when wrapping would exceed maxWidth.
std::vector<TextLine> LayoutText(const Font& font, const std::string& text, float size, bool bold, float maxWidth, bool wrap);

// The largest size up to `size` (and down to 40 % of it, never below
// `floor`) at which the text fits in w x h.
float FitTextSize(const Font& font, const std::string& text, float size, bool bold, float w, float h, bool wrap,
                  float floor = 0);

// The folder holding the glyph atlas file: the assets' fonts/ (an install,
// the page), else the build's fonts/ beside the executable; the assets'
// fonts/ when neither has it, so the load's error names where it belongs.
std::string FindFontDir(const std::string& assetsDir);
// The glyph atlas file in that folder.
std::string GlyphAtlasFile(const std::string& fontDir);

// A label's text as drawn in its box (reference pixels) on a canvas of
// `scale` window pixels a reference pixel: the size it is fitted to (small
// print keeps at least kLeastTextPixels window pixels, overflowing its box a little if it
// must), its lines, and the box the lines fill.
constexpr float kLeastTextPixels = 12;
struct LabelText {
    float size = 0;  // reference pixels
    std::vector<TextLine> lines;
    float x = 0, y = 0, w = 0, h = 0;  // the block of lines, reference pixels
};
LabelText FitLabel(const Font& font, const Label& label, const Rect& box, float scale);

}  // namespace platform
