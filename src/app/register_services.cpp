// Scripts and button operations of the platform services.
#include "app/scripts.h"
#include "services/scene_loader.h"

namespace app {

using namespace platform;

void RegisterServicesScripts(Engine& engine) {
    (void)engine;
    ScriptRegistry::Get().Add("SceneLoader", [](ScriptContext& c) {
        auto* loader = c.object->AddScript<SceneLoader>();
        c.scene.onStart.push_back([loader] { loader->Start(); });
    });
}

}  // namespace app
