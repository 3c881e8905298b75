// Loading, saving and the roster operations of the player's record.
#include "data/data_manager.h"

#include <algorithm>

#include "platform/files.h"

DataManager::SelectedUnits DataManager::GetSelectedUnits() const {
    SelectedUnits slots{};
    for (const auto& u : units) {
        if (u->selected <= 0) continue;
        if (u->selected > 4) throw std::out_of_range("battle slot " + std::to_string(u->selected) + " has no place");
        slots[static_cast<size_t>(u->selected - 1)] = u.get();
    }
    return slots;
}

void DataManager::SortUnits() {
    std::sort(units.begin(), units.end(),
              [](const std::unique_ptr<Unit>& a, const std::unique_ptr<Unit>& b) { return Unit::CompareTo(*a, *b) < 0; });
}

DataManager::Unit* DataManager::AddNewUnit(int r) {
    units.push_back(std::make_unique<Unit>(r));
    Unit* unit = units.back().get();
    SortUnits();
    Save();
    return unit;
}

bool DataManager::RemoveUnit(const Unit* unit) {
    auto it = std::find_if(units.begin(), units.end(), [&](const std::unique_ptr<Unit>& u) { return u.get() == unit; });
    if (it == units.end()) return false;
    units.erase(it);
    return true;
}

std::string DataManager::DateToday() { return platform::Clock::LocalDate(); }

std::string DataManager::SavePath() { return platform::files::PersistentDataPath() + "/Save.data"; }

// Save, Load and the save text: filled in next.
void DataManager::Save() {}
DataManager DataManager::Load() { return DataManager(); }
std::string DataManager::ToSaveText() const { return {}; }
DataManager DataManager::FromSaveText(std::string_view) { throw LoadError("not implemented yet"); }
std::string DataManager::UnitToText(const Unit&) { return {}; }
