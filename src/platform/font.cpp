#include "platform/font.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb_truetype.h>
#pragma GCC diagnostic pop

namespace platform {

namespace {
constexpr uint32_t kStar = 0x2605;

// Squared distance transform of one row or column (Felzenszwalb and
// Huttenlocher), in place.
void Edt1(float* f, int n, std::vector<float>& d, std::vector<int>& v, std::vector<float>& z) {
    const float inf = 1e20f;
    int k = 0;
    v[0] = 0, z[0] = -inf, z[1] = inf;
    for (int q = 1; q < n; ++q) {
        float s = ((f[q] + float(q) * q) - (f[v[k]] + float(v[k]) * v[k])) / (2.0f * q - 2.0f * v[k]);
        while (s <= z[k]) {
            --k;
            s = ((f[q] + float(q) * q) - (f[v[k]] + float(v[k]) * v[k])) / (2.0f * q - 2.0f * v[k]);
        }
        ++k, v[k] = q, z[k] = s, z[k + 1] = inf;
    }
    k = 0;
    for (int q = 0; q < n; ++q) {
        while (z[k + 1] < q) ++k;
        d[q] = float(q - v[k]) * float(q - v[k]) + f[v[k]];
    }
    for (int q = 0; q < n; ++q) f[q] = d[q];
}

void Edt2(std::vector<float>& g, int w, int h) {
    size_t n = size_t(std::max(w, h));
    std::vector<float> col(n), d(n), z(n + 1);
    std::vector<int> v(n);
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y) col[size_t(y)] = g[size_t(y * w + x)];
        Edt1(col.data(), h, d, v, z);
        for (int y = 0; y < h; ++y) g[size_t(y * w + x)] = col[size_t(y)];
    }
    for (int y = 0; y < h; ++y) Edt1(&g[size_t(y * w)], w, d, v, z);
}

// Coverage to a signed distance field: 128 on the edge, 128/kPad a pixel.
void ToDistanceField(std::vector<uint8_t>& px, int w, int h) {
    const float inf = 1e20f;
    std::vector<float> outside(px.size()), inside(px.size());
    for (size_t i = 0; i < px.size(); ++i) {
        outside[i] = px[i] >= 128 ? 0 : inf;
        inside[i] = px[i] < 128 ? 0 : inf;
    }
    Edt2(outside, w, h);
    Edt2(inside, w, h);
    for (size_t i = 0; i < px.size(); ++i) {
        // the edge sits half a pixel off the centres; coverage refines it
        float cov = px[i] / 255.0f - 0.5f;
        float dist = std::sqrt(outside[i]) - std::sqrt(inside[i]) - cov;
        float v = 128.0f - dist * (128.0f / Font::kPad);
        px[i] = uint8_t(std::clamp(v, 0.0f, 255.0f));
    }
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !out.empty();
}
}  // namespace

Font::~Font() {
    for (auto* p : info_) delete static_cast<stbtt_fontinfo*>(p);
}

