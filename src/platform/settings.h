// The player's settings: Settings.json in the data folder, apart from the
// save (Save.data keeps its own format). Read at every start; a missing file
// gives the defaults, a damaged one (not JSON, a wrong type, a value out of
// range) gives the defaults too and is kept aside as
// Settings.json.unreadable-YYYYMMDD-HHMMSS, without a word to the player.
// Written atomically, as the save is.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/events.h"

namespace platform {

struct Settings {
    // Volumes in hundredths; a muted sound is a volume of 0 (the screen
    // remembers the volume to bring back).
    double musicVolume = 0.8;    // 0..1
    double effectsVolume = 1.0;  // 0..1
    int gameSpeed = 1;           // 1, 2 or 4
    bool reducedMotion = false;

    // The file's text: {"musicVolume":0.8,"effectsVolume":1.0,"gameSpeed":1,"reducedMotion":false}
    std::string ToText() const;
    // False (and `out` untouched) when the text is not a valid settings file.
    static bool FromText(const std::string& text, Settings& out);
    Json ToJson() const;

    // The settings in force for this process.
    static Settings& Current();
    static std::string Path();  // data folder + "/Settings.json"
    // Reads Settings.json into Current() (defaults when missing or damaged).
    static void Load();
    // Writes Current() to Settings.json; the error text, or "" when written.
    static std::string Save();
    // Sets one key of the file by name from text; an error text, or "".
    static std::string SetByName(const std::string& key, const std::string& value);
    // Called whenever Current() changes (volumes to the sound, speed to the
    // engine); the host and the screens add theirs.
    static std::vector<std::function<void(const Settings&)>>& Listeners();
    static void Changed();
};

}  // namespace platform
