// Event lines for scripted sessions and tests: one compact JSON object per
// line, always starting with "t" (game time in seconds) and "event" (its
// kind). Kinds and fields in use:
//   screen {name, shown}        label {path, text}        camera {index}
//   sound {clip, action[, delay]}  fade {kind}            save {text}
//   cloud {op, name, ok}        figure {stand, action, model|code}
//   chest {action, index}       log {text}   achievement {id, progress}
//   ad {placement, result}      sky {name}   dump {...}
#pragma once
#include <deque>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace platform {

using Json = nlohmann::ordered_json;

struct Event {
    double t = 0;
    std::string kind;
    Json fields;  // everything but t and event
    std::string line;
};

class Events {
public:
    void Emit(const std::string& kind, Json fields = Json::object());

    // Where lines go (stdout in a scripted session); none by default.
    std::function<void(const std::string&)> sink;
    // Tests read what happened here; kept only while capturing.
    bool capture = false;
    std::vector<Event> captured;
    // The last lines, for failure reports.
    const std::deque<std::string>& Recent() const { return recent_; }
    size_t recentLimit = 64;

    static std::string FormatTime(double t);

private:
    std::deque<std::string> recent_;
};

// The events of the running engine (a no-op without one).
void Emit(const std::string& kind, Json fields = Json::object());

}  // namespace platform