bool Font::Load(const std::string& regular, const std::string& bold, std::string& error, bool bake) {
    const std::string paths[2] = {regular, bold};
    loaded_ = false;
    atlas.clear();
    atlasW = atlasH = 0;
    // Where each glyph goes in the atlas: placed first, drawn once the
    // atlas's height is known.
    struct Placed {
        int face;
        uint32_t cp;
        Glyph* g;
        int x, y, w, h;
    };
    std::vector<Placed> placed;
    const int width = 1024;
    int penX = 1, penY = 1, rowH = 0;
    for (int f = 0; f < 2; ++f) {
        if (!ReadFile(paths[f], data_[f])) {
            error = "cannot read font " + paths[f];
            return false;
        }
        delete static_cast<stbtt_fontinfo*>(info_[f]);
        auto* info = new stbtt_fontinfo;
        info_[f] = info;
        if (!stbtt_InitFont(info, data_[f].data(), stbtt_GetFontOffsetForIndex(data_[f].data(), 0))) {
            error = "cannot read font " + paths[f];
            return false;
        }
        scale_[f] = stbtt_ScaleForPixelHeight(info, kBaseSize);
        if (f == 0) {
            int asc, desc, gap;
            stbtt_GetFontVMetrics(info, &asc, &desc, &gap);
            ascent_ = asc * scale_[0];
            lineHeight_ = (asc - desc + gap) * scale_[0];
        }
        latin_[f].assign(256, Glyph{});
        auto place = [&](uint32_t cp, Glyph& g) {
            g = Glyph{};
            if (stbtt_FindGlyphIndex(info, int(cp)) == 0) return;  // not in this font: the fallback stands in
            g.present = true;
            int adv, lsb;
            stbtt_GetCodepointHMetrics(info, int(cp), &adv, &lsb);
            g.advance = adv * scale_[f];
            int x0, y0, x1, y1;
            stbtt_GetCodepointBitmapBox(info, int(cp), scale_[f], scale_[f], &x0, &y0, &x1, &y1);
            if (x1 <= x0 || y1 <= y0) return;  // a space
            g.x0 = float(x0 - kPad), g.y0 = float(y0 - kPad), g.x1 = float(x1 + kPad), g.y1 = float(y1 + kPad);
            int w = x1 - x0 + 2 * kPad, h = y1 - y0 + 2 * kPad;
            if (penX + w + 1 > width) penX = 1, penY += rowH + 1, rowH = 0;
            placed.push_back({f, cp, &g, penX, penY, w, h});
            penX += w + 1;
            rowH = std::max(rowH, h);
        };
        // ASCII and Latin-1 (names such as "Zoë" typed into a save), the
        // star, and the replacement character drawn for anything else.
        for (uint32_t cp = 32; cp < 256; ++cp)
            if (cp < 127 || cp >= 160) place(cp, latin_[f][cp]);
        place(kStar, star_[f]);
        place(0xFFFD, fallback_[f]);
    }
    if (bake) {
        // Glyphs are rasterised plainly (fast) with room around them; the
        // distance field of the whole atlas is made afterwards in one pass.
        atlasW = width;
        atlasH = 64;
        while (atlasH < penY + rowH + 1) atlasH *= 2;
        atlas.assign(size_t(atlasW) * size_t(atlasH), 0);
        for (const Placed& p : placed) {
            auto* info = static_cast<stbtt_fontinfo*>(info_[p.face]);
            stbtt_MakeCodepointBitmap(info, &atlas[size_t((p.y + kPad) * atlasW + p.x + kPad)], p.w - 2 * kPad,
                                      p.h - 2 * kPad, atlasW, scale_[p.face], scale_[p.face], int(p.cp));
            p.g->u0 = float(p.x) / atlasW, p.g->v0 = float(p.y) / atlasH;
            p.g->u1 = float(p.x + p.w) / atlasW, p.g->v1 = float(p.y + p.h) / atlasH;
        }
        ToDistanceField(atlas, atlasW, atlasH);
    }
    for (int f = 0; f < 2; ++f)
        if (!fallback_[f].present) fallback_[f] = latin_[f]['?'];
    loaded_ = true;
    return true;
}

const Glyph& Font::Get(uint32_t cp, bool bold) const {
    int f = bold ? 1 : 0;
    if (cp == kStar) return star_[f];
    if (cp < latin_[f].size() && latin_[f][cp].present) return latin_[f][cp];
    return fallback_[f];
}

float Font::Kern(uint32_t a, uint32_t b, bool bold) const {
    int f = bold ? 1 : 0;
    if (!info_[f] || a >= 256 || b >= 256) return 0;
    return stbtt_GetCodepointKernAdvance(static_cast<stbtt_fontinfo*>(info_[f]), int(a), int(b)) * scale_[f];
}

std::vector<uint32_t> DecodeUtf8(const std::string& s) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        uint32_t cp = 0xFFFD;
        size_t n = 1;
        if (c < 0x80) cp = c;
        else if ((c >> 5) == 6) n = 2, cp = c & 0x1f;
        else if ((c >> 4) == 14) n = 3, cp = c & 0x0f;
        else if ((c >> 3) == 30) n = 4, cp = c & 0x07;
        else n = 1;
        if (n > 1) {
            bool ok = i + n <= s.size();
            for (size_t k = 1; ok && k < n; ++k) {
                unsigned char cc = static_cast<unsigned char>(s[i + k]);
                if ((cc >> 6) != 2) ok = false;
                else cp = (cp << 6) | (cc & 0x3f);
            }
            if (!ok) cp = 0xFFFD, n = 1;
        }
        out.push_back(cp);
        i += n;
    }
    return out;
}

