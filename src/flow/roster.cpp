// The roster list, the unit preview and battle-slot selection.
#include <string>

#include "flow/game_controller.h"
#include "flow/unit_button.h"
#include "presentation/query_maker.h"

namespace {
constexpr float kEntryHeight = 62;
}

std::string GameController::StarString(int i) {
    std::string s;
    for (int k = 0; k < (i < 2 ? 1 : i); ++k) s += "★";
    return s;
}

void GameController::LoadUnitButtons() {
    platform::Object* list = unitsUI->Child(1);
    platform::Object* content = list->Child(0);
    // The entries already there are made fresh copies of the template in
    // place (the same state and the same label events as new copies), so a
    // rebuild of 10,000 entries frees and allocates only the difference.
    const size_t want = data.units.size();
    while (content->ChildCount() > want) scene->Destroy(content->Child(content->ChildCount() - 1));

    size_t k = 0;
    for (const auto& unit : data.units) {
        platform::Object* entry = nullptr;
        if (k < content->ChildCount()) {
            entry = content->Child(k);
            if (!scene->CloneOver(unitButton, entry)) {
                // Not a copy of the template any more: new copies from here on.
                while (content->ChildCount() > k) scene->Destroy(content->Child(content->ChildCount() - 1));
                entry = nullptr;
            }
        }
        if (!entry) entry = scene->Clone(unitButton, content);
        entry->Child(0)->SetText(unit->selected > 0 ? "[" + std::to_string(unit->selected) + "] " + unit->name
                                                    : unit->name);
        entry->Child(1)->SetText(StarString(unit->rarity));
        entry->rect.pos.y += kEntryHeight * float(k);  // y points down
        if (UnitButton* b = entry->GetScript<UnitButton>())
            b->u = unit.get();
        else
            entry->AddScript<UnitButton>()->u = unit.get();
        ++k;
    }
    content->rect.size.y = kEntryHeight * float(data.units.size());
    if (list->scroll) list->scroll->position = 1;
}

void GameController::UnitPreviewBox(Unit* u) {
    if (!u) return;
    if (unitPreview) unitPreview->CreateUnit(*u);
    selectedUnit = u;

    platform::Object* panel = unitPreviewUI->Find("Detail");
    panel->Child(0)->SetText(u->name);
    panel->Child(1)->SetText(StarString(u->rarity));
    panel->Child(2)->SetText("HP: " + std::to_string(u->hp));
    for (size_t k = 0; k < 6; ++k) {
        bool has = k < u->moves.size();
        if (has) {
            panel->Child(4 + k)->Child(0)->SetText(u->moves[k].name);
            panel->Child(10 + k)->SetText(u->moves[k].Tooltip());
        }
        panel->Child(4 + k)->SetActive(has);
        panel->Child(10 + k)->SetActive(has);
    }
    const platform::Picture& freeLook = *unitPreviewUI->Find("FreeSlot")->picture;
    const platform::Picture& heldLook = *unitPreviewUI->Find("HeldSlot")->picture;
    for (int s = 1; s <= 4; ++s) {
        platform::Object* slot = panel->Child(size_t(16 + s));
        slot->picture = std::make_unique<platform::Picture>(u->selected == s ? heldLook : freeLook);
    }
    unitPreviewUI->SetActive(true);
}

void GameController::MakePreviewUnitAttack(int i) {
    audioPlayer->PlayOneShot(menuSFX);
    if (unitPreview) unitPreview->AttackUnit(i);
}

void GameController::SelectUnit(int i) {
    audioPlayer->PlayOneShot(menuSFX);
    // Only the four slots exist, and only a previewed unit can take one.
    if (i < 1 || i > 4 || !InRoster(selectedUnit)) return;

    int slot = i;
    if (selectedUnit->selected == i) {
        slot = 0;  // tapping its own slot gives it up
    } else {
        // Whoever holds slot i loses it (every holder, should a damaged
        // record have two).
        for (const auto& other : data.units)
            if (other.get() != selectedUnit && other->selected == i) other->selected = 0;
    }
    selectedUnit->selected = slot;

    data.SortUnits();
    dirtyFlag = true;  // written at the next main-menu step
    selectedUnits = data.GetSelectedUnits();
    LoadUnitButtons();
    UnitPreviewBox(selectedUnit);
}

void UnitButton::ClickMe() {
    GameController* gc = GameController::singleton;
    if (!gc) return;
    gc->MenuSound();
    gc->UnitPreviewBox(u);
}
