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

void Events::Emit(const std::string& kind, Json fields) {
    if (!sink && !capture && recentLimit == 0) return;
    double t = Time::time();
    std::string line = "{\"t\":" + FormatTime(t) + ",\"event\":" + Json(kind).dump();
    if (fields.is_object())
        for (auto& [k, v] : fields.items())
            line += "," + Json(k).dump() + ":" + v.dump(-1, ' ', false, Json::error_handler_t::replace);
    line += "}";
    if (sink) sink(line);
    if (recentLimit) {
        recent_.push_back(line);
        while (recent_.size() > recentLimit) recent_.pop_front();
    }
    if (capture) captured.push_back(Event{t, kind, std::move(fields), std::move(line)});
}

}  // namespace platform
