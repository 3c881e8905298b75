// The player's record: gold, box rarity level, daily-box date and the roster,
// with the unit and move records nested in it, and the save file Save.data.
//
// Ownership: the roster `units` owns the player's units through unique_ptr,
// so a unit keeps its address for as long as it is in the roster, whatever
// the roster does (sorting, appending, erasing others, moving the whole
// record). Everyone else (battle slots, preview, roster entries, the battle)
// holds a plain `Unit*` into it. Units are never copied; a unit owns its
// moves, which never change after creation, so a `const Move*` into
// `unit->moves` stays valid as long as the unit does.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/random.h"

class DataManager {
public:
    // Move types, as the save file stores them.
    enum MoveType : int { kAttack = 0, kHeal = 1, kDodge = 2, kDefend = 3, kCharge = 4 };

    class Move {
    public:
        std::string name;
        int type = 0;
        int amount = 0;
        int rate = 0;
        int animation = 0;

        Move() = default;  // blank, for the reader
        // A new random move for a unit of rarity r, of type t.
        Move(int r, int t);

        // One-line description shown beside the move.
        std::string Tooltip() const;
        // Negative: a first. Sorts by ascending type.
        static int CompareTo(const Move& a, const Move& b);
    };

    class Unit {
    public:
        int selected = 0;
        std::string name;
        int model = 0;
        int animation = 0;
        int face = 0;
        int rarity = 1;
        int hp = 0;
        std::vector<Move> moves;

        Unit() = default;  // blank, for the reader
        // A new random unit of rarity r (any r; outside 1..5 it is a 1-hp
        // unit with one weak attack).
        explicit Unit(int r);

        // Shared by reference only: a copy would split a battle-slot change
        // from the roster's unit.
        Unit(const Unit&) = delete;
        Unit& operator=(const Unit&) = delete;
        Unit(Unit&&) = default;
        Unit& operator=(Unit&&) = default;

        // Negative: a first. Line-up first in slot order, then by rarity
        // from 5 stars down.
        static int CompareTo(const Unit& a, const Unit& b);
    };

    // Four places, position k-1 for battle slot k; nullptr for an empty slot.
    using SelectedUnits = std::array<Unit*, 4>;

    // Raised by Load when the stored text cannot be read as a record.
    class LoadError : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    int gold = 0;
    int rarity = 1;
    std::string date = "NEW";
    std::vector<std::unique_ptr<Unit>> units;
    // A cup's prize box paid but not opened yet (4..6, the box codes), or
    // kNoPrizeBox. Saved as the extra key "prizeBox" only while one is
    // pending, so that closing the game at the prize popup loses nothing.
    static constexpr int kNoPrizeBox = -1;
    int prizeBox = kNoPrizeBox;

    DataManager() = default;
    DataManager(DataManager&&) = default;
    DataManager& operator=(DataManager&&) = default;

    // Writes the record to Save.data (atomically) and hands the same text to
    // the cloud copy.
    void Save();
    // Set by Load when an unreadable Save.data could not be kept aside (a
    // read-only folder): it is the only copy, so no save of this run writes
    // over it; each save then fails with kFileHeldError (and the player is
    // told, as of any failed save).
    static bool fileHeld;
    static constexpr const char* kFileHeldError =
        "Save.data cannot be read and could not be kept aside, so it is not overwritten";
    // The record to play with: the cloud text when the cloud flag is set,
    // else Save.data, else a new record. With the flag set, a readable
    // Save.data that holds progress the cloud copy never took (see
    // GooglePlayManager::LastCloudStamp) is played instead, and the flag is
    // cleared. Throws LoadError when the text
    // cannot be read; an unreadable text is first kept aside (see
    // docs/save-file.md) so that nothing the player had is lost.
    static DataManager Load();

    // Throws std::out_of_range when a unit holds a slot above 4.
    SelectedUnits GetSelectedUnits() const;
    void SortUnits();
    // Makes a unit of rarity r, adds it to the roster, sorts, saves; returns
    // the roster's own unit.
    Unit* AddNewUnit(int r);
    // Takes a unit out of the roster (a sale); false when it is not in it.
    bool RemoveUnit(const Unit* unit);
    // Today's local date, "yyyy/MM/dd".
    static std::string DateToday();

    // In-place Fisher-Yates from the front, with a generator of its own made
    // anew at each call and seeded from the millisecond tick count (not the
    // shared random source). Works on any container with size() and [].
    template <typename Container>
    static void Shuffle(Container& array) {
        platform::SeededRandom rng(static_cast<uint64_t>(platform::Clock::TickCountMs()));
        const size_t n = array.size();
        for (size_t i = 0; i < n; ++i) {
            size_t j = i + rng.Below(static_cast<uint32_t>(n - i));
            using std::swap;
            swap(array[i], array[j]);
        }
    }

    // The save text of this record, and the record of a save text (throws
    // LoadError). Exposed for the cloud glue, tools and tests.
    std::string ToSaveText() const;
    static DataManager FromSaveText(std::string_view text);
    // One unit in the save format, as it stands inside "units".
    static std::string UnitToText(const Unit& unit);

    // Folder path + "/Save.data".
    static std::string SavePath();
};
