// The end of a cup: the fall of the player's unit, the one continue after a
// rewarded ad, and defeat. (The prizes of a cleared cup are paid at the end
// of the move sequence.)
#include "battle/battle_system.h"
#include "flow/game_controller.h"
#include "platform/engine.h"
#include "presentation/camera_controller.h"
#include "services/ad_manager.h"

using platform::Sequence;
using platform::Wait;

namespace {
bool Shown(const platform::Object* o) { return o && o->ActiveInHierarchy(); }
}  // namespace

void BattleSystem::FallenUnit() {
    if (canWatchAd) {
        // One offer a cup; the music plays on and the figures stay.
        canWatchAd = false;
        if (adsUI) adsUI->SetActive(true);
        return;
    }
    current = LoseBattle();
}

void BattleSystem::YesAdsButton() {
    if (!Shown(adsUI)) return;
    PlayFlowClip(&GameController::menuSFX);
    AdManager::ShowRewardedAd();
}

void BattleSystem::NoAdsButton() {
    // Once declined the offer is gone; a second tap must not lose twice.
    if (!Shown(adsUI)) return;
    adsUI->SetActive(false);
    current = LoseBattle();
    PlayFlowClip(&GameController::menuSFX);
}

void BattleSystem::AdManagerCallback() {
    // The ad client answers later: a video that ends after the player has
    // declined (or a second video after the first continued the fight) must
    // not bring a lost or running battle back.
    if (!Shown(adsUI) || !playerUnit) return;
    PlayFlowClip(&GameController::buySFX);
    playerHP = playerUnit->hp / 4;
    UpdateHealth();
    adsUI->SetActive(false);
    HandTurnToPlayer();
}

Sequence BattleSystem::LoseBattle() {
    platform::HurryableWait hurry;
    if (CameraController::singleton) CameraController::singleton->ChangeCamera(9);
    UpdateText(playerUnit->name + " has been defeated. Game over!");
    if (audioPlayer) {
        audioPlayer->Stop();
        PlayFlowClip(&GameController::defeatSFX);
    }
    co_await Wait(6.0f);
    if (GameController* gc = Flow()) gc->FinishBattle(-1);
}
