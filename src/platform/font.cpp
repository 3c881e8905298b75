/*
 * Loads glyph metrics, kerning and, if asked, distance-field pixels from one atlas file, then
 * measures and breaks text with them. Load fills per-weight tables (index 0 regular, 1 bold) that
 * Get and Kern look up; every width in the layout code comes from those two, scaled from
 * kBaseSize. FitLabel sits on top: it asks FitTextSize for a size, which lays the text out at
 * shrinking sizes until it fits, then lays it out once more at the size chosen. Load must succeed
 * first, since without it the tables are empty and all widths come out 0.
 */
#include "platform/font.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/assets.h"
#include "platform/glyph_atlas.h"

namespace platform {

namespace {
constexpr uint32_t kStar = 0x2605;

// One read of a regular file straight into `out`, without iostreams (with
// their locales some 60 KB of the page's program); never blocks on a FIFO.
bool ReadFile(const std::string& path, std::vector<uint8_t>& out) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    // Checks the open descriptor, not the path, so the file examined is the one read.
    struct stat st;
    // an atlas is well under a megabyte
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= (64 << 20);
    if (ok) {
        out.resize(size_t(st.st_size));
        size_t got = 0;
        while (ok && got < out.size()) {
            ssize_t r = ::read(fd, out.data() + got, out.size() - got);
            if (r < 0 && errno == EINTR) continue;
            // A read of 0 means the file ended before the size fstat gave, which counts as
            // failure. An empty file skips the loop and succeeds with no bytes; Load's header size
            // check turns it down.
            ok = r > 0;
            if (ok) got += size_t(r);
        }
    }
    ::close(fd);
    return ok;
}

// Also refuses magnitudes above 1e5, so sums and products of metrics stay finite.
bool Finite(std::initializer_list<float> fs) {
    for (float f : fs)
        if (!std::isfinite(f) || std::fabs(f) > 1e5f) return false;
    return true;
}
}  // namespace

// Checks run from the outside in: magic, version, length and checksum come before any field of the
// body is read. Members are filled while parsing goes on, so every failure after the file is read
// must leave through `bad`, which empties them again.
bool Font::Load(const std::string& file, std::string& error, bool pixels) {
    namespace ga = glyph_atlas;
    Reset();
    std::vector<uint8_t> bytes;
    if (!ReadFile(file, bytes)) {
        error = "cannot read the glyph atlas " + file + " (the build makes it: rebuild, or reinstall the game)";
        return false;
    }
    auto bad = [&](const std::string& why) {
        Reset();
        error = "the glyph atlas " + file + " is damaged (" + why + "): rebuild, or reinstall the game";
        return false;
    };
    // The size test must come first: it keeps memcmp and the header reader inside the buffer, and
    // the subtraction in the length check below from wrapping.
    if (bytes.size() < ga::kHeaderSize || std::memcmp(bytes.data(), ga::kMagic, 8) != 0) return bad("not a glyph atlas");
    ga::Reader head{bytes.data() + 8, ga::kHeaderSize - 8};
    uint32_t version = head.U32(), size = head.U32();
    uint64_t sum = head.U64();
    if (version != ga::kVersion) return bad("version " + std::to_string(version) + ", this game reads " + std::to_string(ga::kVersion));
    if (size != bytes.size() - ga::kHeaderSize) return bad("cut short or run on");
    const uint8_t* body = bytes.data() + ga::kHeaderSize;
    if (ga::Checksum(body, size) != sum) return bad("checksum");
    ga::Reader r{body, size};
    // Each read moves the reader on, so the order of these declarations is the order of the fields
    // in the file.
    float layoutSize = r.F32(), bakeSize = r.F32(), spread = r.F32();
    ascent_ = r.F32(), lineHeight_ = r.F32();
    uint32_t w = r.U32(), h = r.U32(), step = r.U32();
    // Finite has to be asked as well as the ranges, because a NaN makes every `<` comparison false
    // and would pass them.
    if (!r.ok() || layoutSize != kBaseSize || !Finite({bakeSize, spread, ascent_, lineHeight_}) || bakeSize < 1 ||
        spread <= 0 || lineHeight_ <= 0 || w == 0 || h == 0 || w > 8192 || h > 8192 || step < 1 || step > ga::kMostStep)
        return bad("header");
    // Baked pixels per em, times field steps per baked pixel, over 255 to bring it to 0..1. With a
    // bake size of 40 and a spread of 8: 40 * 16 / 255, about 2.5.
    fieldPerEm_ = bakeSize * (128.0f / spread) / 255.0f;
    for (int f = 0; f < 2; ++f) {
        latin_[f].assign(256, Glyph{});
        uint32_t n = r.U32();
        // The counts come from the file, so they are capped before they drive a loop or a reserve.
        if (n > 4096) return bad("glyph count");
        for (uint32_t i = 0; i < n && r.ok(); ++i) {
            uint32_t cp = r.U32();
            Glyph g;
            g.present = true;
            g.advance = r.F32();
            g.x0 = r.F32(), g.y0 = r.F32(), g.x1 = r.F32(), g.y1 = r.F32();
            uint32_t ax = r.U16(), ay = r.U16(), aw = r.U16(), ah = r.U16();
            // The 16-bit atlas fields are held in 32 bits, so ax + aw cannot wrap. A glyph may
            // have no picture at all, but not a width without a height.
            if (!Finite({g.advance, g.x0, g.y0, g.x1, g.y1}) || g.advance < 0 || g.x1 < g.x0 || g.y1 < g.y0 ||
                ax + aw > w || ay + ah > h || (aw == 0) != (ah == 0))
                return bad("glyph " + std::to_string(cp));
            if (aw > 0) {
                g.u0 = float(ax) / float(w), g.v0 = float(ay) / float(h);
                g.u1 = float(ax + aw) / float(w), g.v1 = float(ay + ah) / float(h);
            }
            // Other code points are checked like the rest and then dropped; Get answers them with
            // the fallback.
            if (cp < 256) latin_[f][cp] = g;
            else if (cp == kStar) star_[f] = g;
            else if (cp == 0xFFFD) fallback_[f] = g;
        }
        if (!r.ok()) return bad("the glyph table runs past the end");
        uint32_t k = r.U32();
        if (k > 65536) return bad("kerning count");
        kerns_[f].reserve(k);
        for (uint32_t i = 0; i < k && r.ok(); ++i) {
            uint16_t a = r.U8(), b = r.U8();
            float v = r.F32();
            if (!Finite({v})) return bad("kerning");
            kerns_[f].push_back({uint16_t(a << 8 | b), v});
        }
        if (!r.ok()) return bad("the kerning table runs past the end");
        // Kern searches by halves and needs this order.
        std::sort(kerns_[f].begin(), kerns_[f].end());
        if (!fallback_[f].present) fallback_[f] = latin_[f]['?'];
        if (!fallback_[f].present || fallback_[f].u1 <= fallback_[f].u0) return bad("no stand-in glyph");
    }
    // What remains after the tables must be exactly one byte per atlas pixel.
    if (!r.ok() || size - r.at != size_t(w) * h) return bad("atlas size");
    if (pixels) {
        atlas.assign(body + r.at, body + size);
        ga::DecodeRows(atlas.data(), w, h);
        ga::Expand(atlas.data(), atlas.size(), step);
        atlasW = int(w), atlasH = int(h);
    }
    // Set last, so Loaded() is true only after every check has passed.
    loaded_ = true;
    return true;
}

void Font::Reset() {
    for (int f = 0; f < 2; ++f) latin_[f].clear(), kerns_[f].clear(), star_[f] = fallback_[f] = Glyph{};
    ascent_ = lineHeight_ = fieldPerEm_ = 0;
    atlas.clear();
    atlasW = atlasH = 0;
    loaded_ = false;
}

// The size test covers a font not loaded, whose table is empty. The reference points into the font
// and holds only until the next Load.
const Glyph& Font::Get(uint32_t cp, bool bold) const {
    int f = bold ? 1 : 0;
    if (cp == kStar && star_[f].present) return star_[f];
    if (cp < latin_[f].size() && latin_[f][cp].present) return latin_[f][cp];
    return fallback_[f];
}

float Font::Kern(uint32_t a, uint32_t b, bool bold) const {
    int f = bold ? 1 : 0;
    // Without this the key would lose its high bits and match another pair: U+0141 shifted left by
    // 8 and cut to 16 bits looks like 'A' (0x41).
    if (a >= 256 || b >= 256) return 0;
    uint16_t key = uint16_t(a << 8 | b);
    auto& ks = kerns_[f];
    auto it = std::lower_bound(ks.begin(), ks.end(), key, [](const auto& e, uint16_t k) { return e.first < k; });
    return it != ks.end() && it->first == key ? it->second : 0;
}

// The lead byte gives the length and its top bits, and each continuation byte adds six more: C3 A9
// gives 3, then 3 << 6 | 0x29 = E9.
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
            // Only the lead byte is consumed, so decoding resumes at the very next byte: a text
            // cut after E2 98 ends in two U+FFFD.
            if (!ok) cp = 0xFFFD, n = 1;
        }
        out.push_back(cp);
        i += n;
    }
    return out;
}

namespace {
// Kerning counts only between letters inside [a, b); pairs with a neighbouring space are left out.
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
    // Runs one past the end so that the last line is flushed too: empty text gives one empty line,
    // and "a\n" gives two.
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
        // With maxWidth 100, a line of 60 plus a space of 10 and a word of 40 makes 110, so the
        // line ends at 60 and the word starts the next. A word too wide by itself stays whole and
        // overflows.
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
    // A floor above `size` is cut to `size`, so text is never enlarged here. Size 40 with floor 12
    // gives 16, the 40 % limit.
    float least = std::max(size * 0.4f, std::min(floor, size));
    for (int step = 0; step < 24 && s > least; ++step) {
        // Laid out anew at each size, since the line breaks move as the text shrinks.
        auto lines = LayoutText(font, text, s, bold, w, wrap);
        float widest = 0;
        for (auto& l : lines) widest = std::max(widest, l.width);
        float height = lines.size() * font.LineHeight() * s / Font::kBaseSize;
        if (widest <= w + 0.5f && height <= h * 1.08f + 0.5f) return s;
        s *= 0.93f;
    }
    // Reached when no size tried above `least` fitted; the text may then still overflow.
    return std::max(s, least);
}

std::string FindFontDir(const std::string& assetsDir) {
    std::string assets = assetsDir + "/fonts";
    for (const std::string& d : {assets, ExecutableDir() + "/fonts"}) {
        if (d == "/fonts") continue;  // no executable folder known
        struct stat st;
        if (::stat(GlyphAtlasFile(d).c_str(), &st) == 0 && S_ISREG(st.st_mode)) return d;
    }
    return assets;
}

std::string GlyphAtlasFile(const std::string& fontDir) { return fontDir + "/" + glyph_atlas::kFileName; }

LabelText FitLabel(const Font& font, const Label& l, const Rect& r, float scale) {
    LabelText t;
    const float pad = 4;
    Rect in{r.x + pad, r.y, std::max(1.0f, r.w - 2 * pad), r.h};
    // At scale 0.5 the least size is 12 / 0.5 = 24 reference pixels, so a label of 16 is raised to
    // 24 and not shrunk. The lower bound on scale avoids dividing by zero.
    float least = kLeastTextPixels / std::max(scale, 1e-3f);
    t.size = FitTextSize(font, l.text, std::max(l.fontSize, least), l.bold, in.w, in.h, l.wrap, least);
    t.lines = LayoutText(font, l.text, t.size, l.bold, in.w, l.wrap);
    float widest = 0;
    for (auto& line : t.lines) widest = std::max(widest, line.width);
    t.h = font.LineHeight() * t.size / Font::kBaseSize * float(t.lines.size());
    t.w = widest;
    // Text taller than its box gets a negative offset and sticks out equally above and below.
    t.y = in.y + (in.h - t.h) * 0.5f;
    t.x = l.align == Align::Center ? in.x + (in.w - widest) * 0.5f : l.align == Align::Right ? in.x + in.w - widest : in.x;
    return t;
}

}  // namespace platform
