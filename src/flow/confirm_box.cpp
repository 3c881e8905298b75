// The one yes/no dialog for buying a box, entering a cup and selling a unit.
#include <string>

#include "flow/game_controller.h"
#include "presentation/query_maker.h"

const char* const GameController::kBoxQuestion[4] = {
    "Buy Bargain Box for\n5 gold?", "Buy Basic Box for\n50 gold?", "Buy Advanced Box\nfor 500 gold?",
    "Buy Elite Box for\n5000 gold?"};
const char* const GameController::kCupQuestion[5] = {
    "Enter the Beginner Cup?", "Enter the Standard Cup?", "Enter the Advanced Cup?",
    "Enter the Elite Cup for 500 gold?", "Enter the Chaos Cup for 10000 gold?"};
const char* const GameController::kCupSlotMessage[5] = {
    "Please set Unit [1] to enter the Beginner Cup.",
    "Please set Units [1] and [2] to enter the Standard Cup.",
    "Please set Units [1], [2], and [3] to enter the Advanced Cup.",
    "Please set Units [1], [2], [3], and [4] to enter the Elite Cup.",
    "Please set Units [1], [2], [3], and [4] to enter the Chaos Cup."};

int GameController::SalePrice(int r) {
    static constexpr int kPrice[5] = {1, 10, 100, 1000, 10000};
    if (r < 1) r = 1;
    if (r > 5) r = 5;
    return kPrice[r - 1];
}

bool GameController::CheckSelectedUnits(int i) const {
    for (int k = 0; k < i && k < 4; ++k)
        if (!selectedUnits[size_t(k)]) return false;
    return true;
}

void GameController::ConfirmBox(int type) {
    confirmBoxUI->SetActive(true);
    audioPlayer->PlayOneShot(menuSFX);
    confirm = type;

    std::string question = "No message";
    const char* refusal = nullptr;
    if (type >= 0 && type <= 3) {
        question = kBoxQuestion[type];
        if (data.gold < kBoxPrice[type]) refusal = kNotEnoughMoney;
    } else if (type >= 4 && type <= 8) {
        int cup = type - 4;
        question = kCupQuestion[cup];
        // Gold before slots: a player short of both hears about the gold.
        if (data.gold < kCupFee[cup])
            refusal = kNotEnoughMoney;
        else if (!CheckSelectedUnits(kCupSlots[cup]))
            refusal = kCupSlotMessage[cup];
    } else if (type == 9 && selectedUnit) {
        price = SalePrice(selectedUnit->rarity);
        question = "Do you want to sell " + selectedUnit->name + " for " + std::to_string(price) + " gold?";
    }

    if (refusal) {
        confirmBoxUI->SetActive(false);
        ErrorBox(refusal);
        return;
    }
    confirmBoxUI->Child(0)->Child(0)->SetText(question);
}

void GameController::YesInConfirmBox() {
    // Yes answers the question on screen; with the box closed there is none
    // (a repeated tap in the same frame, a stray call), and acting anyway
    // would spend gold that was never tested.
    if (!confirmBoxUI->ActiveInHierarchy()) return;

    switch (confirm) {
    case 0:
    case 1:
    case 2:
    case 3:
        data.gold = AddGold(data.gold, -kBoxPrice[confirm]);
        PrepareLootBox(confirm);
        ClosingSteps();
        break;
    case 4:
    case 5:
    case 6:
        audioPlayer->clip = confirm == 4 ? music1 : confirm == 5 ? music2 : music3;
        difficulty = confirm - 4;
        BattleStart();
        break;
    case 7:
    case 8:
        data.gold = AddGold(data.gold, -kCupFee[confirm - 4]);
        data.Save();  // the fee stays paid whatever happens in the cup
        audioPlayer->clip = confirm == 7 ? music4 : music5;
        difficulty = confirm - 4;
        BattleStart();
        break;
    case 9:
        Sale();
        ClosingSteps();
        break;
    default:
        ClosingSteps();
        break;
    }
}

void GameController::BattleStart() {
    audioPlayer->Stop();
    audioPlayer->PlayDelayed(1.0f);
    HideAllUIs();
    Fade();
    DelayFunction(4, 0.5f);
    ClosingSteps();
}

void GameController::Sale() {
    Unit* sold = selectedUnit;
    if (!InRoster(sold)) return;  // nothing previewed, or already gone
    data.gold = AddGold(data.gold, price);
    selectedUnit = nullptr;  // the unit is freed below
    data.RemoveUnit(sold);
    if (unitPreview) unitPreview->DestroyUnit();
    selectedUnits = data.GetSelectedUnits();
    data.SortUnits();
    dirtyFlag = true;
    LoadUnitButtons();
    unitPreviewUI->SetActive(false);
}

void GameController::ClosingSteps() {
    UpdateGoldText();
    audioPlayer->PlayOneShot(buySFX);
    confirmBoxUI->SetActive(false);
}
