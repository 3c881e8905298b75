/*
 * Judges a unit, a roster or a running battle by its plain values, changes nothing, and returns
 * text for the first rule found broken or an empty string when all hold. The unit check is the
 * base: the roster check runs it on units the caller does not vouch for, the battle check on both
 * fighters, and each puts its own prefix before the text. Order matters, because a value is
 * range-checked before it serves as an array index.
 */
#include "monkey/monkey_checks.h"

#include "battle/battle_system.h"

namespace monkey {

namespace {

std::string Str(int v) { return std::to_string(v); }

// Rarity is used directly as the index into the table below, so row 0 is filler that a unit of
// valid rarity never reaches.
struct RarityRow {
    int hpMin, hpMax, moves, attacks, base;
};
// By rarity 1..5: hit points, move count, attacks among them, base amount.
constexpr RarityRow kRows[6] = {
    {0, 0, 0, 0, 0}, {50, 150, 1, 1, 20}, {100, 300, 2, 1, 40}, {250, 500, 4, 2, 75},
    {500, 750, 5, 2, 125}, {750, 999, 6, 2, 175},
};

}  // namespace

std::string CheckUnit(const DataManager::Unit& u) {
    std::string who = "unit \"" + u.name + "\": ";
    if (u.name.empty()) return who + "no name";
    if (u.selected < 0 || u.selected > 4) return who + "battle slot " + Str(u.selected);
    if (u.model < 0 || u.model > 54) return who + "model " + Str(u.model);
    if (u.face < 0 || u.face > 6) return who + "face " + Str(u.face);
    if (u.rarity < 1 || u.rarity > 5) return who + "rarity " + Str(u.rarity);
    const RarityRow& row = kRows[u.rarity];
    if (u.hp < row.hpMin || u.hp > row.hpMax) return who + "hp " + Str(u.hp) + " at rarity " + Str(u.rarity);
    if (int(u.moves.size()) != row.moves) return who + Str(int(u.moves.size())) + " moves at rarity " + Str(u.rarity);
    int attacks = 0;
    bool seen[5] = {};
    // Starts below the lowest type so that a first move of type 0 passes the order test.
    int lastType = -1;
    for (const auto& m : u.moves) {
        std::string mw = who + "move \"" + m.name + "\": ";
        if (m.name.empty()) return mw + "no name";
        if (m.type < 0 || m.type > 4) return mw + "type " + Str(m.type);
        if (m.type < lastType) return who + "moves out of order";
        lastType = m.type;
        if (m.type == 0) {
            ++attacks;
        } else {
            // Only attacks may repeat. At rarity 5, six moves with two attacks therefore means one
            // move of each type 1 to 4.
            if (seen[m.type]) return mw + "a second move of type " + Str(m.type);
            seen[m.type] = true;
        }
        // Both ends are allowed: at rarity 3 the base is 75, so 75 to 150 passes.
        if (m.amount < row.base || m.amount > 2 * row.base) return mw + "amount " + Str(m.amount);
        int lo = 50, hi = 100;
        if (m.type == 2 || m.type == 3) lo = 25, hi = 75;
        if (m.type == 4) lo = 50, hi = 200;
        if (m.rate < lo || m.rate > hi) return mw + "rate " + Str(m.rate);
    }
    if (attacks != row.attacks) return who + Str(attacks) + " attacks at rarity " + Str(u.rarity);
    return "";
}

std::string CheckRecord(const DataManager& d, const DataManager::SelectedUnits& slots,
                        const std::function<bool(const DataManager::Unit&)>& known) {
    if (d.gold < 0) return "gold is " + Str(d.gold);
    if (d.rarity < 1 || d.rarity > 5) return "box rarity level " + Str(d.rarity);
    const DataManager::Unit* holder[5] = {};
    for (const auto& up : d.units) {
        if (!up) return "an empty place in the roster";
        // Tested even for known units, since the slot can change later and indexes holder below.
        if (up->selected < 0 || up->selected > 4) return "roster: unit \"" + up->name + "\": battle slot " + Str(up->selected);
        if (!known || !known(*up)) {
            std::string why = CheckUnit(*up);
            if (!why.empty()) return "roster: " + why;
        }
        if (up->rarity > d.rarity) return "roster: unit \"" + up->name + "\" above the box rarity level";
        if (up->selected > 0) {
            if (holder[up->selected])
                return "battle slot " + Str(up->selected) + " is held by \"" + holder[up->selected]->name +
                       "\" and \"" + up->name + "\"";
            holder[up->selected] = up.get();
        }
    }
    // Slot 0 means not in battle, so holder[1] pairs with slots[0]. Identity is compared, not
    // content, and an empty slot must be null on both sides.
    for (int k = 0; k < 4; ++k)
        if (slots[k] != holder[k + 1])
            return "battle slot " + Str(k + 1) + ": the slot array and the roster disagree";
    return "";
}

// Both unit pointers must be set before the call, as they are dereferenced at once.
std::string CheckBattle(const BattleSystem& b) {
    std::string why = CheckUnit(*b.playerUnit);
    if (!why.empty()) return "player: " + why;
    why = CheckUnit(*b.enemyUnit);
    if (!why.empty()) return "enemy: " + why;
    // Cups count from 0 and rarities from 1, so cup 2 needs an enemy of rarity 3.
    if (b.enemyUnit->rarity != b.difficulty + 1)
        return "enemy of rarity " + Str(b.enemyUnit->rarity) + " in cup " + Str(b.difficulty);
    if (b.playerHP < 0 || b.playerHP > b.playerUnit->hp)
        return "player HP " + Str(b.playerHP) + " of " + Str(b.playerUnit->hp);
    if (b.enemyHP < 0 || b.enemyHP > b.enemyUnit->hp)
        return "enemy HP " + Str(b.enemyHP) + " of " + Str(b.enemyUnit->hp);
    return "";
}

}  // namespace monkey
