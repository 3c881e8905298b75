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
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

using Json = nlohmann::ordered_json;

struct Event {
    double t = 0;
    std::string kind;
    Json fields;  // everything but t and event
    std::string line;
};

using TextFields = std::initializer_list<std::pair<const char*, std::string_view>>;

class Events {
public:
    void Emit(const std::string& kind, Json fields = Json::object());
    // The same line for fields that are all text, made without a JSON value
    // unless a test is capturing.
    void EmitText(const std::string& kind, TextFields fields);
    // Whether anything reads events; when nothing does, callers may skip
    // making them (paths, copies of save text).
    bool Listening() const { return capture || recentLimit || (sink && (!sinkOpen || sinkOpen())); }

    // Where lines go (stdout in a scripted session); none by default.
    std::function<void(const std::string&)> sink;
    // Whether the sink takes lines right now (unset: always).
    std::function<bool()> sinkOpen;
    // Tests read what happened here; kept only while capturing.
    bool capture = false;
    std::vector<Event> captured;
    // The last lines, for failure reports: kept once a reporter sets a limit.
    const std::deque<std::string>& Recent() const { return recent_; }
    size_t recentLimit = 0;

    static std::string FormatTime(double t);
    // Appends `s` as a JSON string, byte for byte as the JSON library writes
    // it in event lines (UTF-8 kept, invalid bytes replaced).
    static void AppendQuoted(std::string& out, std::string_view s);

private:
    // May take the line's text (a capture keeps it).
    void Deliver(double t, const std::string& kind, std::string& line, Json* fields);
    std::deque<std::string> recent_;
};

// The events of the running engine (a no-op without one).
void Emit(const std::string& kind, Json fields = Json::object());
void EmitText(const std::string& kind, TextFields fields);
bool Listening();

}  // namespace platform
