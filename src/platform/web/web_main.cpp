// The browser entry: the game in a page. Its window opens while the page
// reads the save folder from IndexedDB (web/persist.js); the game starts
// once the folder is read, and the browser's animation frames drive it.
#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/web/web_main.h"

#include "platform/clock.h"
#include "platform/engine.h"
#include "platform/host.h"
#include "platform/layout.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/remote/http.h"
#include "platform/scene_file.h"
#include "platform/settings.h"
#include "platform/web/persist.h"

#ifdef CHIBI_HAVE_WINDOW
#include "platform/gl/renderer.h"
#include "platform/gl/sound_device.h"
#include "platform/gl/window.h"
#endif

namespace {

using namespace platform;

// Event lines go to the browser console when the page asks for them
// (?events in its address), for testers and the browser tests.
EM_JS(int, chibi_page_wants_events, (), {
    return (typeof location != 'undefined' && new URLSearchParams(location.search).has('events')) ? 1 : 0;
});

// The page's own origin when the game server answered there (web/server.js),
// else empty.
EM_JS(char*, chibi_page_server, (), {
    var s = Module['chibiServer'];
    var origin = s && s.available ? s.origin : "";
    var n = lengthBytesUTF8(origin) + 1;
    var p = _malloc(n);
    stringToUTF8(origin, p, n);
    return p;
});

// A download made from bytes in the program's memory.
EM_JS(void, chibi_page_download, (const char* name, const char* data, int size), {
    var bytes = HEAPU8.slice(data, data + size);
    var url = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
    var a = document.createElement('a');
    a.href = url;
    a.download = UTF8ToString(name);
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(function() { URL.revokeObjectURL(url); }, 10000);
});

// The page's file picker; the chosen file's bytes come back through
// chibi_web_picked (nothing picked: a null pointer).
EM_JS(void, chibi_page_pick, (), {
    var input = document.createElement('input');
    input.type = 'file';
    input.style.display = 'none';
    document.body.appendChild(input);
    var answered = false;
    var answer = function(bytes) {
        if (answered) return;
        answered = true;
        input.remove();
        if (!bytes) { _chibi_web_picked(0, -1); return; }
        var p = _chibi_web_pick_buffer(bytes.length);
        HEAPU8.set(bytes, p);
        _chibi_web_picked(p, bytes.length);
    };
    input.addEventListener('change', function() {
        var f = input.files && input.files[0];
        if (!f || f.size > 64 * 1024 * 1024) { answer(null); return; }
        f.arrayBuffer().then(function(b) { answer(new Uint8Array(b)); }, function() { answer(null); });
    });
    input.addEventListener('cancel', function() { answer(null); });
    input.click();
});

// The page's display (web/glue.js): pixel ratio and safe-area insets.
EM_JS(void, chibi_page_display, (float* out), {
    var p = Module['chibiPage'];
    var d = p && p.display ? p.display : {ratio: 1, left: 0, top: 0, right: 0, bottom: 0};
    HEAPF32[(out >> 2) + 0] = d.ratio;
    HEAPF32[(out >> 2) + 1] = d.left;
    HEAPF32[(out >> 2) + 2] = d.top;
    HEAPF32[(out >> 2) + 3] = d.right;
    HEAPF32[(out >> 2) + 4] = d.bottom;
});

EM_JS(void, chibi_page_started, (), {
    if (Module['onGameStarted']) Module['onGameStarted']();
});

EM_JS(void, chibi_page_window_made, (), {
    if (Module['chibiPage']) Module['chibiPage'].windowMs = performance.now();
});

// The game could not start: the page says so.
EM_JS(void, chibi_page_failed, (), {
    if (Module['onAbort']) Module['onAbort']();
});

// The canvas's backbuffer size as the page set it (web/glue.js).
EM_JS(void, chibi_page_canvas_size, (int* size), {
    var c = Module['canvas'];
    HEAP32[(size >> 2) + 0] = c && c.width > 0 ? c.width : 1280;
    HEAP32[(size >> 2) + 1] = c && c.height > 0 ? c.height : 720;
});

// 1 when the page has read the save folder (web/persist.js); else 0, and
// the page calls chibi_web_saves_read once it has.
EM_JS(int, chibi_page_saves_read, (), {
    var p = Module['chibiPersist'];
    if (!p || p.settled) return 1;
    p.onsettled = function() { Module['_chibi_web_saves_read'](); };
    return 0;
});

// The browser's animation frames give no fixed step: a frame advances game
// time by the wall-clock time since the last one, so a slow phone keeps the
// game's pace. At most 0.25 s: a tab back from the background resumes with
// one short step, not a jump.
double FrameSeconds(double& last) {
    double now = emscripten_get_now();
    double dt = (now - last) / 1000.0;
    last = now;
    return dt < 0 ? 0 : dt > 0.25 ? 0.25 : dt;
}

// The game as the desktop window runs it (platform/gl/run_window.cpp): the
// host's engine, scenes and scripts on the real clock, drawn every frame.
// Without the window backend (CHIBI_WEB_WINDOW=OFF) the game runs undrawn
// and the event lines show what it does.
struct WebGame {
    std::unique_ptr<platform::Host> session;
#ifdef CHIBI_HAVE_WINDOW
    platform::gl::Window window;
    platform::gl::Renderer renderer;
    platform::gl::SoundDevice sound;
    platform::Scene* prepared = nullptr;
#endif
    const Game* game = nullptr;
    double last = 0;
    bool shown = false;  // the first animation frame has put frame 0 on screen
};

WebGame& TheGame() {
    static WebGame g;
    return g;
}

// The page's display as the layout, the taps and the test hook read it.
void ApplyDisplay() {
    float d[5];
    chibi_page_display(d);
    platform::SetDisplay({d[0], {d[1], d[2], d[3], d[4]}});
}

void Step(void* arg) {
    auto* g = static_cast<WebGame*>(arg);
    platform::Engine& engine = g->session->engine();
#ifdef CHIBI_HAVE_WINDOW
    if (engine.ActiveScene() && engine.ActiveScene() != g->prepared) {
        g->prepared = engine.ActiveScene();
        g->sound.Prepare(*g->prepared);
    }
#endif
    ApplyDisplay();
    g->session->StepPlay(FrameSeconds(g->last));  // draws through onDraw
}

void Frame(void* arg) {
    auto* g = static_cast<WebGame*>(arg);
    if (!g->shown) {
        // The first animation frame shows frame 0 as the start drew it (the
        // boot screen). The next step builds the main scene, a long one:
        // it runs once the browser has put that frame on screen.
        g->shown = true;
        emscripten_async_call(Step, g, 0);
        return;
    }
    Step(g);
}

int StartGame();

}  // namespace

// The page was hidden (1) or shown again (0): the game clock stands while
// it is hidden, and the sound with it (web/glue.js suspends the page's
// audio context too).
static std::function<void(std::optional<std::string>)> g_picked;
static std::string g_pickBuffer;

// Room for a picked file's bytes, filled by the page.
extern "C" EMSCRIPTEN_KEEPALIVE char* chibi_web_pick_buffer(int size) {
    g_pickBuffer.assign(size_t(size < 0 ? 0 : size) + 1, '\0');
    return g_pickBuffer.data();
}

extern "C" EMSCRIPTEN_KEEPALIVE void chibi_web_picked(const char* data, int size) {
    auto done = std::move(g_picked);
    g_picked = nullptr;
    if (!done) return;
    std::optional<std::string> text;
    if (data && size >= 0) text = std::string(data, size_t(size));
    g_pickBuffer.clear();
    // The answer comes in the next frame, like every answer from outside.
    if (platform::Engine* e = platform::Engine::Current())
        e->Post([done = std::move(done), text = std::move(text)] { done(text); });
}

// The player's first tap or key (web/glue.js, inside the browser's event,
// so the audio context may start): the sound device opens, and the music
// the game asked for until then starts. Later calls do nothing.
extern "C" EMSCRIPTEN_KEEPALIVE void chibi_web_wake_sound() {
#ifdef CHIBI_HAVE_WINDOW
    static bool tried = false;
    if (tried || !TheGame().session) return;
    tried = true;
    std::string message;
    // the player's volumes, as the settings hold them by now
    TheGame().sound.SetVolumes(platform::Settings::Current().musicVolume, platform::Settings::Current().effectsVolume);
    if (!TheGame().sound.Open(message)) std::fprintf(stderr, "chibicup: %s\n", message.c_str());
#endif
}

extern "C" EMSCRIPTEN_KEEPALIVE void chibi_web_hidden(int hidden) {
    platform::Engine* e = platform::Engine::Current();
    if (!e) return;
    e->SetPaused(platform::Engine::kPauseHidden, hidden != 0);
    if (e->audioDevice) e->audioDevice->Suspend(hidden != 0);
}

// What the page shows now, for testers and the browser tests: the visible
// screens, labels and buttons, with where the buttons are in canvas pixels
// (a canvas `w` x `h` pixels big), so a test can tap them as a player would.
extern "C" EMSCRIPTEN_KEEPALIVE const char* chibi_web_ui(int w, int h) {
    static std::string out;
    platform::Json d = platform::Json::object();
    platform::Engine* e = platform::Engine::Current();
    platform::Scene* sc = e ? e->ActiveScene() : nullptr;
    platform::ScreenView view;
    platform::Json buttons = platform::Json::array();
    if (sc) {
        view = platform::Describe(*sc);
        buttons = platform::DescribeButtons(*sc, w, h);
    }
    d["scene"] = sc ? sc->Name() : "";
    d["screens"] = view.screens;
    d["buttons"] = buttons;
    d["labels"] = view.labels;
    // The clocks, so a test can see the game stand while the page is hidden.
    d["gameTime"] = e ? platform::FlicksToSeconds(e->Now()) : 0.0;
    d["paused"] = e ? e->Paused() : false;
    out = d.dump(-1, ' ', false, platform::Json::error_handler_t::replace);
    return out.c_str();
}

