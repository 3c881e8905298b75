// chibicup-monkey: the monkey player on its own, the same run as
// `chibicup --headless --monkey` with the same options (docs/reliability.md).
#include <cstdio>

#include "app/game.h"
#include "monkey/monkey.h"

// Turns the command line into options and hands them to MonkeyMain, whose result becomes the exit
// status: 0 when the run held, 1 when an invariant broke.
int main(int argc, char** argv) {
    const platform::Game& game = app::ChibiCup();
    platform::Options opts;
    try {
        opts = platform::headless::ParseOptions(game, argc, argv);
    } catch (const std::exception& e) {
        // Options that do not parse end with 2, so a script can tell a mistyped command from a
        // broken invariant.
        std::fprintf(stderr, "chibicup-monkey: %s\n", e.what());
        return 2;
    }
    // Help and version are answered before MonkeyMain, so neither starts a run nor touches a data
    // folder.
    if (opts.help) {
        std::fputs("Usage: chibicup-monkey [--seed S] [--minutes M] [--faults] [--quiet] [--data-dir D]\n"
                   "                       [--date YYYY/MM/DD] [--frame-time S]\n"
                   "  Random taps a player could make, with restarts and days passing, checking the\n"
                   "  game's invariants after every frame; exit 0 when they all held, 1 with a report.\n"
                   "  The options are chibicup's (chibicup --help).\n",
                   stdout);
        return 0;
    }
    if (opts.version) {
        std::puts("chibicup-monkey " CHIBI_VERSION);
        return 0;
    }
    return monkey::MonkeyMain(opts);
}
