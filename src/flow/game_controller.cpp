/*
 * Gives the controller's shared record, battle slots and instance pointer their storage, and holds
 * method bodies that do no work: they return at once, with a fixed value or the given input where
 * a result is due.
 */
#include "flow/game_controller.h"

DataManager GameController::data;
DataManager::SelectedUnits GameController::selectedUnits{};
// Null until a controller is set, so code that reaches the controller through it, such as
// UnitButton::ClickMe, tests it first.
GameController* GameController::singleton = nullptr;

void GameController::Start() {}
void GameController::LoadData() {}
void GameController::StartGame() {}
void GameController::ChangeMenu(int) {}
void GameController::MenuSound() {}
void GameController::AchievementsButton() {}
void GameController::HideAllUIs() {}
void GameController::UpdateGoldText() {}
// The co_return makes this a coroutine even without a wait.
platform::Sequence GameController::DelayFunction(int, float) { co_return; }
void GameController::ErrorBox(const std::string&) {}
void GameController::FinishBattle(int) {}
void GameController::ConfirmBox(int) {}
void GameController::YesInConfirmBox() {}
bool GameController::CheckSelectedUnits(int) const { return false; }
int GameController::CalcBoxRarity(int) { return 1; }
platform::Sequence GameController::PrepareLootBox(int) { co_return; }
void GameController::ObtainBoxBox(int) {}
void GameController::OkayObtainBox() {}
std::string GameController::StarString(int) { return ""; }
void GameController::LoadUnitButtons() {}
void GameController::UnitPreviewBox(Unit*) {}
void GameController::MakePreviewUnitAttack(int) {}
void GameController::SelectUnit(int) {}
int GameController::AddGold(int gold, int) { return gold; }
void GameController::MainMenuStep() {}
