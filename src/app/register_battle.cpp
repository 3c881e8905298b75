// Scripts and button operations of this subsystem: the battle engine on the
// battle screen and the operations its buttons call.
#include "app/scripts.h"
#include "battle/battle_system.h"
#include "platform/scene_file.h"
#include "platform/time.h"

namespace app {

using namespace platform;

namespace {

// A button look kept in the scene (the battle screen's Faces), so the
// scene, not the code, decides what a move button looks like.
Picture FaceAt(ScriptContext& c, const std::string& path) {
    Object* o = c.object->Find(path);
    if (!o || !o->picture)
        throw SceneFileError(c.scene.Name() + ": " + c.object->Path() + ": script BattleSystem needs a picture at " +
                             path);
    return *o->picture;
}

}  // namespace

void RegisterBattleScripts(Engine& engine) {
    ScriptRegistry::Get().Add("BattleSystem", [&engine](ScriptContext& c) {
        auto* b = c.object->AddScript<BattleSystem>();
        b->attackSFX = c.Clip("attackSFX");
        b->attack2SFX = c.Clip("attack2SFX");
        b->hitSFX = c.Clip("hitSFX");
        b->hit2SFX = c.Clip("hit2SFX");
        b->healSFX = c.Clip("healSFX");
        b->blueButton = FaceAt(c, "Faces/BlueButton");
        b->yellowButton = FaceAt(c, "Faces/YellowButton");
        // The scene is built whole before scripts attach, so the panels are
        // in place now: activate at once, well before the first cup.
        b->Activate(c.object);
        c.scene.onUpdate.push_back([b] { b->Tick(Time::deltaTime()); });

        engine.operations.Add("StartBattle", [b] { b->StartBattle(); });
        engine.operations.Add("Move", 0, 5, [b](int m) { b->Move(m); });
        engine.operations.Add("ConfirmMove", [b] { b->ConfirmMove(); });
        engine.operations.Add("YesAdsButton", [b] { b->YesAdsButton(); });
        engine.operations.Add("NoAdsButton", [b] { b->NoAdsButton(); });
    });
}

}  // namespace app
