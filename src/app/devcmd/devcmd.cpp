/*
 * Gathers the separate command groups behind one call, so a host registers them together.
 */
#include "app/devcmd/devcmd.h"

namespace app {

void RegisterDevCommands() {
    RegisterPresentationCommands();
    RegisterFlowCommands();
    RegisterServicesCommands();
    RegisterBattleCommands();
    RegisterWindowCommands();
    RegisterSettingsCommands();
}

}  // namespace app
