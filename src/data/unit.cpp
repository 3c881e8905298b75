// Unit and move generation, descriptions and orderings.
#include <algorithm>
#include <cstdint>

#include "data/data_manager.h"
#include "data/name_generator.h"
#include "platform/random.h"
#include "platform/strings.h"

using platform::Random;

namespace {

// Rarities 1 to 5 have a base of their own; a value outside that range falls back to 1, so a move
// is still made.
int AmountBase(int r) {
    switch (r) {
        case 1: return 20;
        case 2: return 40;
        case 3: return 75;
        case 4: return 125;
        case 5: return 175;
        default: return 1;
    }
}

// The difference as a comparison result, without overflow on odd values.
int Difference(int64_t a, int64_t b) {
    // Both operands are already 64-bit, so two ints at opposite extremes subtract without
    // wrapping; the clamp then keeps the sign when narrowing.
    int64_t d = a - b;
    return static_cast<int>(std::clamp<int64_t>(d, INT32_MIN, INT32_MAX));
}

// A nonzero selected from 1 to 9 gives 900 down to 100, above the rarities 1 to 5 that unselected
// units use as their key.
int64_t SortKey(const DataManager::Unit& u) {
    return u.selected != 0 ? 1000 - 100 * static_cast<int64_t>(u.selected) : u.rarity;
}

}  // namespace

DataManager::Move::Move(int r, int t) {
    name = NameGenerator::GenAttackName(t);
    type = t;
    const int base = AmountBase(r);
    // Single precision on purpose: the nearest float to 1.3 times 40 is 52,
    // where a double product would truncate to 51.
    const float f = Random::Range(1.0f, 2.0f);
    const float product = f * static_cast<float>(base);
    amount = static_cast<int>(product);
    // The same roll drives both numbers in opposite directions: a stronger move is less reliable.
    // With r = 2 and f = 1.5, amount is 60 and b is 25, so an attack gets rate 75, a dodge 50 and
    // a charge 125.
    const float reliability = (2.0f - f) * 50.0f;
    const int b = static_cast<int>(reliability);
    switch (t) {
        case kDodge:
        case kDefend: rate = 25 + b; break;
        case kCharge: rate = 50 + 3 * b; break;
        default: rate = 50 + b; break;
    }
    animation = NameGenerator::GenAttackAnim();
}

std::string DataManager::Move::Tooltip() const {
    using platform::Cat;
    switch (type) {
        case kHeal: return Cat({"Recover ", std::to_string(amount), " HP."});
        case kDodge: return Cat({"Dodge the next enemy attack. ", std::to_string(rate), "% chance."});
        case kDefend:
            // For this type rate is the share of damage that still lands, so a rate of 62 reads as
            // 38%. Widening first keeps an extreme rate from overflowing the subtraction.
            return Cat({"Reduce the damage you take from the next enemy attack by ",
                        std::to_string(100 - static_cast<int64_t>(rate)), "%."});
        case kCharge: return Cat({"Buff the power of your next attack by ", std::to_string(rate), "%."});
        default:
            return Cat({"Deal ", std::to_string(amount), " damage to the enemy. ", std::to_string(rate), "% hit rate."});
    }
}

int DataManager::Move::CompareTo(const Move& a, const Move& b) { return Difference(a.type, b.type); }

DataManager::Unit::Unit(int r) {
    selected = 0;
    name = NameGenerator::GenName();
    model = Random::Range(0, 55);
    animation = NameGenerator::GenAnim();
    face = Random::Range(0, 7);
    rarity = r;
    switch (r) {
        case 1: hp = Random::Range(50, 151); break;
        case 2: hp = Random::Range(100, 301); break;
        case 3: hp = Random::Range(250, 501); break;
        case 4: hp = Random::Range(500, 751); break;
        case 5: hp = Random::Range(750, 1000); break;
        default: hp = 1; break;
    }
    moves.clear();

    // The shuffle picks which special types a unit below rarity 5 goes without: rarity 4 skips
    // t[0], rarity 2 keeps just t[3], and rarity 5 takes all four plus two attacks.
    std::array<int, 4> t = {kHeal, kDodge, kDefend, kCharge};
    Shuffle(t);
    // Creation order decides which draws go to which move; keep it.
    auto add = [&](int type) { moves.emplace_back(r, type); };
    switch (r) {
        case 5: add(t[0]); add(t[1]); add(t[2]); add(kAttack); add(t[3]); add(kAttack); break;
        case 4: add(t[1]); add(t[2]); add(kAttack); add(t[3]); add(kAttack); break;
        case 3: add(t[2]); add(kAttack); add(t[3]); add(kAttack); break;
        case 2: add(t[3]); add(kAttack); break;
        default: add(kAttack); break;
    }
    // Sorting by type hides the shuffled order; std::sort promises no particular order between two
    // attacks.
    std::sort(moves.begin(), moves.end(),
              [](const Move& a, const Move& b) { return Move::CompareTo(a, b) < 0; });
}

// The arguments are swapped so larger keys come first: selected 1, then selected 2, then
// unselected units from the highest rarity down.
int DataManager::Unit::CompareTo(const Unit& a, const Unit& b) { return Difference(SortKey(b), SortKey(a)); }
