// Small text helpers that hot paths share.
#pragma once
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

namespace platform {

// Texts made of parts, sized once: the battle's messages and the moves'
// descriptions are made every turn, and a chain of + grows a string (and
// allocates) at almost every part.

inline std::string Cat(std::initializer_list<std::string_view> parts) {
    size_t n = 0;
    for (std::string_view p : parts) n += p.size();
    std::string out;
    out.reserve(n);
    for (std::string_view p : parts) out.append(p);
    return out;
}

// The bytes of a word that a JSON text cannot copy as they are, as their
// high bits: a control byte, '"', '\\' or a byte past ASCII (exact for
// "any": the borrows of the subtractions only run past a byte that already
// counts).
inline uint64_t JsonCareBits(uint64_t w) {
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    const uint64_t quote = w ^ (kOnes * '"'), slash = w ^ (kOnes * '\\');
    const uint64_t control = (w - kOnes * 0x20) & ~w;
    const uint64_t isQuote = (quote - kOnes) & ~quote, isSlash = (slash - kOnes) & ~slash;
    return (control | isQuote | isSlash | w) & kHigh;
}

// Whether a text goes into JSON as it is, between quotes (plain ASCII, no
// control byte, quote or backslash). The save's names and the event lines'
// keys and paths are a few bytes: read in overlapping words that stay
// inside the text, never a byte at a time.
inline bool JsonPlain(std::string_view s) {
    const char* d = s.data();
    const size_t n = s.size();
    const auto load64 = [](const char* at) {
        uint64_t w;
        std::memcpy(&w, at, 8);
        return w;
    };
    const auto load32 = [](const char* at) {
        uint32_t w;
        std::memcpy(&w, at, 4);
        return uint64_t(w);
    };
    uint64_t care = 0;
    if (n >= 8) {
        for (size_t i = 0; i + 8 <= n; i += 8) care |= JsonCareBits(load64(d + i));
        care |= JsonCareBits(load64(d + n - 8));
    } else if (n >= 4) {
        care = JsonCareBits(load32(d) | load32(d + n - 4) << 32);
    } else if (n > 0) {
        const uint64_t a = uint8_t(d[0]), b = uint8_t(d[n / 2]), c = uint8_t(d[n - 1]);
        care = JsonCareBits(a | b << 8 | c << 16 | 0x2020202020000000ull);  // the rest spaces: plain
    }
    return care == 0;
}

}  // namespace platform
