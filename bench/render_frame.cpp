// Drawing one frame of the game at 1280x720 in a hidden window (needs a
// display: run under xvfb-run -a): the battle overview with both fighters,
// and the title. Each iteration draws and waits for the GL to finish, so
// with Mesa's llvmpipe this is the whole cost of a frame on the CPU.
// Targets: battle frame median under 8 ms of the game thread's CPU.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <ctime>
#include <memory>
#include <string>

#include "app/scripts.h"
#include "app/game.h"
#include "platform/gl/gl.h"
#include "platform/gl/renderer.h"
#include "platform/gl/window.h"

namespace {

struct Rig {
    platform::gl::Window window;
    platform::gl::Renderer renderer;
    std::unique_ptr<app::Session> session;
    std::string data, error;
    bool ok = false;

    explicit Rig(bool battle) {
        char tmpl[] = "/tmp/chibi-render-bench-XXXXXX";
        data = mkdtemp(tmpl);  // never the player's data folder
        if (!getenv("DISPLAY")) {
            error = "no display: run under xvfb-run -a";
            return;
        }
        if (!window.Open(1280, 720, "bench", false, error)) return;
        if (!renderer.Init(platform::gl::FindFontDir(platform::AssetsDir()), error)) return;
        app::Options o;
        o.headless = true;
        o.dataDir = data;
        o.seed = 7;
        o.date = "2026/03/07";
        session = std::make_unique<app::Session>(o);
        session->out = nullptr;
        const char* toBattle[] = {"wait 0.3", "press Game/Screens/Title/Start", "wait 1.2",
                                  "press Game/Screens/ObtainBox/Panel/Okay", "wait 16.5",
                                  "press Game/Screens/UnitPreview/Detail/Slot1", "press Game/Screens/UnitPreview/Detail/Close",
                                  "press Game/Screens/Units/Back", "wait 1.2", "press Game/Screens/MainMenu/Cups", "wait 1.2",
                                  "press Game/Screens/BattleSelect/Cup0/Enter", "press Game/Screens/ConfirmBox/Panel/Yes",
                                  "wait 1.0", "press Game/Screens/Battle/Intro/Start", "wait 0.3"};
        try {
            if (battle)
                for (const char* line : toBattle) session->RunLine(line);
            else
                session->RunLine("wait 1.5");
        } catch (const std::exception& e) {
            error = e.what();
            return;
        }
        ok = true;
    }
    ~Rig() {
        session.reset();
        std::string cmd = "rm -rf '" + data + "'";
        if (system(cmd.c_str())) {
        }
    }
};

double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

void Frame(benchmark::State& state, bool battle) {
    Rig rig(battle);
    if (!rig.ok) {
        state.SkipWithError(rig.error.c_str());
        return;
    }
    platform::Engine& e = rig.session->engine();
    e.onDraw = [&rig](platform::Scene& s) { rig.renderer.Draw(s, 1280, 720); };
    double cpu = 0;
    for (auto _ : state) {
        double c0 = ThreadCpuMs();
        e.StepSeconds(1.0 / 60);  // a game frame with its drawing
        cpu += ThreadCpuMs() - c0;
        glFinish();
    }
    state.counters["game_thread_cpu_ms"] = benchmark::Counter(cpu / double(state.iterations()));
    state.counters["draw_calls"] = rig.renderer.Stats().drawCalls;
    e.onDraw = nullptr;
}

void BM_RenderBattleFrame(benchmark::State& state) { Frame(state, true); }
void BM_RenderTitleFrame(benchmark::State& state) { Frame(state, false); }

}  // namespace

BENCHMARK(BM_RenderBattleFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_RenderTitleFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
