// The player's record at its largest plausible size, 10,000 units: a full
// Save (serialise and atomic write), Load (read and parse) and SortUnits.
// Targets on the reference machine: Save < 15 ms, Load < 25 ms, Sort < 2 ms.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>

#include "data/data_manager.h"
#include "data/save_writer.h"
#include "platform/files.h"
#include "platform/local/saved_game_store.h"
#include "platform/random.h"

namespace {

constexpr int kUnits = 10000;

// A temporary data folder for the run: never the player's own.
struct BenchFolder {
    std::string path;
    explicit BenchFolder(const char* under = "/tmp") {
        std::string tmpl = std::string(under) + "/chibi-bench-XXXXXX";
        path = mkdtemp(tmpl.data());
        platform::files::SetPersistentDataPath(path);
    }
    ~BenchFolder() {
        unlink(DataManager::SavePath().c_str());
        rmdir(path.c_str());
    }
};

DataManager BigRoster() {
    platform::SeededRandom random(77);
    platform::Random::SetShared(&random);
    DataManager d;
    d.gold = 123456;
    d.rarity = 5;
    d.date = "2026/12/23";
    for (int i = 0; i < kUnits; ++i) {
        d.units.push_back(std::make_unique<DataManager::Unit>(1 + i % 5));
        if (i < 4) d.units.back()->selected = i + 1;
    }
    platform::Random::SetShared(nullptr);
    return d;
}

// What a save after a player's action costs the game, signed out (the
// cloud's commit is a later, separate step: BM_SavedGameOpenAndCommit):
// DataManager::Save() on a real folder under /tmp, i.e. the whole text made
// and written to a temporary file, fsync, rename, folder fsync, and its
// stamp. Every save writes a new text (the gold changes, as a sale's does);
// the room the text is made in is the one kept from the last save, as in a
// running game (a start's first save makes it).
void BM_Save(benchmark::State& state) {
    BenchFolder folder;
    DataManager d = BigRoster();
    d.Save();
    for (auto _ : state) {
        d.gold += 25;
        d.Save();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.ToSaveText().size()));
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);

// The same on a memory file system: the game's own cost without the wait
// for the disk to confirm the write.
void BM_SaveInMemoryFolder(benchmark::State& state) {
    if (access("/dev/shm", W_OK) != 0) {
        state.SkipWithError("no /dev/shm");
        return;
    }
    BenchFolder folder("/dev/shm");
    DataManager d = BigRoster();
    d.Save();
    for (auto _ : state) {
        d.gold += 25;
        d.Save();
    }
}
BENCHMARK(BM_SaveInMemoryFolder)->Unit(benchmark::kMillisecond);

void BM_SerialiseOnly(benchmark::State& state) {
    DataManager d = BigRoster();
    for (auto _ : state) benchmark::DoNotOptimize(d.ToSaveText());
}
BENCHMARK(BM_SerialiseOnly)->Unit(benchmark::kMillisecond);

// The text as a save makes it: in parts, into the room kept between saves.
void BM_SerialiseIntoKeptRoom(benchmark::State& state) {
    DataManager d = BigRoster();
    for (auto _ : state) {
        SaveTextWriter writer(d);
        benchmark::DoNotOptimize(writer.Finish().data());
    }
}
BENCHMARK(BM_SerialiseIntoKeptRoom)->Unit(benchmark::kMillisecond);

void BM_Load(benchmark::State& state) {
    BenchFolder folder;
    BigRoster().Save();
    for (auto _ : state) {
        DataManager d = DataManager::Load();
        benchmark::DoNotOptimize(d.units.data());
        if (d.units.size() != size_t(kUnits)) state.SkipWithError("short roster");
    }
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

void BM_SortUnits(benchmark::State& state) {
    DataManager d = BigRoster();
    std::mt19937 shuffle(5);
    for (auto _ : state) {
        state.PauseTiming();
        std::shuffle(d.units.begin(), d.units.end(), shuffle);
        state.ResumeTiming();
        d.SortUnits();
    }
}
BENCHMARK(BM_SortUnits)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The file part of a save alone: temporary file, flush to disk, rename.
void BM_WriteOnly(benchmark::State& state) {
    BenchFolder folder;
    const std::string text = BigRoster().ToSaveText();
    for (auto _ : state) platform::files::WriteAllTextAtomic(DataManager::SavePath(), text);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_WriteOnly)->Unit(benchmark::kMillisecond);

void BM_ParseOnly(benchmark::State& state) {
    const std::string text = BigRoster().ToSaveText();
    for (auto _ : state) benchmark::DoNotOptimize(DataManager::FromSaveText(text).units.size());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// A new player's save: what every start of the game reads.
void BM_ParseNewRecord(benchmark::State& state) {
    const std::string text = DataManager().ToSaveText();
    for (auto _ : state) benchmark::DoNotOptimize(DataManager::FromSaveText(text).gold);
}
BENCHMARK(BM_ParseNewRecord)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// What the local game-services profile does with each save once signed in:
// open the saved game (read and resolve its versions), then commit the new
// data over it (the stored copy is read again only when it changed since
// the open; the new one written). 10,000 units.
void BM_SavedGameOpenAndCommit(benchmark::State& state) {
    BenchFolder folder;
    const std::string text = BigRoster().ToSaveText();
    platform::local::SavedGameRecord r;
    r.name = "CLOUD_SAVE";
    r.description = "Saved game at 2026/12/23 12:10:00";
    r.modified = "2026/12/23 12:10:00";
    r.data.assign(text.begin(), text.end());
    platform::local::SavedGameStore store(folder.path);
    std::string error;
    if (!store.Write(r, error)) state.SkipWithError(error.c_str());
    for (auto _ : state) {
        std::optional<platform::FileVersion> seen;
        auto opened = store.Open("CLOUD_SAVE", error, &seen);
        if (!opened) {
            state.SkipWithError(error.c_str());
            break;
        }
        r.revision = opened->revision + 1;
        r.playedTimeMs += 1000;
        r.data[r.data.size() / 2] ^= 1;  // each commit stores something new
        if (!store.Write(r, error, false, &opened->data, &seen)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    unlink(store.MainPath("CLOUD_SAVE").c_str());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(r.data.size()));
}
BENCHMARK(BM_SavedGameOpenAndCommit)->Unit(benchmark::kMillisecond);

}  // namespace
