// chibicup-sim boxes: how often a loot box gives each star count, by the
// game's own draw, starting from a chosen box rarity level.
#include <array>
#include <cstdio>
#include <string>

#include "flow/game_controller.h"
#include "platform/events.h"
#include "platform/random.h"
#include "sim.h"

namespace {

// Declared ahead because the command needs its address, while the body needs the command for its
// usage errors.
int RunBoxes(const std::vector<std::string>& args);

SimCommand command{
    "boxes", "boxes --box I --level L --count N --seed S [--hold-level] [--json]",
    "Opens N boxes of box index I (-1 daily box, 0-3 shop boxes, 4-6 prize\n"
    "boxes) starting from box rarity level L (1..5), as the game draws them:\n"
    "the level rises with every draw above it, so daily boxes after a lucky\n"
    "draw may give more; --hold-level puts the level back to L after every\n"
    "opening, for the odds of one level. Prints how many openings gave each\n"
    "star count and the level reached; --json prints one JSON object instead.\n"
    "Defaults: --level 1, --count 10000, --seed 1.",
    RunBoxes};

const char* BoxName(int i) {
    // The table starts at the daily box, so an index is shifted by one: -1 reads entry 0 and 6
    // reads entry 7.
    static const char* const names[] = {"Daily Box",    "Bargain Box", "Basic Box",  "Advanced Box",
                                        "Elite Box",    "Bronze Box",  "Silver Box", "Gold Box"};
    return i >= -1 && i <= 6 ? names[i + 1] : "no box";
}

int RunBoxes(const std::vector<std::string>& all) {
    std::vector<std::string> args;
    bool json = false, hold = false;
    // The two bare flags are taken out first, because ParseOptions() treats each option it knows
    // as one that takes a value.
    for (const std::string& a : all) {
        if (a == "--json")
            json = true;
        else if (a == "--hold-level")
            hold = true;
        else
            args.push_back(a);
    }
    sim::Options o = sim::ParseOptions(args, {"box", "level", "count", "seed"});
    if (!o.ok()) return sim::UsageError(command, o.error);
    // No fallback here, so a missing --box is an error. Int() records a problem in o.error, and
    // the one check after the four reads guards every dereference below.
    auto box = o.Int("box", -1, 6);
    auto level = o.Int("level", 1, 5, 1);
    auto count = o.Int("count", 1, 100000000, 10000);
    auto seed = o.Int("seed", 0, INT64_MAX, 1);
    if (!o.ok()) return sim::UsageError(command, o.error);

    platform::SeededRandom rng(static_cast<uint64_t>(*seed));
    // Set before the game makes a draw, so that a seed repeats its run. The generator lives on
    // this stack frame and is taken out again after the loop.
    platform::Random::SetShared(&rng);
    GameController game;
    GameController::data = DataManager();
    GameController::data.rarity = static_cast<int>(*level);
    // Six slots let a star count from 1 to 5 index directly; slot 0 is not printed.
    std::array<int64_t, 6> stars{};
    for (int64_t n = 0; n < *count; ++n) {
        ++stars[size_t(game.CalcBoxRarity(static_cast<int>(*box)))];
        // A draw can raise the level and so change the odds of the next one; putting it back keeps
        // the openings at the same odds.
        if (hold) GameController::data.rarity = static_cast<int>(*level);
    }
    platform::Random::SetShared(nullptr);
    const int reached = GameController::data.rarity;

    std::string out;
    if (json) {
        platform::Json counts = platform::Json::object();
        for (int s = 1; s <= 5; ++s) counts[std::to_string(s)] = stars[size_t(s)];
        platform::Json j{{"box", *box},       {"name", BoxName(int(*box))}, {"level", *level},
                         {"count", *count},   {"seed", *seed},              {"stars", counts},
                         {"levelReached", reached}};
        if (hold) j["holdLevel"] = true;
        // Only the shop boxes, 0 to 3, index the price table; for the daily and prize boxes the
        // key is left out.
        if (*box >= 0 && *box < 4) j["price"] = GameController::kBoxPrice[*box];
        out = j.dump() + "\n";
    } else {
        char line[160];
        std::snprintf(line, sizeof line, "%s (box %d), %lld openings from box rarity level %d, seed %lld:\n",
                      BoxName(int(*box)), int(*box), static_cast<long long>(*count), int(*level),
                      static_cast<long long>(*seed));
        out += line;
        for (int s = 1; s <= 5; ++s) {
            // Pad by glyphs, not bytes: a star is three bytes of UTF-8.
            std::string label = GameController::StarString(s) + std::string(size_t(5 - s), ' ');
            // The count is at least 1, so the division holds: 2500 of 10000 openings print as
            // 25.000%.
            std::snprintf(line, sizeof line, "  %s %12lld  %7.3f%%\n", label.c_str(),
                          static_cast<long long>(stars[size_t(s)]), 100.0 * double(stars[size_t(s)]) / double(*count));
            out += line;
        }
        std::snprintf(line, sizeof line, "box rarity level reached: %d\n", reached);
        out += line;
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    // Output is buffered, so a failed write may only show at the flush; it then becomes exit
    // status 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace
