/*
 * Turns scene files into running scenes by matching the script names in them to C++ factories.
 * RegisterAll fills the one ScriptRegistry; BuildScene then loads a file, walks its objects and
 * calls the factory of each named script with a ScriptContext, through which the factory looks up
 * objects, clips and skies. RegisterAll has to run before BuildScene, since an unregistered name
 * throws. Lookup failures are thrown as SceneFileError naming the scene and the object.
 */
#include "app/scripts.h"

#include "platform/host.h"
#include "platform/scene_file.h"

namespace app {

using namespace platform;

ScriptRegistry& ScriptRegistry::Get() {
    static ScriptRegistry r;
    return r;
}

// A repeated name replaces the earlier factory, so registering again for another engine leaves the
// factories that capture an engine holding the newer one.
void ScriptRegistry::Add(const std::string& name, ScriptFactory f) { factories_[name] = std::move(f); }

const ScriptFactory* ScriptRegistry::Find(const std::string& name) const {
    auto it = factories_.find(name);
    return it == factories_.end() ? nullptr : &it->second;
}

namespace {
std::string FieldText(const ScriptContext& c, const std::string& field) {
    if (!c.fields.contains(field) || !c.fields[field].is_string())
        throw SceneFileError(c.scene.Name() + ": " + c.object->Path() + ": script " + c.object->scriptName +
                             " needs the text field \"" + field + "\"");
    return c.fields[field].get<std::string>();
}
}  // namespace

// "/UI/Title" is searched from the scene, "Title" from the script's own object. The result is not
// null: a missing field or object throws.
Object* ScriptContext::Ref(const std::string& fieldName) const {
    std::string path = FieldText(*this, fieldName);
    Object* o = path.size() > 0 && path[0] == '/' ? scene.Find(path) : object->Find(path);
    if (!o)
        throw SceneFileError(scene.Name() + ": " + object->Path() + ": script " + object->scriptName + " field \"" +
                             fieldName + "\": no object at " + path);
    return o;
}

// The field is optional: without a text value the field's own name is the clip name, so
// Clip("hitSFX") looks for a clip called hitSFX.
const AudioClip* ScriptContext::Clip(const std::string& fieldName) const {
    std::string name = fields.contains(fieldName) && fields[fieldName].is_string()
                           ? fields[fieldName].get<std::string>()
                           : fieldName;
    const AudioClip* c = scene.Clip(name);
    if (!c)
        throw SceneFileError(scene.Name() + ": " + object->Path() + ": script " + object->scriptName +
                             ": no sound clip " + name);
    return c;
}

const Sky* ScriptContext::SkyRef(const std::string& fieldName) const {
    std::string name = fields.contains(fieldName) && fields[fieldName].is_string()
                           ? fields[fieldName].get<std::string>()
                           : fieldName;
    const Sky* s = scene.SkyByName(name);
    if (!s)
        throw SceneFileError(scene.Name() + ": " + object->Path() + ": script " + object->scriptName +
                             ": no sky backdrop " + name);
    return s;
}

void RegisterAll(Engine& engine) {
    RegisterPlatformScripts(engine);
    RegisterDataScripts(engine);
    RegisterPresentationScripts(engine);
    RegisterFlowScripts(engine);
    RegisterBattleScripts(engine);
    RegisterServicesScripts(engine);
}

namespace {
// Depth first, parent before children. A factory can find objects below its own, but their scripts
// are not attached yet; work that needs them belongs in onStart.
void AttachAll(Scene& scene, Object* o) {
    if (!o->scriptName.empty()) {
        const ScriptFactory* f = ScriptRegistry::Get().Find(o->scriptName);
        if (!f)
            throw SceneFileError(scene.Name() + ": " + o->Path() + ": unknown script \"" + o->scriptName + "\"");
        Json fields = o->scriptFields.empty() ? Json::object() : Json::parse(o->scriptFields);
        // The context lives only for this call, so callbacks that a factory queues must capture
        // the script or copied pointers, not the context.
        ScriptContext ctx{scene, o, fields};
        (*f)(ctx);
    }
    for (size_t i = 0; i < o->ChildCount(); ++i) AttachAll(scene, o->Child(i));
}
}  // namespace

std::unique_ptr<Scene> BuildScene(const std::string& nameOrPath) {
    std::string path = nameOrPath;
    // "Main" becomes scenes/Main.json under the assets folder, while a name ending in .json is
    // used as given. The length test keeps size() - 5 from wrapping on short names.
    if (path.size() < 5 || path.substr(path.size() - 5) != ".json") path = AssetsDir() + "/scenes/" + nameOrPath + ".json";
    auto scene = LoadSceneFile(path);
    // Starts at the root's children, so a script named on the root itself would not be attached.
    for (size_t i = 0; i < scene->Root()->ChildCount(); ++i) AttachAll(*scene, scene->Root()->Child(i));
    return scene;
}

}  // namespace app
