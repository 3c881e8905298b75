// The boot scene's one script: loads "Main" in the background with its
// activation held back while the player is signed in and the cloud saved
// game is read; Callback() lets the main scene in.
#pragma once
#include "platform/engine.h"
#include "platform/sequence.h"

class SceneLoader {
public:
    // The background load of "Main" (owned by the engine; none before the
    // boot scene starts and once the main scene is shown).
    static platform::AsyncLoad* asyncLoad;

    static constexpr const char* kMainScene = "Main";

    // Boot scene start: begin the held load, then start the sign-in.
    void Start();
    platform::Sequence LoadYourAsyncScene();

    // Releases the main scene. Meant to be called once per boot; later calls
    // do nothing.
    static void Callback();
    // How many times Callback() has released a boot (0 or 1; tests).
    static int callbacks;

    static void ResetProcessState();
};
