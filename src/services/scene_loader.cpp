#include "services/scene_loader.h"

#include "services/google_play_manager.h"

using namespace platform;

AsyncLoad* SceneLoader::asyncLoad = nullptr;
int SceneLoader::callbacks = 0;

void SceneLoader::Start() {
    // The load first, so that its handle exists before any sign-in answer.
    LoadYourAsyncScene();
    GooglePlayManager::Init();
}

Sequence SceneLoader::LoadYourAsyncScene() {
    Engine* e = Engine::Current();
    asyncLoad = e->LoadSceneAsync(kMainScene);
    asyncLoad->allowSceneActivation = false;
    // The engine drops this sequence with the boot scene when "Main" is
    // shown; until then it only watches.
    co_await WaitUntil([] { return !asyncLoad || asyncLoad->isDone; });
}

void SceneLoader::Callback() {
    Engine* e = Engine::Current();
    // The engine frees the handle once the main scene is shown: only a load
    // still pending is ours to release.
    if (!asyncLoad || !e || e->PendingLoad() != asyncLoad) return;
    if (asyncLoad->allowSceneActivation) return;
    asyncLoad->allowSceneActivation = true;
    ++callbacks;
}

void SceneLoader::ResetProcessState() {
    asyncLoad = nullptr;
    callbacks = 0;
}
