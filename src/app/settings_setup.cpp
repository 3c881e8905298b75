// The settings in force: read from Settings.json at every start (and every
// restart of a scripted session), and handed to the engine (game speed) and
// the sound device (volumes) whenever they change.
#include "platform/engine.h"
#include "platform/host.h"
#include "platform/settings.h"

namespace app {

void RegisterSettings() {
    platform::Settings::Listeners().push_back([](const platform::Settings& s) {
        platform::Engine* e = platform::Engine::Current();
        if (!e) return;
        e->SetSpeed(s.gameSpeed);
        if (e->audioDevice) e->audioDevice->SetVolumes(s.musicVolume, s.effectsVolume);
    });
    platform::HostRegistry::Get().onSetup.push_back([](platform::Host&) { platform::Settings::Load(); });
}

}  // namespace app
