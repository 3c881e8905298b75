// chibicup-web: the game in a browser page. The page (web/index.html) has
// already read the save folder from IndexedDB when main runs (web/persist.js);
// the browser's animation frames drive the engine.
#include <emscripten.h>

#include <cstdio>
#include <memory>

#include "app/scripts.h"
#include "app/session.h"
#include "platform/clock.h"
#include "platform/engine.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/scene_file.h"
#include "platform/web/persist.h"

#ifdef CHIBI_HAVE_WINDOW
namespace app {
int RunWindow(const Options& opts);
}
#endif

namespace {

using namespace platform;

// Event lines go to the browser console when the page asks for them
// (?events in its address), for testers and the browser tests.
EM_JS(int, chibi_page_wants_events, (), {
    return (typeof location != 'undefined' && new URLSearchParams(location.search).has('events')) ? 1 : 0;
});

EM_JS(void, chibi_page_started, (), {
    if (Module['onGameStarted']) Module['onGameStarted']();
});

#ifndef CHIBI_HAVE_WINDOW
// Without the window backend the page still runs the game, undrawn: the
// event lines show what it does.
struct Headless {
    std::unique_ptr<Engine> engine;
    double last = 0;
};

void HeadlessFrame(void* arg) {
    auto* h = static_cast<Headless*>(arg);
    double now = emscripten_get_now();
    // A tab in the background gets no frames: resume with one short step
    // rather than a burst.
    double dt = (now - h->last) / 1000.0;
    if (dt < 0) dt = 0;
    if (dt > 0.1) dt = 0.1;
    h->last = now;
    h->engine->StepSeconds(dt);
}
#endif

}  // namespace

int main() {
    platform::web::UsePersistentFolder();
    app::SetAssetsDir("/assets");
    bool events = chibi_page_wants_events() != 0;
    app::Options opts;
    opts.dataDir = platform::files::PersistentDataPath();
    try {
#ifdef CHIBI_HAVE_WINDOW
        platform::SetLogToStderr(true);
        if (events) opts.extra["events"].push_back("");
        chibi_page_started();
        return app::RunWindow(opts);
#else
        static Headless h;
        h.engine = std::make_unique<platform::Engine>(uint64_t(platform::Clock::TickCountMs()));
        if (events) h.engine->events.sink = [](const std::string& line) { std::puts(line.c_str()); };
        app::RegisterAll(*h.engine);
        h.engine->sceneBuilder = [](const std::string& name) { return app::BuildScene(name); };
        h.engine->LoadScene(app::DefaultStartScene());
        h.engine->Step(0);
        h.last = emscripten_get_now();
        chibi_page_started();
        emscripten_set_main_loop_arg(HeadlessFrame, &h, 0, 0);
        return 0;
#endif
    } catch (const platform::SceneFileError& e) {
        std::fprintf(stderr, "chibicup: %s\n", e.what());
        return 3;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "chibicup: %s\n", e.what());
        return 1;
    }
}
