/*
 * Binds script registration, scene building and the host extensions into one `Game` object. It is
 * built on the first call and shared by later ones, so the returned reference stays valid for the
 * run.
 */
#include "app/game.h"

#include "app/save_notice.h"
#include "app/scripts.h"

namespace app {

void RegisterServicesOptions();  // options.cpp
void RegisterWindowOptions();
void RegisterMonkeyOptions();
void RegisterDevCommands();  // devcmd/devcmd.h
void RegisterSettings();     // settings_setup.cpp

namespace {

void RegisterExtensions() {
    // In the order --help lists them.
    RegisterServicesOptions();
#ifdef CHIBI_DEV_TOOLS
    RegisterMonkeyOptions();
#endif
    RegisterWindowOptions();
    RegisterSaveNotice();
    RegisterSettings();
#ifdef CHIBI_DEV_TOOLS
    // Last, so the session commands register after every option.
    RegisterDevCommands();
#endif
}

}  // namespace

const platform::Game& ChibiCup() {
    static const platform::Game game{
        [](platform::Engine& e) { RegisterAll(e); },
        [](const std::string& name) { return BuildScene(name); },
        RegisterExtensions,
        CHIBI_VERSION,
    };
    return game;
}

}  // namespace app
