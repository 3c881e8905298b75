// The engine's own sample scene (assets/scenes/Sample.json): a title that
// appears after 0.2 s, a button that writes a label, plays a clip and moves
// the camera, and one that hides a panel. It exercises the engine without
// the game, for engine tests and for anyone porting the engine.
#include "app/scripts.h"
#include "platform/log.h"
#include "platform/sequence.h"

namespace app {

using namespace platform;

namespace {

struct SampleDemo {
    Object* title = nullptr;
    Object* message = nullptr;
    Object* rig = nullptr;
    const AudioClip* click = nullptr;
    Scene* scene = nullptr;
    int presses = 0;

    Sequence ShowTitle() {
        co_await Wait(0.2f);
        title->SetActive(true);
    }
    void Say() {
        ++presses;
        message->SetText("Pressed " + std::to_string(presses) + (presses == 1 ? " time" : " times"));
        scene->audio.PlayOneShot(click);
        size_t n = rig->ChildCount();
        for (size_t i = 0; i < n; ++i) rig->Child(i)->SetCameraEnabled(i == size_t(presses) % n);
        Log("sample pressed");
    }
};

}  // namespace

void RegisterPlatformScripts(Engine& engine) {
    ScriptRegistry::Get().Add("SampleDemo", [&engine](ScriptContext& c) {
        auto* d = c.object->AddScript<SampleDemo>();
        d->title = c.Ref("title");
        d->message = c.Ref("message");
        d->rig = c.Ref("cameras");
        d->click = c.Clip("click");
        d->scene = &c.scene;
        c.scene.onStart.push_back([d] {
            d->title->SetActive(false);
            d->ShowTitle();
        });
        engine.operations.Add("SampleSay", [d] { d->Say(); });
    });
}

}  // namespace app