namespace {
float WordWidth(const Font& font, const std::vector<uint32_t>& cps, size_t a, size_t b, float k, bool bold) {
    float w = 0;
    for (size_t i = a; i < b; ++i) {
        w += font.Get(cps[i], bold).advance * k;
        if (i + 1 < b) w += font.Kern(cps[i], cps[i + 1], bold) * k;
    }
    return w;
}
}  // namespace

std::vector<TextLine> LayoutText(const Font& font, const std::string& text, float size, bool bold, float maxWidth, bool wrap) {
    std::vector<TextLine> lines;
    auto cps = DecodeUtf8(text);
    float k = size / Font::kBaseSize;
    float spaceW = font.Get(' ', bold).advance * k;
    TextLine cur;
    size_t i = 0;
    auto flush = [&] {
        lines.push_back(std::move(cur));
        cur = TextLine{};
    };
    while (i <= cps.size()) {
        if (i == cps.size()) {
            flush();
            break;
        }
        if (cps[i] == '\n') {
            flush();
            ++i;
            continue;
        }
        if (cps[i] == ' ') {
            cur.cps.push_back(' ');
            cur.width += spaceW;
            ++i;
            continue;
        }
        size_t j = i;
        while (j < cps.size() && cps[j] != ' ' && cps[j] != '\n') ++j;
        float ww = WordWidth(font, cps, i, j, k, bold);
        if (wrap && !cur.cps.empty() && cur.width + ww > maxWidth) {
            // drop the trailing spaces of the broken line
            while (!cur.cps.empty() && cur.cps.back() == ' ') cur.cps.pop_back(), cur.width -= spaceW;
            flush();
        }
        cur.cps.insert(cur.cps.end(), cps.begin() + long(i), cps.begin() + long(j));
        cur.width += ww;
        i = j;
    }
    return lines;
}

float FitTextSize(const Font& font, const std::string& text, float size, bool bold, float w, float h, bool wrap,
                  float floor) {
    float s = size;
    float least = std::max(size * 0.4f, std::min(floor, size));
    for (int step = 0; step < 24 && s > least; ++step) {
        auto lines = LayoutText(font, text, s, bold, w, wrap);
        float widest = 0;
        for (auto& l : lines) widest = std::max(widest, l.width);
        float height = lines.size() * font.LineHeight() * s / Font::kBaseSize;
        if (widest <= w + 0.5f && height <= h * 1.08f + 0.5f) return s;
        s *= 0.93f;
    }
    return std::max(s, least);
}

std::string FindFontDir(const std::string& assetsDir) {
    for (std::string d : {assetsDir + "/fonts", std::string("/usr/share/fonts/truetype/dejavu")}) {
        std::ifstream f(d + "/DejaVuSans.ttf");
        if (f) return d;
    }
    return "/usr/share/fonts/truetype/dejavu";
}

LabelText FitLabel(const Font& font, const Label& l, const Rect& r, float scale) {
    LabelText t;
    const float pad = 4;
    Rect in{r.x + pad, r.y, std::max(1.0f, r.w - 2 * pad), r.h};
    float least = kLeastTextPixels / std::max(scale, 1e-3f);
    t.size = FitTextSize(font, l.text, std::max(l.fontSize, least), l.bold, in.w, in.h, l.wrap, least);
    t.lines = LayoutText(font, l.text, t.size, l.bold, in.w, l.wrap);
    float widest = 0;
    for (auto& line : t.lines) widest = std::max(widest, line.width);
    t.h = font.LineHeight() * t.size / Font::kBaseSize * float(t.lines.size());
    t.w = widest;
    t.y = in.y + (in.h - t.h) * 0.5f;
    t.x = l.align == Align::Center ? in.x + (in.w - widest) * 0.5f : l.align == Align::Right ? in.x + in.w - widest : in.x;
    return t;
}

}  // namespace platform
