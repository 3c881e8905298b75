// The game in its window: the same engine, scenes and scripts as a headless
// session, with real frame times, the renderer, pointer input and sound. A
// `--script` run draws every frame of the scripted session in the window
// (so `screenshot` can save any moment of it).

#include <algorithm>
#include <atomic>
#include <csignal>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <optional>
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
std::atomic<int> g_stop{0};  // lock-free: set by the signal handler, read by the start worker too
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


// The sound device opens on a thread of its own, so that neither the
// window nor the session waits for it; until it is open the game plays
// silent (SoundDevice says what waits and what is dropped). Its message,
// when there is no device, is said once, as before.
class SoundOpening {
public:
    explicit SoundOpening(SoundDevice& sound) : sound_(sound) {}
    ~SoundOpening() {
        if (thread_.joinable()) thread_.join();
    }
    SoundOpening(const SoundOpening&) = delete;
    SoundOpening& operator=(const SoundOpening&) = delete;
    void Start() {
        if (thread_.joinable()) return;
        thread_ = std::thread([this] {
            std::string message;
            if (!sound_.Open(message)) std::fprintf(stderr, "chibicup: %s\n", message.c_str());
        });
    }

private:
    SoundDevice& sound_;
    std::thread thread_;
};

// Play builds the session and runs its first frames on a worker while the
// window opens (the game's logic touches no GL; the window and the
// renderer stay on the main thread). The frames run unseen, a millisecond
// apart, so that the answers the start scene waits for come, until it gives
// way to the next scene or 0.12 s after the window opened, whichever is
// first; then the worker stops and the main thread takes the session over
// with the frame it left (it is drawn first, so nothing is skipped).
class EarlyStart {
public:
    EarlyStart(const Options& opts, const Game& game, int w, int h, SoundDevice& sound) : sound_(sound) {
        thread_ = std::thread([this, &opts, &game, w, h] {
            try {
                Run(opts, game, w, h);
            } catch (...) {
                error_ = std::current_exception();
            }
        });
    }
    ~EarlyStart() { Stop(); }
    EarlyStart(const EarlyStart&) = delete;
    EarlyStart& operator=(const EarlyStart&) = delete;

    // The window is open: the start scene shows from `at + 0.12 s` on.
    void WindowOpened(Wall::time_point at) { splashDue_.store((at + kSplashAfter).time_since_epoch().count()); }
    // The window did not open: the worker stops where it is.
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    // Waits for the worker and hands over the session (rethrowing what
    // stopped it); `prepared` is the last scene the sound device prepared.
    Session& Join(Scene*& prepared) {
        if (thread_.joinable()) thread_.join();
        if (error_) std::rethrow_exception(error_);
        prepared = prepared_;
        return *session_;
    }
    const std::string& Splash() const { return splash_; }

private:
    static constexpr std::chrono::milliseconds kSplashAfter{120};

    void Run(const Options& opts, const Game& game, int w, int h) {
        session_.emplace(opts, game);
        Session& session = *session_;
        session.SetWindowSize(w, h);
        Engine& engine = session.engine();
        if (opts.date.empty()) Clock::UseRealTime();
        session.PlayInRealTime();
        // the player's volumes, for the device to open with later
        sound_.SetVolumes(Settings::Current().musicVolume, Settings::Current().effectsVolume);
        engine.audioDevice = &sound_;
        bool gaveWay = false;
        engine.onDraw = [this, &gaveWay](Scene& scene) {
            if (splash_.empty()) splash_ = scene.Name();
            if (scene.Name() != splash_) gaveWay = true;
        };
        session.EnsureStarted();
        auto last = Wall::now();
        while (!gaveWay && !stop_ && !g_stop) {
            if (engine.ActiveScene() != prepared_ && engine.ActiveScene()) {
                prepared_ = engine.ActiveScene();
                sound_.Prepare(*prepared_);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            auto now = Wall::now();
            long long due = splashDue_.load();
            if (due != kNotOpen && now.time_since_epoch().count() >= due) break;
            double dt = std::clamp(std::chrono::duration<double>(now - last).count(), 0.0, 0.1);
            last = now;
            session.NoteWindowSize(w, h);
            session.StepPlay(dt);
        }
        engine.onDraw = nullptr;
    }

    static constexpr long long kNotOpen = -1;
    SoundDevice& sound_;
    std::thread thread_;
    std::optional<Session> session_;
    std::exception_ptr error_;
    std::string splash_;  // the start scene, once it was stepped
    Scene* prepared_ = nullptr;
    std::atomic<long long> splashDue_{kNotOpen};  // steady clock ticks
    std::atomic<bool> stop_{false};
};

}  // namespace

