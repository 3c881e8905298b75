/*
 * Keeps one process-wide set of settings and moves it between memory, JSON text and disk. Load
 * replaces the set from the file and then tells the listeners; SetByName edits a copy, installs
 * it, tells the listeners and saves. Volumes are rounded to hundredths both when read and when
 * written. A listener hears only changes announced after it registers, so one that needs the
 * loaded values must be in the list before Load runs.
 */
#include "platform/settings.h"

#include <cmath>
#include <cstdio>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/numbers.h"

namespace platform {

namespace {

double Hundredths(double v) { return std::round(v * 100) / 100; }

std::string Number(double v) {
    // 0.8 and 1.0 as the file shows them, never 0.800000011920929.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", Hundredths(v));
    // At least one digit stays after the point: 0.8 prints as "0.80" and becomes "0.8", 1 becomes
    // "1.0", and 0.05 keeps both digits.
    std::string s = buf;
    while (s.size() > 3 && s.back() == '0') s.pop_back();
    return s;
}

// False means the key is present but bad; `out` changes only on success. The range is checked
// before rounding, so 0.804 is stored as 0.8 but 1.004 is refused.
bool Volume(const Json& j, const char* key, double& out) {
    auto it = j.find(key);
    if (it == j.end()) return true;  // a missing key keeps its default
    if (!it->is_number()) return false;
    double v = it->get<double>();
    if (!(v >= 0 && v <= 1)) return false;
    out = Hundredths(v);
    return true;
}

}  // namespace

std::string Settings::ToText() const {
    return std::string("{\"musicVolume\":") + Number(musicVolume) + ",\"effectsVolume\":" + Number(effectsVolume) +
           ",\"gameSpeed\":" + std::to_string(gameSpeed) + ",\"reducedMotion\":" + (reducedMotion ? "true" : "false") +
           "}";
}

Json Settings::ToJson() const {
    return Json{{"musicVolume", Hundredths(musicVolume)},
                {"effectsVolume", Hundredths(effectsVolume)},
                {"gameSpeed", gameSpeed},
                {"reducedMotion", reducedMotion}};
}

bool Settings::FromText(const std::string& text, Settings& out) {
    Json j = Json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return false;
    // Starts from the defaults and is filled apart from `out`, so a bad later key cannot leave
    // `out` half changed.
    Settings s;
    if (!Volume(j, "musicVolume", s.musicVolume) || !Volume(j, "effectsVolume", s.effectsVolume)) return false;
    if (auto it = j.find("gameSpeed"); it != j.end()) {
        if (!it->is_number_integer() && !it->is_number_unsigned()) return false;
        // Compared at full width before narrowing: 4294967297 cut to a 32-bit int would pass as 1.
        long long v = it->get<long long>();
        if (v != 1 && v != 2 && v != 4) return false;
        s.gameSpeed = int(v);
    }
    if (auto it = j.find("reducedMotion"); it != j.end()) {
        if (!it->is_boolean()) return false;
        s.reducedMotion = it->get<bool>();
    }
    out = s;
    return true;
}

Settings& Settings::Current() {
    static Settings s;
    return s;
}

std::string Settings::Path() { return files::PersistentDataPath() + "/Settings.json"; }

void Settings::Load() {
    Settings& cur = Current();
    cur = Settings{};
    const std::string path = Path();
    if (files::Exists(path)) {
        std::optional<std::string> text = files::ReadAllText(path, 64 * 1024);
        // An unreadable file is treated like a damaged one.
        if (!text || !FromText(*text, cur)) {
            // Kept for whoever wants to look; the game plays on with the
            // defaults and the next change writes a good file.
            CivilTime t = Clock::Now();
            char stamp[32];
            std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute,
                          t.second);
            std::string aside = files::FreeName(path + ".unreadable-" + stamp);
            if (aside.empty() || !files::Rename(path, aside)) Log("Settings.json is damaged and could not be kept aside");
            cur = Settings{};
        }
    }
    // Runs even when no file was found, so listeners receive the defaults too.
    Changed();
}

std::string Settings::Save() {
    WriteResult r = files::WriteAllTextAtomic(Path(), Current().ToText());
    return r.ok ? "" : r.error;
}

std::string Settings::SetByName(const std::string& key, const std::string& value) {
    // Edits go to a copy: a refused key or value returns before the current settings or the
    // listeners are touched.
    Settings s = Current();
    if (key == "musicVolume" || key == "effectsVolume") {
        double v;
        if (!ParseReal(value, v, 0, 1)) return key + " takes a number from 0 to 1";
        (key == "musicVolume" ? s.musicVolume : s.effectsVolume) = Hundredths(v);
    } else if (key == "gameSpeed") {
        if (value != "1" && value != "2" && value != "4") return "gameSpeed takes 1, 2 or 4";
        s.gameSpeed = value[0] - '0';
    } else if (key == "reducedMotion") {
        if (value != "true" && value != "false") return "reducedMotion takes true or false";
        s.reducedMotion = value == "true";
    } else {
        return "no setting " + key + " (musicVolume, effectsVolume, gameSpeed, reducedMotion)";
    }
    Current() = s;
    Changed();
    // An error from here means only the write failed; the new value is already in force.
    return Save();
}

std::vector<std::function<void(const Settings&)>>& Settings::Listeners() {
    static std::vector<std::function<void(const Settings&)>> l;
    return l;
}

void Settings::Changed() {
    // A listener must not add to or remove from this list while it is called, since that can
    // invalidate the loop's iterators.
    for (auto& fn : Listeners()) fn(Current());
}

}  // namespace platform
