// chibicup-sim units: generated units, one save-format unit object a line.
#include <cstdio>

#include "data/data_manager.h"
#include "platform/clock.h"
#include "platform/engine.h"
#include "sim.h"

namespace {

int RunUnits(const std::vector<std::string>& args);

SimCommand command{
    "units", "units --rarity R --count N --seed S",
    "Prints N units generated as a box of rarity R would make them (R 1..5; any\n"
    "other whole number shows what the game does with an odd rarity), one\n"
    "save-format unit object a line. The same seed gives the same units.\n"
    "Defaults: --count 1, --seed 1.",
    RunUnits};

int RunUnits(const std::vector<std::string>& args) {
    sim::Options o = sim::ParseOptions(args, {"rarity", "count", "seed"});
    if (!o.ok()) return sim::UsageError(command, o.error);
    auto rarity = o.Int("rarity", INT32_MIN, INT32_MAX);
    auto count = o.Int("count", 0, 10000000, 1);
    auto seed = o.Int("seed", 0, INT64_MAX, 1);
    if (!o.ok()) return sim::UsageError(command, o.error);

    // An engine of our own for the shared random source and game time. A
    // unit's move types are shuffled by a generator seeded from the tick
    // count; a second of game time between units gives each its own shuffle,
    // as units made at different moments of play have, and keeps a run
    // reproducible from the seed.
    platform::Engine engine(static_cast<uint64_t>(*seed));
    platform::Clock::UseSetTime(platform::CivilTime{});
    engine.Step(platform::SecondsToFlicks(static_cast<double>(*seed % 100000)));
    std::string line;
    for (int64_t i = 0; i < *count; ++i) {
        engine.Step(platform::kFlicksPerSecond);
        DataManager::Unit unit(static_cast<int>(*rarity));
        line = DataManager::UnitToText(unit);
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace
