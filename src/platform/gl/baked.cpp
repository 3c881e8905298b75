/*
 * Builds a texture's chain of halved levels and stores it as a byte string. Encoding writes a
 * 20-byte header and level 0; decoding checks that header against the size the caller expects,
 * then passes the pixels to the same halving function, so a decoded chain matches one made
 * directly from them. BakedDir only works on path text and does not look at the disk.
 */
#include "platform/gl/baked.h"

#include <algorithm>
#include <cstring>

namespace platform::gl {

namespace {
constexpr char kMagic[4] = {'C', 'C', 'T', 'X'};

void Put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char(uint8_t(v >> (8 * i))));
}
// Needs at + 4 <= in.size(). The cast through uint8_t keeps a byte of 0x80 or more from being
// sign-extended over the higher bytes.
uint32_t Get32(const std::string& in, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(in[at + i])) << (8 * i);
    return v;
}
}  // namespace

// px must hold w * h * channels bytes, as the loops index it without a check. It is moved in as
// level 0.
MipChain MakeMipChain(int channels, int w, int h, std::vector<uint8_t> px) {
    MipChain m{w, h, channels, {}};
    m.levels.push_back(std::move(px));
    while (w > 1 || h > 1) {
        // src points into m.levels, so the new level is built apart and pushed only once src is
        // done with: push_back may move the vector's elements.
        const std::vector<uint8_t>& src = m.levels.back();
        // A side that has reached 1 stays there while the other goes on: 4 x 1, 2 x 1, 1 x 1.
        int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
        std::vector<uint8_t> next(size_t(nw) * nh * channels);
        // Each pixel the rounded mean of its 2x2 block, an odd edge's last
        // row or column standing in for the one beyond it.
        const size_t row = size_t(w) * channels;
        for (int y = 0; y < nh; ++y) {
            const uint8_t* a = &src[size_t(std::min(h - 1, y * 2)) * row];
            const uint8_t* b = &src[size_t(std::min(h - 1, y * 2 + 1)) * row];
            uint8_t* out = &next[size_t(y) * nw * channels];
            for (int x = 0; x < nw; ++x) {
                size_t l = size_t(std::min(w - 1, x * 2)) * channels, r = size_t(std::min(w - 1, x * 2 + 1)) * channels;
                // The + 2 rounds to nearest: 10, 11, 11, 11 sum to 43, and 45 / 4 gives 11 where
                // 43 / 4 would give 10.
                for (int c = 0; c < channels; ++c)
                    *out++ = uint8_t((a[l + c] + a[r + c] + b[l + c] + b[r + c] + 2) / 4);
            }
        }
        m.levels.push_back(std::move(next));
        w = nw, h = nh;
    }
    return m;
}

std::string EncodeMipChain(const MipChain& m) {
    std::string out(kMagic, 4);
    Put32(out, uint32_t(m.width));
    Put32(out, uint32_t(m.height));
    Put32(out, uint32_t(m.channels));
    Put32(out, uint32_t(m.levels.size()));
    if (!m.levels.empty()) out.append(reinterpret_cast<const char*>(m.levels[0].data()), m.levels[0].size());
    return out;
}

std::optional<MipChain> DecodeMipChain(const std::string& bytes, int w, int h, int channels) {
    // 20 is the tag plus four 32-bit numbers. The size test has to come before the Get32 calls
    // below, and it also keeps bytes.size() - 20 from wrapping.
    if (w < 1 || h < 1 || channels < 1 || bytes.size() < 20 || bytes.compare(0, 4, kMagic, 4) != 0) return std::nullopt;
    if (Get32(bytes, 4) != uint32_t(w) || Get32(bytes, 8) != uint32_t(h) || Get32(bytes, 12) != uint32_t(channels))
        return std::nullopt;
    uint32_t levels = 1;
    // Must halve exactly as MakeMipChain does, or good data is refused. 896 x 128 counts 10
    // levels.
    for (int lw = w, lh = h; lw > 1 || lh > 1; lw = std::max(1, lw / 2), lh = std::max(1, lh / 2)) ++levels;
    const size_t n = size_t(w) * size_t(h) * size_t(channels);
    if (Get32(bytes, 16) != levels || bytes.size() - 20 != n) return std::nullopt;
    std::vector<uint8_t> px(n);
    std::memcpy(px.data(), bytes.data() + 20, n);
    return MakeMipChain(channels, w, h, std::move(px));
}

std::string BakedDir(const std::string& assetsDir) {
    std::string d = assetsDir;
    while (d.size() > 1 && d.back() == '/') d.pop_back();
    // "game/assets/" gives "game/baked", "assets" gives "baked" and "/assets" gives "/baked".
    size_t slash = d.find_last_of('/');
    if (slash == std::string::npos) return "baked";
    return d.substr(0, slash == 0 ? 1 : slash) + (slash == 0 ? "baked" : "/baked");
}

}  // namespace platform::gl
