// chibicup: the game. With --headless it runs a scripted session (or, in
// developers' builds, the monkey player) instead of opening its window; in
// the browser build the page drives it.
#include <cstdio>

#include "app/game.h"
#include "platform/scene_file.h"

#ifdef __EMSCRIPTEN__
#include "platform/web/web_main.h"

int main() { return platform::web::RunPage(app::ChibiCup()); }

#else
#include "platform/log.h"
#ifdef CHIBI_HAVE_WINDOW
#include "platform/gl/run_window.h"
#endif
#ifdef CHIBI_DEV_TOOLS
#include "monkey/monkey.h"
#endif

int main(int argc, char** argv) {
    const platform::Game& game = app::ChibiCup();
    platform::Options opts;
    try {
        opts = platform::headless::ParseOptions(game, argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "chibicup: %s\n", e.what());
        return 2;
    }
    if (opts.help) {
        std::fputs(platform::headless::HelpText(game).c_str(), stdout);
        return 0;
    }
    if (opts.version) {
        std::puts("chibicup " CHIBI_VERSION);
        return 0;
    }
    try {
        if (opts.headless) {
#ifdef CHIBI_DEV_TOOLS
            if (opts.script.empty() && opts.Has("monkey")) return monkey::MonkeyMain(opts);
#endif
            return platform::headless::RunHeadless(opts, game);
        }
#ifdef CHIBI_HAVE_WINDOW
        platform::SetLogToStderr(true);
        return platform::gl::RunWindow(opts, game);
#else
        std::fprintf(stderr, "chibicup: this build has no window; run with --headless --script FILE\n");
        return 2;
#endif
    } catch (const platform::SceneFileError& e) {
        std::fprintf(stderr, "chibicup: %s\n", e.what());
        return 3;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "chibicup: %s\n", e.what());
        return 1;
    }
}
#endif
