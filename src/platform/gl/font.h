// The UI font: DejaVu Sans, regular and bold, baked at start-up into one
// signed-distance atlas (ASCII and the star U+2605), so text stays sharp at
// every size the window is scaled to. Layout is here too, free of GL, so
// that fitting and wrapping can be tested.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace platform::gl {

struct Glyph {
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;  // atlas coordinates, 0..1
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // quad relative to the pen, at the base size, y down
    float advance = 0;
    bool present = false;
};

class Font {
public:
    static constexpr float kBaseSize = 40;  // pixel size the atlas is baked at
    static constexpr int kPad = 5;          // distance field reach, atlas pixels

    // Loads and bakes; false with a message when a font file is missing.
    bool Load(const std::string& regular, const std::string& bold, std::string& error);
    bool Loaded() const { return !atlas.empty(); }

    const Glyph& Get(uint32_t codepoint, bool bold) const;
    float Kern(uint32_t a, uint32_t b, bool bold) const;
    float Ascent() const { return ascent_; }    // at the base size
    float LineHeight() const { return lineHeight_; }

    std::vector<uint8_t> atlas;  // one channel
    int atlasW = 0, atlasH = 0;

private:
    std::vector<uint8_t> data_[2];
    void* info_[2] = {nullptr, nullptr};
    std::vector<Glyph> ascii_[2];
    Glyph star_[2];
    float scale_[2] = {1, 1};
    float ascent_ = 0, lineHeight_ = 0;
public:
    Font() = default;
    ~Font();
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

}  // namespace platform::gl
