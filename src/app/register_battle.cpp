// Scripts and button operations of this subsystem.
#include "app/scripts.h"

namespace app {

void RegisterBattleScripts(platform::Engine& engine) { (void)engine; }

}  // namespace app