int RunWindow(const Options& opts, const Game& game) {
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
    const bool play = !scripted && bench == 0 && opts.replay.empty();
    // Found before the workers start: the first use remembers it.
    const std::string fontDir = FindFontDir(AssetsDir());
    // Play opens the sound device on a thread of its own once the first
    // frames are drawn (SoundOpening); scripted runs stay silent.
    SoundDevice sound;
    SoundOpening soundOpening(sound);
    // Asked to stop (the session ending, a tester's kill): leave the loop
    // so the journal and the event lines are closed properly.
    if (play) {
        std::signal(SIGTERM, [](int) { g_stop = 1; });
        std::signal(SIGINT, [](int) { g_stop = 1; });
    }
    std::optional<EarlyStart> early;
    if (play) early.emplace(opts, game, w, h, sound);
    Window win;
    std::string err;
    bool windowOpen = win.Open(w, h, "Chibi Cup", true, err);
    if (!windowOpen) {
        if (early) early->Stop();
        std::fprintf(stderr, "chibicup: %s\n", err.c_str());
        return 1;
    }
    auto opened = Wall::now();
    if (early) early->WindowOpened(opened);
    Renderer renderer;
    if (!renderer.Init(fontDir, err)) {
        if (early) early->Stop();
        std::fprintf(stderr, "chibicup: the renderer cannot start: %s\n", err.c_str());
        return 1;
    }

    if (std::getenv("CHIBI_STARTUP_TRACE"))
        std::fprintf(stderr, "chibicup: window %.0f ms, renderer %.0f ms\n",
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
    // Play's session comes from the start worker; the others' is made here.
    Scene* prepared = nullptr;
    std::optional<Session> own;
    if (!early) own.emplace(opts.replay.empty() ? opts : plan.options, game), own->SetWindowSize(w, h);
    Session& session = early ? early->Join(prepared) : *own;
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

    // Play: the real clock, real frame times, sound if there is a device
    // (the start worker set them up). The start scene (the splash saying
    // "Loading...") is shown only when the title keeps it waiting: the
    // worker ran the first frames unseen and left the session on the first
    // frame of the title, or on the splash 0.12 s after the window opened.
    // That frame is drawn first.
    const auto trace = [](const char* what, const std::string& scene) {
        if (std::getenv("CHIBI_STARTUP_TRACE"))
            std::fprintf(stderr, "chibicup: %s%s%s drawn %.0f ms after start\n", what, scene.empty() ? "" : " ",
                         scene.c_str(), std::chrono::duration<double, std::milli>(Wall::now() - g_processStart).count());
    };
    bool titleDrawn = false, titleSeen = false;
    // A measurement for developers, behind the start-up trace switch like
    // the others: a player's terminal stays quiet. The title opens with a
    // fade from black, so its first frame and the first one showing any of
    // it are told apart.
    auto noteTitle = [&] {
        if (titleSeen || !engine.ActiveScene() || engine.ActiveScene()->Name() != "Main") return;
        if (!titleDrawn) titleDrawn = true, trace("title", "");
        if (renderer.LastFrameSeen()) titleSeen = true, trace("title's first seen frame", "");
    };
    // The next frame's step counts the time this one took to draw, as every
    // later frame's does: the title's fade from black is under way on the
    // second frame, which shows the title (its first is black).
    double last = win.Now();
    if (Scene* first = engine.ActiveScene(); first && !g_stop) {
        engine.onDraw(*first);
        trace("first frame", "(" + first->Name() + ")");
        noteTitle();
    }
    bool minimised = false;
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
        noteTitle();
        // The first frames drawn (the title is seen on the second): the
        // device's opening, some 25 libraries loaded, no longer takes turns
        // with the driver's and the window's.
        soundOpening.Start();
    }
    session.screenshot = nullptr;
    engine.audioDevice = nullptr;
    return 0;
}

}  // namespace platform::gl
