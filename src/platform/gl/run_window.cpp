// The game in its window: the same engine, scenes and scripts as a headless
// session, with real frame times, the renderer, pointer input and sound. A
// `--script` run draws every frame of the scripted session in the window
// (so `screenshot` can save any moment of it).
#include <algorithm>
#include <csignal>
#include <chrono>
#include <thread>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/gl/run_window.h"

#include "platform/clock.h"
#include "platform/events.h"
#include "platform/gl/gl.h"
#include "platform/gl/renderer.h"
#include "platform/gl/sound_device.h"
#include "platform/gl/window.h"
#include "platform/headless/replay.h"
#include "platform/headless/session.h"
#include "platform/numbers.h"
#include "platform/settings.h"

namespace platform::gl {

using headless::Session;

namespace {

using Wall = std::chrono::steady_clock;
volatile std::sig_atomic_t g_stop = 0;
// Start-up is measured from here, as near the start of the process as a
// static can be.
const Wall::time_point g_processStart = Wall::now();

bool HaveDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

long BenchFrames(const Options& o) {
    long long n = 0;
    return ParseInt(o.Value("bench-frames"), n, 1, 1000000) ? long(n) : 0;
}

double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t i = size_t(std::min<double>(double(v.size() - 1), p / 100.0 * double(v.size() - 1) + 0.5));
    return v[i];
}

// Draws `frames` frames at the session's fixed step and reports the frame
// times (engine step, drawing and the GL work, to the finished frame).
void RunBench(Session& s, Window& win, Renderer& r, long frames) {
    std::vector<double> ms;
    ms.reserve(size_t(frames));
    Engine& e = s.engine();
    auto draw = e.onDraw;
    e.onDraw = [&](Scene& scene) { r.Draw(scene, win.Width(), win.Height()); };
    Flicks step = SecondsToFlicks(s.options().frameTime);
    std::vector<double> cpu;
    cpu.reserve(size_t(frames));
    for (long i = 0; i < frames; ++i) {
        auto t0 = Wall::now();
        double c0 = ThreadCpuMs();
        e.Step(step);
        cpu.push_back(ThreadCpuMs() - c0);  // the game's own thread: step and draw calls
        glFinish();                          // and the GL work to the finished frame
        ms.push_back(std::chrono::duration<double, std::milli>(Wall::now() - t0).count());
        win.Swap();
        win.PollEvents();
    }
    e.onDraw = draw;
    Emit("bench", Json{{"frames", frames}, {"width", win.Width()}, {"height", win.Height()},
                      {"cpu_p50_ms", Percentile(cpu, 50)}, {"cpu_p99_ms", Percentile(cpu, 99)},
                      {"p50_ms", Percentile(ms, 50)}, {"p90_ms", Percentile(ms, 90)}, {"p99_ms", Percentile(ms, 99)},
                      {"max_ms", Percentile(ms, 100)}, {"draw_calls", r.Stats().drawCalls}});
}

}  // namespace

