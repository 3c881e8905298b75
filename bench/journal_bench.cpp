// What recording a played session costs: the same frames of the main scene
// on the wall-clock step (a frame length that wobbles around 16.7 ms, as a
// real display's does), once with the journal and once without. The
// difference is the journal's share of a frame; `bytes_per_hour` is what an
// hour of play at 60 frames a second adds to the journal file.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <random>

#include "app/game.h"
#include "platform/files.h"

namespace {

struct Folder {
    std::string path;
    Folder() {
        std::string tmpl = "/tmp/chibi-journal-bench-XXXXXX";
        path = mkdtemp(tmpl.data());
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

void PlayFrames(benchmark::State& state, bool journal) {
    Folder dir;
    platform::Options o;
    o.headless = true;
    o.dataDir = dir.path;
    o.seed = 1;
    o.scene = "Main";
    o.date = "2026/03/07";
    o.journal = journal;
    app::Session s(o);
    s.PlayInRealTime();
    s.EnsureStarted();
    std::mt19937 wobble(7);
    std::uniform_real_distribution<double> ms(15.5, 17.9);
    uint64_t frames = 0;
    for (auto _ : state) {
        s.StepPlay(ms(wobble) / 1000);
        ++frames;
    }
    if (journal && s.Journal()) {
        s.Journal()->Flush();
        double perFrame = double(std::filesystem::file_size(s.Journal()->Path())) / double(frames);
        state.counters["bytes_per_hour"] = perFrame * 60 * 3600;
    }
}

void BM_PlayFrame(benchmark::State& state) { PlayFrames(state, false); }
void BM_PlayFrameJournaled(benchmark::State& state) { PlayFrames(state, true); }

}  // namespace

BENCHMARK(BM_PlayFrame)->Iterations(200000);
BENCHMARK(BM_PlayFrameJournaled)->Iterations(200000);
