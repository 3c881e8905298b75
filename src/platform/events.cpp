#include "platform/events.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/time.h"

namespace platform {

std::string Events::FormatTime(double t) {
    // Every event of a frame carries the same time (a rebuilt list of
    // 10,000 entries sends 20,000 labels): formatted once.
    static thread_local double lastTime = 0;
    static thread_local std::string last;
    if (!last.empty() && std::memcmp(&t, &lastTime, sizeof t) == 0) return last;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f", t);
    std::string s = buf;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    if (s == "-0") s = "0";
    lastTime = t;
    last = s;
    return s;
}

namespace {
// Well-formed UTF-8 (no overlong forms, no surrogates, nothing past
// U+10FFFF): the library copies such text as it is.
bool PlainOrValidUtf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    size_t n = s.size(), i = 0;
    while (i < n) {
        unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            // ASCII goes eight bytes at a time (a save text is megabytes).
            for (uint64_t w; i + 8 <= n; i += 8) {
                std::memcpy(&w, p + i, 8);
                if (w & 0x8080808080808080ull) break;
            }
            continue;
        }
        size_t len;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        if (i + len > n) return false;
        if (p[i + 1] < lo || p[i + 1] > hi) return false;
        for (size_t k = 2; k < len; ++k)
            if (p[i + k] < 0x80 || p[i + k] > 0xBF) return false;
        i += len;
    }
    return true;
}
}  // namespace

namespace {
// The bytes of a word that are a control byte, '"', '\\' or past ASCII, as
// their high bits (exact for "any": the borrows of the subtractions only run
// past a byte that already counts).
uint64_t CareBits(uint64_t w) {
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    const uint64_t quote = w ^ (kOnes * '"'), slash = w ^ (kOnes * '\\');
    const uint64_t control = (w - kOnes * 0x20) & ~w;
    const uint64_t isQuote = (quote - kOnes) & ~quote, isSlash = (slash - kOnes) & ~slash;
    return (control | isQuote | isSlash | w) & kHigh;
}

// Plain ASCII that is copied as it is, checked in (overlapping) words that
// stay inside the text: keys and names are a few bytes.
bool AllPlain(std::string_view s) {
    const char* d = s.data();
    const size_t n = s.size();
    auto load64 = [](const char* at) {
        uint64_t w;
        std::memcpy(&w, at, 8);
        return w;
    };
    auto load32 = [](const char* at) {
        uint32_t w;
        std::memcpy(&w, at, 4);
        return uint64_t(w);
    };
    uint64_t care = 0;
    if (n >= 8) {
        for (size_t i = 0; i + 8 <= n; i += 8) care |= CareBits(load64(d + i));
        care |= CareBits(load64(d + n - 8));
    } else if (n >= 4) {
        care = CareBits(load32(d) | load32(d + n - 4) << 32);
    } else if (n > 0) {
        const uint64_t a = uint8_t(d[0]), b = uint8_t(d[n / 2]), c = uint8_t(d[n - 1]);
        care = CareBits(a | b << 8 | c << 16 | 0x2020202020000000ull);  // the rest spaces: plain
    }
    return care == 0;
}

// Where the next byte to escape is (a control byte, '"' or '\\'), from i:
// found eight bytes at a time; s.size() when there is none.
size_t NextEscape(std::string_view s, size_t i) {
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    for (uint64_t w; i + 8 <= s.size(); i += 8) {
        std::memcpy(&w, s.data() + i, 8);
        const uint64_t quote = w ^ (kOnes * '"'), slash = w ^ (kOnes * '\\');
        // The first byte that counts (borrows only spoil the bytes after it).
        const uint64_t hit = (((w - kOnes * 0x20) & ~w) | ((quote - kOnes) & ~quote) | ((slash - kOnes) & ~slash)) & kHigh;
        if (hit) return i + size_t(__builtin_ctzll(hit)) / 8;
    }
    for (; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == '"' || c == '\\') return i;
    }
    return s.size();
}
}  // namespace

void Events::AppendQuoted(std::string& out, std::string_view s) {
    // Plain ASCII (keys, paths, names) is copied in one piece.
    if (AllPlain(s)) {
        out.reserve(out.size() + s.size() + 2);
        out += '"';
        out.append(s.data(), s.size());
        out += '"';
        return;
    }
    // Otherwise: escapes are written as the library writes them; anything
    // beyond ASCII goes through the library itself (its checks of UTF-8 and
    // its replacement of bad bytes).
    if (!PlainOrValidUtf8(s)) {
        out += Json(std::string(s)).dump(-1, ' ', false, Json::error_handler_t::replace);
        return;
    }
    out.reserve(out.size() + s.size() + s.size() / 8 + 2);
    out += '"';
    size_t run = 0;
    for (size_t i = NextEscape(s, 0); i < s.size(); i = NextEscape(s, i + 1)) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        out.append(s.data() + run, i - run);
        run = i + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(c));
            out += buf;
        }
        }
    }
    out.append(s.data() + run, s.size() - run);
    out += '"';
}

void Events::Emit(const std::string& kind, Json fields) {
    if (!Listening()) return;
    double t = Time::playerTime();
    std::string line = "{\"t\":" + FormatTime(t) + ",\"event\":";
    AppendQuoted(line, kind);
    if (fields.is_object())
        for (auto& [k, v] : fields.items()) {
            line += ',';
            AppendQuoted(line, k);
            line += ':';
            if (v.is_string())
                AppendQuoted(line, v.get_ref<const std::string&>());
            else
                line += v.dump(-1, ' ', false, Json::error_handler_t::replace);
        }
    line += "}";
    Deliver(t, kind, line, &fields);
}

void Events::EmitText(const std::string& kind, TextFields fields) {
    if (!Listening()) return;
    double t = Time::playerTime();
    size_t room = 32 + kind.size();
    for (auto& [k, v] : fields) room += 6 + std::strlen(k) + v.size();
    // Short lines (labels: a rebuilt list sends tens of thousands) are made
    // in room kept from the last one, unless a sink is making one itself.
    static thread_local std::string kept;
    static thread_local bool keptInUse = false;
    std::string own;
    const bool useKept = room <= 4096 && !keptInUse;
    std::string& line = useKept ? kept : own;
    struct InUse {
        bool on;
        explicit InUse(bool b) : on(b) {
            if (on) keptInUse = true;
        }
        ~InUse() {
            if (on) keptInUse = false;
        }
    } inUse(useKept);
    line.clear();
    line.reserve(room);
    line += "{\"t\":";
    line += FormatTime(t);
    line += ",\"event\":";
    AppendQuoted(line, kind);
    for (auto& [k, v] : fields) {
        line += ',';
        AppendQuoted(line, k);
        line += ':';
        AppendQuoted(line, v);
    }
    line += "}";
    if (capture) {
        Json j = Json::object();
        for (auto& [k, v] : fields) j[k] = std::string(v);
        Deliver(t, kind, line, &j);
    } else {
        Deliver(t, kind, line, nullptr);
    }
}

void Events::Deliver(double t, const std::string& kind, std::string& line, Json* fields) {
    if (sink) sink(line);
    if (recentLimit) {
        recent_.push_back(line);
        while (recent_.size() > recentLimit) recent_.pop_front();
    }
    if (capture) captured.push_back(Event{t, kind, fields ? std::move(*fields) : Json::object(), std::move(line)});
}

}  // namespace platform
