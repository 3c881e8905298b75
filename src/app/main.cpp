// chibicup: the game. With --headless it runs a scripted session instead of
// opening its window.
#include <cstdio>

#include "app/session.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/scene_file.h"

#ifdef CHIBI_HAVE_WINDOW
namespace app {
int RunWindow(const Options& opts);
}
#endif
namespace app {
int MonkeyMain(const Options& opts);  // app/monkey.h
}

int main(int argc, char** argv) {
    app::Options opts;
    try {
        opts = app::ParseOptions(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "chibicup: %s\n", e.what());
        return 2;
    }
    if (opts.help) {
        std::fputs(app::HelpText().c_str(), stdout);
        return 0;
    }
    if (opts.version) {
        std::puts("chibicup " CHIBI_VERSION);
        return 0;
    }
    try {
        if (opts.headless) {
            auto& reg = app::SessionRegistry::Get();
            (void)reg;
            if (opts.script.empty() && opts.extra.count("monkey")) return app::MonkeyMain(opts);
            if (opts.script.empty()) {
                std::fprintf(stderr, "chibicup: --headless needs --script FILE (see --help)\n");
                return 2;
            }
            app::Session session(opts);
            return session.RunScriptFile(opts.script);
        }
#ifdef CHIBI_HAVE_WINDOW
        platform::SetLogToStderr(true);
        return app::RunWindow(opts);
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
