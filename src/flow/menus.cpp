// Screen changes: the title, the menu dispatcher and the main-menu step, the
// error box, and the way back from a battle.
#include <string>

#include "flow/game_controller.h"
#include "presentation/query_maker.h"
#include "services/google_play_manager.h"

using platform::Wait;

// The menu music and the main-menu step are both set one second ahead, so screen and music arrive
// together. Code 0 has no case of its own in DelayFunction and lands in the default branch,
// MainMenuStep.
void GameController::StartGame() {
    HideAllUIs();
    audioPlayer->Stop();
    audioPlayer->PlayOneShot(startSFX);
    audioPlayer->clip = menuMusic;
    audioPlayer->PlayDelayed(1.0f);
    DelayFunction(0, 1.0f);
}

void GameController::ChangeMenu(int f) {
    HideAllUIs();
    audioPlayer->PlayOneShot(menuSFX);
    Fade();
    // Shown when the black dip is fully black.
    DelayFunction(f, 0.5f);
}

void GameController::MenuSound() { audioPlayer->PlayOneShot(menuSFX); }

void GameController::AchievementsButton() {
    audioPlayer->PlayOneShot(menuSFX);
    if (GooglePlayManager::googlePlayEnabled)
        GooglePlayManager::DisplayAchievements();
    else
        ErrorBox(kSignInMessage);
}

void GameController::HideAllUIs() {
    platform::Object* screens[13] = {titleUI,   mainMenuUI, unitsUI, unitPreviewUI, shopUI,    obtainBoxUI, openBoxUI,
                                     battleSelectUI, battleUI, goldUI, creditsUI, confirmBoxUI, noMoneyBoxUI};
    for (platform::Object* s : screens)
        if (s) s->SetActive(false);
}

void GameController::UpdateGoldText() {
    // Takes the first object under goldUI that carries a label, so the label's exact place in that
    // screen does not matter.
    platform::Object* label = goldUI->FindInDescendants([](platform::Object* o) { return o->label != nullptr; });
    if (label) label->SetText(std::to_string(data.gold));
}

// The codes belong to this switch and are not screen positions: 1 shows the roster, which is
// screen 2. Members such as difficulty are read after the wait, so they must still hold the wanted
// value then.
platform::Sequence GameController::DelayFunction(int f, float s) {
    co_await Wait(s);
    switch (f) {
    case -1:
        titleUI->SetActive(true);
        break;
    case 1:
        unitsUI->SetActive(true);
        goldUI->SetActive(true);
        LoadUnitButtons();
        Camera(1);
        break;
    case 2:
        shopUI->SetActive(true);
        goldUI->SetActive(true);
        Camera(2);
        break;
    case 3:
        battleSelectUI->SetActive(true);
        goldUI->SetActive(true);
        Camera(3);
        break;
    case 4:
        battleUI->SetActive(true);
        if (battle) battle->StartNewBattle(difficulty);
        break;
    case 5:
        creditsUI->SetActive(true);
        if (platform::Object* text = creditsUI->Child(1); text && text->scroll) text->scroll->position = 1;
        Camera(4);
        break;
    case 6:
        openBoxUI->SetActive(true);
        Camera(2);
        break;
    default:
        MainMenuStep();
        break;
    }
}

void GameController::MainMenuStep() {
    // Sales and slot changes only set the flag, so a run of them costs one save here.
    if (dirtyFlag) {
        data.Save();
        dirtyFlag = false;
    }
    if (rewardBox == -1) {
        std::string today = DataManager::DateToday();
        if (data.date != today) {
            // Stored before the popup because ObtainBoxBox puts the date in its message; it also
            // keeps a second visit on the same day from giving another box.
            data.date = today;
            ObtainBoxBox(-1);
        }
    } else {
        // A prize box goes first; the daily check waits for the next visit.
        ObtainBoxBox(rewardBox);
        // Cleared once announced, or the next visit would offer the same prize again.
        rewardBox = -1;
    }
    mainMenuUI->SetActive(true);
    Camera(0);
    for (QueryMaker* stand : {unitPreview, unitPlayer, unitEnemy})
        if (stand) stand->DestroyUnit();
}

void GameController::ErrorBox(const std::string& s) {
    noMoneyBoxUI->Child(0)->Child(0)->SetText(s);
    noMoneyBoxUI->SetActive(true);
}

void GameController::FinishBattle(int r) {
    // Held until MainMenuStep runs half a second later; -1 means no prize, and the daily check
    // takes its turn.
    rewardBox = r;
    HideAllUIs();
    UpdateGoldText();
    audioPlayer->Stop();
    audioPlayer->clip = menuMusic;
    audioPlayer->PlayDelayed(0.5f);
    Fade();
    DelayFunction(0, 0.5f);
}