namespace platform::web {

void DownloadFile(const std::string& name, const std::string& bytes) {
    chibi_page_download(name.c_str(), bytes.data(), int(bytes.size()));
}

void PickFile(std::function<void(std::optional<std::string>)> done) {
    if (g_picked) {  // one picker at a time: the earlier one is answered "none"
        auto old = std::move(g_picked);
        old(std::nullopt);
    }
    g_picked = std::move(done);
    chibi_page_pick();
}

int RunPage(const Game& game) {
    platform::web::UsePersistentFolder();
    platform::SetAssetsDir("/assets");
    WebGame& g = TheGame();
    g.game = &game;
#ifdef CHIBI_HAVE_WINDOW
    // The window and the renderer first: neither needs the save folder,
    // which the page is still reading.
    try {
        platform::SetLogToStderr(true);
        std::string error;
        int size[2];
        chibi_page_canvas_size(size);  // the page's size: the canvas is not resized again
        if (!g.window.Open(size[0], size[1], "Chibi Cup", true, error) ||
            !g.renderer.Init(platform::gl::FindFontDir(platform::AssetsDir()), error)) {
            std::fprintf(stderr, "chibicup: %s\n", error.c_str());
            chibi_page_failed();
            return 1;
        }
        chibi_page_window_made();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "chibicup: %s\n", e.what());
        chibi_page_failed();
        return 1;
    }
#endif
    return chibi_page_saves_read() ? StartGame() : 0;
}

}  // namespace platform::web

namespace {

// The game itself, once the save folder is read.
int StartGame() {
    WebGame& g = TheGame();
    platform::Options opts;
    opts.dataDir = platform::files::PersistentDataPath();
    // Progress follows the player through the game server when the page
    // came from one; the account is kept in the save folder (IndexedDB).
    if (char* origin = chibi_page_server()) {
        std::string error;
        if (*origin && platform::remote::ParseServerAddress(origin, error)) opts.extra["server"] = {origin};
        else if (*origin) std::fprintf(stderr, "chibicup: game server at %s not used: it %s\n", origin, error.c_str());
        std::free(origin);
    }
    try {
        g.session = std::make_unique<platform::Host>(opts, *g.game);
        g.session->PlayInRealTime();
        if (chibi_page_wants_events()) {
            g.session->out = [](const std::string& line) { std::puts(line.c_str()); };
        } else {
            g.session->out = nullptr;
        }
        platform::Engine& engine = g.session->engine();
        platform::Clock::UseRealTime();
#ifdef CHIBI_HAVE_WINDOW
        g.window.Attach(&engine, &g.renderer);
        // A keyboard on a desktop browser works as in the window (focus.h).
        g.window.onKey = [](platform::NavKey k) {
            WebGame& g = TheGame();
            g.session->SetWindowSize(g.window.Width(), g.window.Height());
            g.session->PressKey(k);
        };
        g.window.onPointer = [] { TheGame().session->Focus().ringShown = false; };
        engine.onDraw = [](platform::Scene& scene) {
            WebGame& g = TheGame();
            if (g.session->Focus().ringShown) g.session->SetWindowSize(g.window.Width(), g.window.Height());
            g.renderer.focus = g.session->Focus().ringShown ? g.session->FocusedButton() : nullptr;
            g.renderer.Draw(scene, g.window.Width(), g.window.Height());
            g.window.Swap();
        };
        // The sound device opens at the first tap (chibi_web_wake_sound):
        // browsers start sound only then, and making the page's audio
        // context is a start-up cost the first frame need not wait for.
        engine.audioDevice = &g.sound;
#endif
        chibi_page_started();
        ApplyDisplay();
        g.session->EnsureStarted();  // the first frame, at game time 0
        g.last = emscripten_get_now();
        emscripten_set_main_loop_arg(Frame, &g, 0, 0);
        return 0;
    } catch (const platform::SceneFileError& e) {
        std::fprintf(stderr, "chibicup: %s\n", e.what());
        chibi_page_failed();
        return 3;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "chibicup: %s\n", e.what());
        chibi_page_failed();
        return 1;
    }
}

}  // namespace

// The page has read the save folder (chibi_page_saves_read said not yet).
extern "C" EMSCRIPTEN_KEEPALIVE void chibi_web_saves_read() {
    WebGame& g = TheGame();
    if (g.session || !g.game) return;
    StartGame();
}
