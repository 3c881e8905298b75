// Scripts and button operations of the game flow: the main scene's
// GameController and the roster entries' ClickMe.
#include "app/report.h"
#include "app/scripts.h"
#include "battle/battle_system.h"
#include "flow/game_controller.h"
#include "flow/settings_screen.h"
#include "flow/unit_button.h"
#include "platform/scene_file.h"
#include "presentation/query_maker.h"

namespace app {

using namespace platform;

namespace {

// Buttons reach the controller of the running main scene; before it starts
// (or after it is gone) a press does nothing.
template <class F> std::function<void()> OnController(F f) {
    return [f] {
        if (GameController* g = GameController::singleton) f(*g);
    };
}
template <class F> std::function<void(int)> OnControllerArg(F f) {
    return [f](int i) {
        if (GameController* g = GameController::singleton) f(*g, i);
    };
}

Object* OptionalRef(const ScriptContext& c, const std::string& field) {
    if (!c.fields.contains(field)) return nullptr;
    return c.Ref(field);
}

}  // namespace

void RegisterFlowScripts(Engine& engine) {
    SettingsScreen::Get().Register(engine);
    RegisterReportRow(engine);
    ScriptRegistry::Get().Add("GameController", [](ScriptContext& c) {
        Object* screens = c.object->Child(0);
        if (!screens || screens->ChildCount() < 14)
            throw SceneFileError(c.scene.Name() + ": " + c.object->Path() +
                                 ": script GameController needs the screen container as its first child, "
                                 "with the thirteen screens and one more element");
        auto* g = c.object->AddScript<GameController>();
        g->self = c.object;
        g->scene = &c.scene;
        g->menuMusic = c.Clip("menuMusic");
        g->music1 = c.Clip("music1");
        g->music2 = c.Clip("music2");
        g->music3 = c.Clip("music3");
        g->music4 = c.Clip("music4");
        g->music5 = c.Clip("music5");
        g->victorySFX = c.Clip("victorySFX");
        g->defeatSFX = c.Clip("defeatSFX");
        g->startSFX = c.Clip("startSFX");
        g->menuSFX = c.Clip("menuSFX");
        g->boxGetSFX = c.Clip("boxGetSFX");
        g->buySFX = c.Clip("buySFX");
        g->reveal4SFX = c.Clip("reveal4SFX");
        g->reveal5SFX = c.Clip("reveal5SFX");
        g->skybox1 = c.SkyRef("skybox1");
        g->skybox2 = c.SkyRef("skybox2");
        g->skybox3 = c.SkyRef("skybox3");
        g->skybox4 = c.SkyRef("skybox4");
        g->skybox5 = c.SkyRef("skybox5");
        g->unitButton = c.Ref("unitButton");
        Object* stands[4] = {OptionalRef(c, "unitBox"), OptionalRef(c, "unitPreview"), OptionalRef(c, "unitPlayer"),
                             OptionalRef(c, "unitEnemy")};
        Object* battle = OptionalRef(c, "battle");
        // Scripts further down the tree attach after this one: take them at start.
        c.scene.onStart.push_back([g, stands, battle] {
            QueryMaker** fields[4] = {&g->unitBox, &g->unitPreview, &g->unitPlayer, &g->unitEnemy};
            for (int k = 0; k < 4; ++k) *fields[k] = stands[k] ? stands[k]->GetScript<QueryMaker>() : nullptr;
            // The flow and the battle screen know each other only through
            // this wiring: the flow starts cups, the battle hands back.
            BattleSystem* b = battle ? battle->GetScript<BattleSystem>() : nullptr;
            g->battle = b;
            if (b) b->flow = g;
            g->Start();
        });
    });

    Operations& ops = engine.operations;
    ops.Add("StartGame", OnController([](GameController& g) { g.StartGame(); }));
    ops.Add("ChangeMenu", 0, 6, OnControllerArg([](GameController& g, int f) { g.ChangeMenu(f); }));
    ops.Add("MenuSound", OnController([](GameController& g) { g.MenuSound(); }));
    ops.Add("AchievementsButton", OnController([](GameController& g) { g.AchievementsButton(); }));
    ops.Add("ConfirmBox", 0, 9, OnControllerArg([](GameController& g, int t) { g.ConfirmBox(t); }));
    ops.Add("YesInConfirmBox", OnController([](GameController& g) { g.YesInConfirmBox(); }));
    ops.Add("OkayObtainBox", OnController([](GameController& g) { g.OkayObtainBox(); }));
    ops.Add("MakePreviewUnitAttack", 0, 5, OnControllerArg([](GameController& g, int i) { g.MakePreviewUnitAttack(i); }));
    ops.Add("SelectUnit", 1, 4, OnControllerArg([](GameController& g, int i) { g.SelectUnit(i); }));
    // A roster entry's own button: the entry pressed says which unit.
    ops.Add(Operation{"ClickMe", false, 0, 0, [](Object* source, int) {
                          if (!source) return;
                          if (UnitButton* b = source->GetScript<UnitButton>()) b->ClickMe();
                      }});
}

}  // namespace app
