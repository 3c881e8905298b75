// The game's glue to the rewarded-video ad client: initialised when the main
// scene starts, asked for a video when the player accepts the continue offer,
// and passing a fully watched video on to the battle. Static only.
#pragma once
#include <string>

#include "platform/clients.h"

// Who continues after a fully watched video (the battle; wired by the
// composition root when the battle first becomes active).
class AdCallback {
public:
    virtual ~AdCallback() = default;
    virtual void AdManagerCallback() = 0;
};

class AdManager {
public:
    // The battle to continue after a watched video. The battle sets it when
    // it first becomes active; never cleared within a run.
    static AdCallback* callback;

    static constexpr const char* kPlacement = "rewardedVideo";

    // The game id issued by the ad service (a build setting) and test mode.
    static std::string GameId();
    static constexpr bool kTestMode = false;

    static void Init();
    static void ShowRewardedAd();
    // Finished: the battle continues (callback->AdManagerCallback()).
    // Skipped or failed: nothing happens; the offer stays up.
    static void HandleShowResult(platform::ShowResult result);

    // Back to the state of a freshly started app (tests, the monkey player).
    static void ResetProcessState();
};
