// Session additions of the settings: `settings KEY VALUE` sets one key of
// Settings.json as the settings screen would (and writes the file), and the
// `settings` dump field shows what is in force, with the game clock's state.
//   settings musicVolume 0.5 | effectsVolume 0 | gameSpeed 2 | reducedMotion true
#include "app/devcmd/devcmd.h"
#include "platform/settings.h"

namespace app {

using namespace platform;

void RegisterSettingsCommands() {
    auto& r = CommandRegistry::Get();
    HostRegistry::Get().dumpFields["settings"] = [](Session& s) -> Json {
        Json j = Settings::Current().ToJson();
        j["paused"] = s.engine().Paused();
        j["hurrying"] = s.engine().Hurrying();
        return j;
    };
    r.commands.push_back({"settings", "settings KEY VALUE",
                          "set musicVolume|effectsVolume (0..1), gameSpeed (1|2|4) or reducedMotion (true|false)",
                          [](Session& s, const std::vector<std::string>& a) {
                              if (a.size() != 2) throw SessionError("settings takes a key and a value");
                              s.EnsureStarted();
                              std::string err = Settings::SetByName(a[0], a[1]);
                              if (!err.empty()) throw SessionError("settings: " + err);
                          }});
}

}  // namespace app
