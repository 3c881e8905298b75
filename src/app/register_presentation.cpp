// Scripts of the presentation: figure stands and scene figures, the chest
// maker and scene chests, the camera rig, the fade overlay and the rotators.
#include "app/scripts.h"
#include "platform/scene_file.h"
#include "presentation/burst.h"
#include "presentation/camera_controller.h"
#include "presentation/chest_animator.h"
#include "presentation/chest_maker.h"
#include "presentation/fade_control.h"
#include "presentation/logo_rotator.h"
#include "presentation/query_controller.h"
#include "presentation/query_maker.h"
#include "presentation/sprite_rotator.h"

namespace app {

using namespace platform;

namespace {

// Puts the scene, the object's path and the script name in front of the message, so the entry to
// mend in the scene file can be found. It does not return, so callers need no return after a
// failed check.
[[noreturn]] void Fail(const ScriptContext& c, const std::string& what) {
    throw SceneFileError(c.scene.Name() + ": " + c.object->Path() + ": script " + c.object->scriptName + ": " + what);
}

// A template list: either the path of a container whose children are the
// templates in order, or an array of paths.
std::vector<Object*> TemplateList(const ScriptContext& c, const std::string& field) {
    // Unlike the fields read by Number, this one has no default: a scene that leaves it out fails
    // to build.
    if (!c.fields.contains(field)) Fail(c, "needs the template list \"" + field + "\"");
    const Json& f = c.fields[field];
    std::vector<Object*> out;
    if (f.is_string()) {
        // Ref throws when nothing is at the path, so box is not null here. Only direct children
        // are taken, in child order, and an empty container gives an empty list.
        Object* box = c.Ref(field);
        for (size_t i = 0; i < box->ChildCount(); ++i) out.push_back(box->Child(i));
    } else if (f.is_array()) {
        for (size_t i = 0; i < f.size(); ++i) {
            if (!f[i].is_string()) Fail(c, "\"" + field + "\" entry " + std::to_string(i) + " is not a path");
            std::string p = f[i].get<std::string>();
            // Same rule as ScriptContext::Ref: a leading slash searches from the scene, anything
            // else from the object that carries the script.
            Object* o = !p.empty() && p[0] == '/' ? c.scene.Find(p) : c.object->Find(p);
            // Entries are counted from 0, so a wrong second path is reported as entry 1.
            if (!o) Fail(c, "\"" + field + "\" entry " + std::to_string(i) + ": no object at " + p);
            out.push_back(o);
        }
    } else {
        Fail(c, "\"" + field + "\" must be a path or a list of paths");
    }
    return out;
}

// A missing field gives the fallback, but a field of another type throws, so "speed": "3" stops
// the build and does not quietly become the default.
template <class T> T Number(const ScriptContext& c, const std::string& field, T otherwise) {
    if (!c.fields.contains(field)) return otherwise;
    if (!c.fields[field].is_number()) Fail(c, "\"" + field + "\" must be a number");
    return c.fields[field].get<T>();
}

}  // namespace

// Nothing is created here. Each factory waits in the registry until AttachAll meets an object
// whose scriptName equals the name given, so renaming one means changing the scene files too.
void RegisterPresentationScripts(Engine& engine) {
    (void)engine;
    auto& r = ScriptRegistry::Get();

    r.Add("QueryMaker", [](ScriptContext& c) {
        auto* s = c.object->AddScript<QueryMaker>();
        s->gameObject = c.object;
        s->modelTemplates = TemplateList(c, "modelTemplates");
    });

    r.Add("QueryController", [](ScriptContext& c) {
        auto* s = c.object->AddScript<QueryController>();
        s->gameObject = c.object;
        // The script's own initial value is the fallback, so the defaults stay in the class and a
        // scene names only what differs.
        s->myAnimation = Number<int>(c, "myAnimation", s->myAnimation);
        s->myFace = Number<int>(c, "myFace", s->myFace);
        // Queued for onStart because factories run while the tree is still being walked, parents
        // before children; scripts further down do not exist yet.
        c.scene.onStart.push_back([s] { s->Start(); });
    });

    r.Add("ChestMaker", [](ScriptContext& c) {
        auto* s = c.object->AddScript<ChestMaker>();
        s->gameObject = c.object;
        s->modelTemplates = TemplateList(c, "modelTemplates");
        c.scene.onStart.push_back([s] { s->Start(); });
        c.scene.onUpdate.push_back([s] { s->Update(); });
    });

    r.Add("ChestAnimator", [](ScriptContext& c) {
        auto* s = c.object->AddScript<ChestAnimator>();
        s->gameObject = c.object;
        c.scene.onStart.push_back([s] { s->Start(); });
        // Registered together with its object through AddWhileShown, where ChestMaker's goes
        // straight into onUpdate. The frame argument is dropped because this Update takes none.
        c.scene.onUpdate.AddWhileShown(c.object, [s](const ShownFrame&) { s->Update(); });
    });

    r.Add("CameraController", [](ScriptContext& c) {
        auto* s = c.object->AddScript<CameraController>();
        s->gameObject = c.object;
        c.scene.onStart.push_back([s] { s->Start(); });
    });

    r.Add("FadeControl", [](ScriptContext& c) {
        if (!c.object->picture) Fail(c, "needs a picture on its own object");
        // Set in code, so a scene's fade object becomes an overlay whatever its file says.
        c.object->overlay = true;
        auto* s = c.object->AddScript<FadeControl>();
        s->gameObject = c.object;
        c.scene.onStart.push_back([s] { s->Start(); });
        c.scene.onLateUpdate.push_back([s] { s->LateUpdate(); });
    });

    r.Add("LogoRotator", [](ScriptContext& c) {
        auto* s = c.object->AddScript<LogoRotator>();
        s->gameObject = c.object;
        c.scene.onUpdate.AddWhileShown(c.object, [s](const ShownFrame& f) { s->Update(f); });
    });

    r.Add("Burst", [](ScriptContext& c) {
        auto* s = c.object->AddScript<Burst>();
        s->gameObject = c.object;
        s->grow = Number<float>(c, "grow", s->grow);
        s->pulse = Number<float>(c, "pulse", s->pulse);
        s->rate = Number<float>(c, "rate", s->rate);
        // Called at once and not from onStart, so it must stay below the three reads above to find
        // the scene's numbers in place.
        s->Start();
        c.scene.onUpdate.AddWhileShown(c.object, [s](const ShownFrame& f) { s->Update(f); });
    });

    r.Add("SpriteRotator", [](ScriptContext& c) {
        auto* s = c.object->AddScript<SpriteRotator>();
        s->gameObject = c.object;
        // The fallback is a literal 0, not the class's initial value as in Burst: a scene without
        // "speed" sets it to 0.
        s->speed = Number<float>(c, "speed", 0.0f);
        c.scene.onUpdate.AddWhileShown(c.object, [s](const ShownFrame& f) { s->Update(f); });
    });
}

}  // namespace app
