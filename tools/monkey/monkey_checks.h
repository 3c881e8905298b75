// The game's invariants as the monkey player checks them, written from the
// records' value ranges rather than from the code that makes the records.
// Each returns "" when all is well, else what is wrong.
#pragma once
#include <functional>
#include <string>

#include "data/data_manager.h"

class BattleSystem;

namespace monkey {

// Every field of a unit and of its moves within the ranges of its rarity.
std::string CheckUnit(const DataManager::Unit& u);
// Gold not below 0, box rarity level 1..5, each battle slot held by at most
// one unit, every unit in range, and the battle-slot array in step with the
// roster. Units never change after they are made but for their battle slot,
// so `known` may tell which ones were checked already (their slot is still
// checked).
std::string CheckRecord(const DataManager& d, const DataManager::SelectedUnits& slots,
                        const std::function<bool(const DataManager::Unit&)>& known = nullptr);
// Both fighters in range and their HP within 0 and their maximum.
std::string CheckBattle(const BattleSystem& b);

}  // namespace monkey
