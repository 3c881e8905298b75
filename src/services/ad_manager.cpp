/*
 * Passes rewarded-video requests to the ad client and its results to the registered callback.
 * ShowRewardedAd sends both the client's answer and the case of no client through
 * HandleShowResult, so the decision to continue is made in one place.
 */
#include "services/ad_manager.h"

#include "platform/events.h"


#ifndef CHIBI_AD_GAME_ID
#error "CHIBI_AD_GAME_ID is a build setting (see CMakeLists.txt)"
#endif

using namespace platform;

AdCallback* AdManager::callback = nullptr;

std::string AdManager::GameId() { return CHIBI_AD_GAME_ID; }

void AdManager::Init() {
    // Without a client, initialisation is skipped silently, and ShowRewardedAd handles that case
    // itself.
    if (AdClient* c = Ads()) c->Initialize(GameId(), kTestMode);
}

void AdManager::ShowRewardedAd() {
    ShowOptions options;
    options.resultCallback = [](ShowResult r) { HandleShowResult(r); };
    if (AdClient* c = Ads()) {
        c->Show(kPlacement, std::move(options));
        return;
    }
    // No ad client at all: the request fails, as one with no video would.
    HandleShowResult(ShowResult::Failed);
}

void AdManager::HandleShowResult(ShowResult result) {
    if (result != ShowResult::Finished) return;
    // The callback is null until one is registered and after ResetProcessState; a finished video
    // then has no effect.
    if (callback) callback->AdManagerCallback();
}

void AdManager::ResetProcessState() { callback = nullptr; }
