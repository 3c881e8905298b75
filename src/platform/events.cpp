#include "platform/events.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/strings.h"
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
// The bytes of a word to escape, as their high bits, exactly (no borrow runs
// from one byte into the next): control bytes, and '"' or '\\'.
constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full, kByteOnes = 0x0101010101010101ull;
uint64_t ControlBits(uint64_t w) { return ~(((w & kLow7) + kByteOnes * 0x60) | w | kLow7); }  // below 0x20
uint64_t QuoteBits(uint64_t w) {
    auto zero = [](uint64_t x) { return ~(((x & kLow7) + kLow7) | x | kLow7); };
    return zero(w ^ (kByteOnes * '"')) | zero(w ^ (kByteOnes * '\\'));
}

// How many bytes each byte adds when escaped: \" \\ \b \f \n \r \t, else \u00XX.
struct ExtraTable {
    uint8_t extra[256] = {};
    constexpr ExtraTable() {
        for (int c = 0; c < 0x20; ++c) extra[c] = 5;
        for (int c : {'"', '\\', '\b', '\f', '\n', '\r', '\t'}) extra[c] = 1;
    }
};
constexpr ExtraTable kEscape;
}  // namespace

void Events::AppendQuoted(std::string& out, std::string_view s) {
    // Plain ASCII (keys, paths, names) is copied in one piece.
    if (JsonPlain(s)) {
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
    // Sized exactly first, then written through a pointer: the save event
    // quotes a whole save text, a quote every few bytes.
    auto load64 = [](const char* at) {
        uint64_t w;
        std::memcpy(&w, at, 8);
        return w;
    };
    const size_t n = s.size();
    size_t extra = 0, i = 0;
    for (; i + 8 <= n; i += 8) {
        const uint64_t w = load64(s.data() + i);
        extra += size_t(__builtin_popcountll(QuoteBits(w)));
        if (ControlBits(w))
            for (size_t k = 0; k < 8; ++k)
                if (static_cast<unsigned char>(s[i + k]) < 0x20) extra += kEscape.extra[static_cast<unsigned char>(s[i + k])];
    }
    for (; i < n; ++i) extra += kEscape.extra[static_cast<unsigned char>(s[i])];
    const size_t at = out.size();
    out.resize(at + n + extra + 2 + 8);  // 8: a whole word may be stored at the end
    char* p = out.data() + at;
    *p++ = '"';
    i = 0;
    while (i < n) {
        if (i + 8 <= n) {
            const uint64_t w = load64(s.data() + i), hit = QuoteBits(w) | ControlBits(w);
            std::memcpy(p, &w, 8);
            if (!hit) {
                p += 8;
                i += 8;
                continue;
            }
            const size_t k = size_t(__builtin_ctzll(hit)) / 8;
            p += k;
            i += k;
        }
        const unsigned char c = static_cast<unsigned char>(s[i++]);
        if (!kEscape.extra[c]) {
            *p++ = char(c);
            continue;
        }
        *p++ = '\\';
        switch (c) {
        case '"': *p++ = '"'; break;
        case '\\': *p++ = '\\'; break;
        case '\b': *p++ = 'b'; break;
        case '\f': *p++ = 'f'; break;
        case '\n': *p++ = 'n'; break;
        case '\r': *p++ = 'r'; break;
        case '\t': *p++ = 't'; break;
        default: {
            static constexpr char kHex[] = "0123456789abcdef";
            p[0] = 'u', p[1] = '0', p[2] = '0', p[3] = kHex[c >> 4], p[4] = kHex[c & 15];
            p += 5;
        }
        }
    }
    *p++ = '"';
    out.resize(size_t(p - out.data()));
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
