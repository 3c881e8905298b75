// Start-up of the main scene and loading the player's record.
#include <cstdint>
#include <exception>

#include "flow/game_controller.h"
#include "presentation/camera_controller.h"
#include "presentation/fade_control.h"
#include "services/ad_manager.h"
#include "services/google_play_manager.h"

DataManager GameController::data;
DataManager::SelectedUnits GameController::selectedUnits{};

void GameController::ResetProcessState() {
    selectedUnits = {};  // they point into the record
    ResetHurryHint();
    data = DataManager();
}
GameController* GameController::singleton = nullptr;

GameController::~GameController() {
    if (singleton == this) singleton = nullptr;
}

void GameController::Start() {
    singleton = this;

    platform::Object* screens = self->Child(0);
    platform::Object** fields[13] = {&titleUI,        &mainMenuUI, &unitsUI,   &unitPreviewUI, &shopUI,
                                     &obtainBoxUI,    &openBoxUI,  &battleSelectUI, &battleUI, &goldUI,
                                     &creditsUI,      &confirmBoxUI, &noMoneyBoxUI};
    for (int k = 0; k < 13; ++k) *fields[k] = screens->Child(size_t(k));
    screens->Child(13)->SetActive(true);

    HideAllUIs();

    audioPlayer = &scene->audio;
    if (battle) battle->SetAudioPlayer(audioPlayer);

    DelayFunction(-1, 0.2f);
    LoadData();
    AdManager::Init();
    UpdateGoldText();
}

void GameController::LoadData() {
    // Two tries at most: the cloud copy, then (flag cleared) the save file.
    // Whatever cannot be read or cannot give a slot array counts as a failure.
    for (;;) {
        try {
            DataManager loaded = DataManager::Load();
            DataManager::SelectedUnits slots = loaded.GetSelectedUnits();
            data = std::move(loaded);  // units are held by pointer: slots stay valid
            selectedUnits = slots;
            // A prize box paid before the game was closed is announced at
            // the main menu, as it would have been.
            rewardBox = data.prizeBox;
            return;
        } catch (const std::exception&) {
            if (!GooglePlayManager::loadFromCloud) break;
            GooglePlayManager::loadFromCloud = false;
        }
    }
    data = DataManager();
    selectedUnits = data.GetSelectedUnits();
}

int GameController::AddGold(int gold, int amount) {
    int64_t sum = int64_t(gold) + int64_t(amount);
    if (sum > INT32_MAX) return INT32_MAX;
    if (sum < INT32_MIN) return INT32_MIN;
    return int(sum);
}

bool GameController::InRoster(const Unit* u) const {
    if (!u) return false;
    for (const auto& p : data.units)
        if (p.get() == u) return true;
    return false;
}

void GameController::Camera(int cam) {
    if (CameraController::singleton) CameraController::singleton->ChangeCamera(cam);
}

void GameController::Fade() {
    if (FadeControl::singleton) FadeControl::singleton->Fade();
}
