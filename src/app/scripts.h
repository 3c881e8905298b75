// The composition root's table of scene scripts. A scene object that names a
// script ("script": "QueryMaker") gets it attached when its scene is built;
// `fields` are the script's scene settings. Each subsystem registers its
// scripts and operations in its own Register function, called from
// RegisterAll in scripts.cpp.
#pragma once
#include <functional>
#include <map>
#include <string>

#include "platform/engine.h"
#include "platform/events.h"

namespace app {

struct ScriptContext {
    platform::Scene& scene;
    platform::Object* object;
    const platform::Json& fields;
    // Resolves a path in the fields: "/x/y" from the scene root, else
    // relative to the object. Throws SceneFileError naming the script.
    platform::Object* Ref(const std::string& fieldName) const;
    const platform::AudioClip* Clip(const std::string& fieldName) const;
    const platform::Sky* SkyRef(const std::string& fieldName) const;
};

using ScriptFactory = std::function<void(ScriptContext&)>;

class ScriptRegistry {
public:
    static ScriptRegistry& Get();
    void Add(const std::string& name, ScriptFactory f);
    const ScriptFactory* Find(const std::string& name) const;

private:
    std::map<std::string, ScriptFactory> factories_;
};

// Per-subsystem registration of scripts and the operations they offer to
// buttons (into engine.operations).
void RegisterAll(platform::Engine& engine);
void RegisterPlatformScripts(platform::Engine& engine);
void RegisterDataScripts(platform::Engine& engine);
void RegisterPresentationScripts(platform::Engine& engine);
void RegisterFlowScripts(platform::Engine& engine);
void RegisterBattleScripts(platform::Engine& engine);
void RegisterServicesScripts(platform::Engine& engine);

// Builds a scene from assets/scenes/<name>.json (or a path ending in .json),
// attaching every object's script. Scripts attach in tree order.
// Scene names are found in platform::AssetsDir().
std::unique_ptr<platform::Scene> BuildScene(const std::string& nameOrPath);

}  // namespace app
