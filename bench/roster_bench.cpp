// Player actions on the real main scene with a 10,000-unit roster, played
// through a scripted session as a tester's script would: open the roster,
// scroll it, preview a unit and set its battle slot, sell a unit, open a box.
// Each figure is the game thread's CPU for the whole action (every frame it
// takes, waits included); `max_frame_ms` is its dearest single frame, which
// must stay below one frame at 60 fps (16.7 ms).
//
// Two ways of playing: `Listening` has an event listener (a scripted
// session's stdout, here a sink that only counts bytes), `Quiet` has none
// (the window game).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/game.h"
#include "app/services_setup.h"
#include "data/data_manager.h"
#include "flow/game_controller.h"
#include "platform/files.h"
#include "platform/random.h"

namespace {

constexpr int kUnits = 10000;
const std::string kDate = "2026/03/07";

double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

std::string BigSave() {
    platform::SeededRandom rng(77);
    platform::Random::SetShared(&rng);
    DataManager d;
    d.gold = 2000000000;
    d.rarity = 5;
    d.date = kDate;
    for (int i = 0; i < kUnits; ++i) {
        d.units.push_back(std::make_unique<DataManager::Unit>(1 + i % 5));
        if (i < 4) d.units.back()->selected = i + 1;
    }
    d.SortUnits();
    std::string text = d.ToSaveText();
    platform::Random::SetShared(nullptr);
    return text;
}

// The game at its main menu on a temporary data folder (never the player's).
struct Rig {
    std::string dir;
    std::unique_ptr<app::Session> session;
    size_t eventBytes = 0;
    double maxFrameMs = 0;

