#include "platform/events.h"

#include <cstdio>

#include "platform/time.h"

namespace platform {

std::string Events::FormatTime(double t) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f", t);
    std::string s = buf;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    if (s == "-0") s = "0";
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

void Events::AppendQuoted(std::string& out, std::string_view s) {
    // Plain text is copied; escapes are written as the library writes them;
    // anything beyond ASCII goes through the library itself (its checks of
    // UTF-8 and its replacement of bad bytes).
    if (!PlainOrValidUtf8(s)) {
        out += Json(std::string(s)).dump(-1, ' ', false, Json::error_handler_t::replace);
        return;
    }
    out.reserve(out.size() + s.size() + 2);
    out += '"';
    size_t run = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;  // bytes past ASCII too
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
    Deliver(t, kind, std::move(line), &fields);
}

void Events::EmitText(const std::string& kind, TextFields fields) {
    if (!Listening()) return;
    double t = Time::playerTime();
    std::string line = "{\"t\":" + FormatTime(t) + ",\"event\":";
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
        Deliver(t, kind, std::move(line), &j);
    } else {
        Deliver(t, kind, std::move(line), nullptr);
    }
}

void Events::Deliver(double t, const std::string& kind, std::string line, Json* fields) {
    if (sink) sink(line);
    if (recentLimit) {
        recent_.push_back(line);
        while (recent_.size() > recentLimit) recent_.pop_front();
    }
    if (capture) captured.push_back(Event{t, kind, fields ? std::move(*fields) : Json::object(), std::move(line)});
}

}  // namespace platform