int RunWindow(const Options& opts, const Game& game) {
    auto started = Wall::now();
    if (!HaveDisplay()) {
        std::fprintf(stderr,
                     "chibicup: there is no display to open the window on. Run it on a virtual display:\n"
                     "    xvfb-run -a -s \"-screen 0 1280x720x24\" chibicup\n"
                     "or play a scripted session without a window: chibicup --headless --script FILE\n");
        return 1;
    }
    int w = 1280, h = 720;
    ParseSize(opts.Value("window-size"), w, h);
    bool scripted = !opts.script.empty();
    long bench = BenchFrames(opts);
    // Play opens the sound device on a worker while the window opens (it
    // can take tens of milliseconds); scripted runs stay silent.
    SoundDevice sound;
    std::future<std::string> soundJob;  // "" once open
    if (!scripted && bench == 0 && opts.replay.empty())
        soundJob = std::async(std::launch::async, [&sound] {
            std::string message;
            return sound.Open(message) ? std::string() : message;
        });
    // Opening the device hides stderr for a moment: what the game says waits.
    auto quiet = [&soundJob] {
        if (soundJob.valid()) soundJob.wait();
    };
    Renderer renderer;
    renderer.Preload(FindFontDir(AssetsDir()));  // while the window opens
    Window win;
    std::string err;
    if (!win.Open(w, h, "Chibi Cup", true, err)) {
        quiet();
        std::fprintf(stderr, "chibicup: %s\n", err.c_str());
        return 1;
    }
    auto opened = Wall::now();
    if (!renderer.Init(FindFontDir(AssetsDir()), err)) {
        quiet();
        std::fprintf(stderr, "chibicup: the renderer cannot start: %s\n", err.c_str());
        return 1;
    }

    if (std::getenv("CHIBI_STARTUP_TRACE"))
        quiet(), std::fprintf(stderr, "chibicup: window %.0f ms, renderer %.0f ms\n",
                     std::chrono::duration<double, std::milli>(opened - g_processStart).count(),
                     std::chrono::duration<double, std::milli>(Wall::now() - opened).count());
    // A replay shows the recorded run in the window at its pace.
    headless::ReplayPlan plan;
    if (!opts.replay.empty()) {
        std::string error;
        if (!headless::LoadReplay(opts, plan, error)) {
            std::fprintf(stderr, "chibicup: %s\n", error.c_str());
            return 2;
        }
        if (!plan.journal.cutShort.empty())
            std::fprintf(stderr, "chibicup: %s: %s\n", plan.path.c_str(), plan.journal.cutShort.c_str());
        plan.options.headless = false;
    }
    // The session reads the settings and may have something to say on
    // stderr: the sound device's opening is over by then (it is, unless the
    // device is slower to open than the window).
    quiet();
    Session session(opts.replay.empty() ? opts : plan.options, game);
    session.SetWindowSize(w, h);
    Engine& engine = session.engine();
    win.Attach(&engine, &renderer);

    // Play draws every frame. A scripted run steps far faster than real
    // time, so it draws (and shows) a frame a tenth of a second after the last one:
    // what the session does is the same, and `screenshot` always draws.
    auto lastDraw = Wall::now() - std::chrono::seconds(1);
    // Keys and the gamepad act on the UI as the window lays it out now.
    auto keepSize = [&] {
        if (win.Width() > 0 && win.Height() > 0) session.SetWindowSize(win.Width(), win.Height());
    };
    win.onKey = [&](NavKey k) {
        keepSize();
        session.PressKey(k);
    };
    win.onPointer = [&] { session.Focus().ringShown = false; };
    auto showFocus = [&] { renderer.focus = session.Focus().ringShown ? session.FocusedButton() : nullptr; };
    engine.onDraw = [&](Scene& scene) {
        if (scripted && Wall::now() - lastDraw < std::chrono::milliseconds(100)) return;
        showFocus();
        renderer.Draw(scene, win.Width(), win.Height());
        win.Swap();
        win.PollEvents();
        lastDraw = Wall::now();  // from the end, so slow drawing never takes over
    };
    session.screenshot = [&](const std::string& path) {
        Scene* scene = session.scene();
        if (!scene) throw SessionError("screenshot: no scene");
        showFocus();
        renderer.Draw(*scene, win.Width(), win.Height());
        std::string e;
        if (!renderer.SavePng(path, win.Width(), win.Height(), e)) throw SessionError("screenshot: " + e);
        Emit("screenshot", Json{{"file", path}, {"width", win.Width()}, {"height", win.Height()}});
    };

    if (!opts.replay.empty()) {
        // Played sessions keep their recorded pace; scripted ones draw as
        // a scripted run does.
        if (!plan.scripted) scripted = false;
        auto next = Wall::now();
        int rc = headless::PlayReplay(session, plan, [&](Flicks dt) {
            next += std::chrono::microseconds(int64_t(FlicksToSeconds(dt) * 1e6));
            std::this_thread::sleep_until(next);
            if (win.ShouldClose()) next = Wall::now();  // closed: run out the rest unseen
        });
        session.screenshot = nullptr;
        return rc;
    }

    if (scripted || bench > 0) {
        // Scripted runs stay silent and deterministic, at their fixed step.
        int rc = scripted ? session.RunScriptFile(opts.script) : 0;
        if (rc == 0 && bench > 0) {
            session.EnsureStarted();
            RunBench(session, win, renderer, bench);
        }
        std::fflush(stdout);
        session.screenshot = nullptr;
        return rc;
    }

    // Play: the real clock, real frame times, sound if there is a device.
    if (opts.date.empty()) Clock::UseRealTime();
    session.PlayInRealTime();
    if (std::string msg = soundJob.get(); !msg.empty()) std::fprintf(stderr, "chibicup: %s\n", msg.c_str());
    // opened before the player's settings were read: their volumes now
    sound.SetVolumes(Settings::Current().musicVolume, Settings::Current().effectsVolume);
    engine.audioDevice = &sound;
    // The start scene (the splash saying "Loading...") is shown only when
    // the title keeps it waiting: a start with everything at hand runs its
    // first frames unseen (a millisecond apart, so that the answers they
    // wait for come) and shows the title first.
    std::string splash;
    bool holding = true;
    const auto splashDue = opened + std::chrono::milliseconds(120);
    auto draw = engine.onDraw;
    engine.onDraw = [&, draw](Scene& scene) {
        if (holding) {
            if (splash.empty()) splash = scene.Name();
            if (scene.Name() == splash && Wall::now() < splashDue) {
                win.PollEvents();
                return;
            }
            holding = false;
            if (std::getenv("CHIBI_STARTUP_TRACE"))
                std::fprintf(stderr, "chibicup: first frame (%s) drawn %.0f ms after start\n", scene.Name().c_str(),
                             std::chrono::duration<double, std::milli>(Wall::now() - g_processStart).count());
        }
        draw(scene);
    };
    session.EnsureStarted();
    (void)started;
    bool titleSeen = false;
    Scene* prepared = nullptr;
    double last = win.Now();
    bool minimised = false;
    // Asked to stop (the session ending, a tester's kill): leave the loop
    // so the journal and the event lines are closed properly.
    std::signal(SIGTERM, [](int) { g_stop = 1; });
    std::signal(SIGINT, [](int) { g_stop = 1; });
    while (!win.ShouldClose() && !g_stop) {
        // Minimised: the game clock stands and the sound waits, both going
        // on where they were when the window comes back.
        if (win.Iconified() != minimised) {
            minimised = !minimised;
            engine.SetPaused(Engine::kPauseHidden, minimised);
            sound.Suspend(minimised);
            session.NoteVisible(!minimised);
        }
        if (minimised) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (engine.ActiveScene() != prepared && engine.ActiveScene()) {
            prepared = engine.ActiveScene();
            sound.Prepare(*prepared);
        }
        double now = win.Now();
        // A stalled frame (the window dragged, the machine asleep) counts as
        // a tenth of a second, so the game never leaps ahead.
        double dt = std::clamp(now - last, 0.0, 0.1);
        last = now;
        session.NoteWindowSize(win.Width(), win.Height());
        keepSize();
        win.PollGamepad();
        session.StepPlay(dt);  // draws, swaps and polls input
        if (holding) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!titleSeen && engine.ActiveScene() && engine.ActiveScene()->Name() == "Main") {
            titleSeen = true;
            // A measurement for developers, behind the start-up trace switch
            // like the others: a player's terminal stays quiet.
            if (std::getenv("CHIBI_STARTUP_TRACE")) std::fprintf(stderr, "chibicup: title drawn %.0f ms after start\n",
                         std::chrono::duration<double, std::milli>(Wall::now() - g_processStart).count());
        }
    }
    session.screenshot = nullptr;
    engine.audioDevice = nullptr;
    return 0;
}

}  // namespace platform::gl