    // `signedIn` boots as a normal start does, so the local game-services
    // profile signs in and every save is also committed to its saved game.
    explicit Rig(bool listening, bool signedIn = false) {
        char tmpl[] = "/tmp/chibi-roster-bench-XXXXXX";
        dir = mkdtemp(tmpl);
        static const std::string save = BigSave();
        platform::files::WriteAllTextAtomic(dir + "/Save.data", save);
        app::ResetProcessState();
        app::Options o;
        o.headless = true;
        if (!signedIn) o.scene = "Main";
        o.dataDir = dir;
        o.seed = 1;
        o.date = kDate;
        session = std::make_unique<app::Session>(o);
        if (listening)
            session->out = [this](const std::string& line) { eventBytes += line.size() + 1; };
        else
            session->out = nullptr;
        session->EnsureStarted();
        Wait(signedIn ? 1.0 : 0.3);
        Press("Game/Screens/Title/Start");
        Wait(1.1);
    }
    ~Rig() {
        session.reset();
        app::ResetProcessState();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // Every frame timed on its own, so the dearest one is known.
    void Frames(uint64_t n) {
        for (uint64_t i = 0; i < n; ++i) {
            double c0 = ThreadCpuMs();
            session->RunFrames(1);
            double ms = ThreadCpuMs() - c0;
            if (ms > maxFrameMs) maxFrameMs = ms;
        }
    }
    void Wait(double s) { Frames(uint64_t(s * 60 + 0.5)); }
    void Press(const std::string& path) {
        double c0 = ThreadCpuMs();
        session->RunLine("press " + path);  // the tap and its frame
        double ms = ThreadCpuMs() - c0;
        if (ms > maxFrameMs) maxFrameMs = ms;
    }
    platform::Object* Find(const std::string& path) { return session->scene()->Find(path); }
};

void Report(benchmark::State& state, Rig& rig, double cpuMs) {
    state.counters["max_frame_ms"] = rig.maxFrameMs;
    state.counters["cpu_ms"] = cpuMs / double(state.iterations());
    state.counters["event_bytes"] = double(rig.eventBytes) / double(state.iterations());
    // 1 when the saves also went to the local profile's saved game.
    state.counters["saved_game"] = std::filesystem::exists(rig.dir + "/SavedGames/CLOUD_SAVE.savedgame") ? 1 : 0;
    state.counters["units"] = double(GameController::singleton ? GameController::singleton->data.units.size() : 0);
}

// Main menu -> roster (the list is built half a second after the tap).
void OpenRoster(benchmark::State& state, bool listening) {
    Rig rig(listening);
    double cpu = 0;
    for (auto _ : state) {
        rig.maxFrameMs = 0;
        rig.eventBytes = 0;
        double c0 = ThreadCpuMs();
        rig.Press("Game/Screens/MainMenu/Units");
        rig.Wait(0.6);
        cpu += ThreadCpuMs() - c0;
        state.PauseTiming();
        double keep = rig.maxFrameMs;
        size_t bytes = rig.eventBytes;
        rig.Press("Game/Screens/Units/Back");
        rig.Wait(0.6);
        rig.maxFrameMs = keep;
        rig.eventBytes = bytes;
        state.ResumeTiming();
    }
    Report(state, rig, cpu);
}

// One frame of the open roster after the player dragged it.
void Scroll(benchmark::State& state, bool listening) {
    Rig rig(listening);
    rig.Press("Game/Screens/MainMenu/Units");
    rig.Wait(0.6);
    platform::Object* list = rig.Find("Game/Screens/Units/List");
    rig.maxFrameMs = 0;
    rig.eventBytes = 0;
    double cpu = 0;
    float pos = 1;
    for (auto _ : state) {
        double c0 = ThreadCpuMs();
        pos = pos <= 0 ? 1 : pos - 0.01f;
        list->scroll->position = pos;
        rig.Frames(1);
        cpu += ThreadCpuMs() - c0;
    }
    Report(state, rig, cpu);
}

// Preview the first unit, tap slot 1 (it takes the slot, or gives it up when
// it holds it): the roster is sorted and rebuilt.
void SetSlot(benchmark::State& state, bool listening) {
    Rig rig(listening);
    rig.Press("Game/Screens/MainMenu/Units");
    rig.Wait(0.6);
    rig.maxFrameMs = 0;
    rig.eventBytes = 0;
    double cpu = 0;
    for (auto _ : state) {
        double c0 = ThreadCpuMs();
        rig.Press("Game/Screens/Units/List/Content/UnitButton[5]");
        rig.Press("Game/Screens/UnitPreview/Detail/Slot1");
        cpu += ThreadCpuMs() - c0;
        state.PauseTiming();
        rig.Press("Game/Screens/UnitPreview/Detail/Close");
        state.ResumeTiming();
    }
    Report(state, rig, cpu);
}

// Preview a unit, Sell, Yes: the unit goes and the roster is rebuilt.
void Sell(benchmark::State& state, bool listening, bool signedIn = false) {
    Rig rig(listening, signedIn);
    rig.Press("Game/Screens/MainMenu/Units");
    rig.Wait(0.6);
    rig.maxFrameMs = 0;
    rig.eventBytes = 0;
    double cpu = 0;
    for (auto _ : state) {
        double c0 = ThreadCpuMs();
        rig.Press("Game/Screens/Units/List/Content/UnitButton[3]");
        rig.Press("Game/Screens/UnitPreview/Detail/Sell");
        rig.Press("Game/Screens/ConfirmBox/Panel/Yes");
        cpu += ThreadCpuMs() - c0;
    }
    Report(state, rig, cpu);
}

// Shop, buy the cheapest box, Yes, and the whole 13 s box sequence up to the
// new unit's preview over the rebuilt roster (the save with the new unit is
// written on the way, its fsyncs included).
void OpenBox(benchmark::State& state, bool listening, bool signedIn = false) {
    Rig rig(listening, signedIn);
    rig.maxFrameMs = 0;
    rig.eventBytes = 0;
    double cpu = 0;
    for (auto _ : state) {
        double c0 = ThreadCpuMs();
        rig.Press("Game/Screens/MainMenu/Shop");
        rig.Wait(0.6);
        rig.Press("Game/Screens/Shop/Box0/Buy");
        rig.Press("Game/Screens/ConfirmBox/Panel/Yes");
        rig.Wait(13.6);
        cpu += ThreadCpuMs() - c0;
        state.PauseTiming();
        double keep = rig.maxFrameMs;
        size_t bytes = rig.eventBytes;
        rig.Press("Game/Screens/UnitPreview/Detail/Close");
        rig.Press("Game/Screens/Units/Back");
        rig.Wait(0.6);
        rig.maxFrameMs = keep;
        rig.eventBytes = bytes;
        state.ResumeTiming();
    }
    Report(state, rig, cpu);
}

void BM_RosterOpen_Listening(benchmark::State& s) { OpenRoster(s, true); }
void BM_RosterOpen_Quiet(benchmark::State& s) { OpenRoster(s, false); }
void BM_RosterScroll_Listening(benchmark::State& s) { Scroll(s, true); }
void BM_RosterScroll_Quiet(benchmark::State& s) { Scroll(s, false); }
void BM_RosterSetSlot_Listening(benchmark::State& s) { SetSlot(s, true); }
void BM_RosterSetSlot_Quiet(benchmark::State& s) { SetSlot(s, false); }
void BM_RosterSell_Listening(benchmark::State& s) { Sell(s, true); }
void BM_RosterSell_Quiet(benchmark::State& s) { Sell(s, false); }
void BM_RosterOpenBox_Listening(benchmark::State& s) { OpenBox(s, true); }
void BM_RosterOpenBox_Quiet(benchmark::State& s) { OpenBox(s, false); }
void BM_RosterSell_QuietSignedIn(benchmark::State& s) { Sell(s, false, true); }
void BM_RosterOpenBox_QuietSignedIn(benchmark::State& s) { OpenBox(s, false, true); }

}  // namespace

BENCHMARK(BM_RosterOpen_Listening)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RosterOpen_Quiet)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RosterScroll_Listening)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_RosterScroll_Quiet)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_RosterSetSlot_Listening)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RosterSetSlot_Quiet)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RosterSell_Listening)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RosterSell_Quiet)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RosterOpenBox_Listening)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RosterOpenBox_Quiet)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RosterSell_QuietSignedIn)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RosterOpenBox_QuietSignedIn)->Unit(benchmark::kMillisecond)->Iterations(3);
