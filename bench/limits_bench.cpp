// The limits the game's figures are read against (scripts/bench-table puts
// each figure beside its limit): small programs doing only the unavoidable
// work on the same input.
//   BM_Limit_WriteFsync    the 10,000-unit save's bytes: write, fsync, rename,
//                          folder fsync (what a durable save cannot skip)
//   BM_Limit_Memcpy        copying those bytes (against serialising them)
//   BM_Limit_ReadFile      reading them back
//   BM_Limit_SimdjsonParse parsing them into simdjson's document
//   BM_Limit_HeapFrame     100 coroutines waiting on a min-heap of due
//                          times, one 1/60 s frame (against BM_FrameStep)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <coroutine>
#include <cstring>
#include <string>
#include <vector>

#include "data/data_manager.h"
#include "platform/random.h"

#ifdef CHIBI_HAVE_SIMDJSON
#include <simdjson.h>
#endif

namespace {

// The text is built once, on the first call, and later calls return the same string, so the limits
// that use it work on identical bytes. Callers fetch it before their timed loop, which keeps the
// building out of the figures. The seed and field values match BigRoster in data_save_bench.cpp;
// change both together or the figures stop being comparable.
const std::string& SaveBytes() {
    static const std::string text = [] {
        platform::SeededRandom random(77);
        platform::Random::SetShared(&random);
        DataManager d;
        d.gold = 123456;
        d.rarity = 5;
        d.date = "2026/12/23";
        for (int i = 0; i < 10000; ++i) {
            // The argument cycles through 1 to 5: i = 4 gives 5, i = 5 gives 1 again.
            d.units.push_back(std::make_unique<DataManager::Unit>(1 + i % 5));
            if (i < 4) d.units.back()->selected = i + 1;
        }
        // The shared generator is a local of this lambda, so the pointer is cleared before it goes
        // out of scope.
        platform::Random::SetShared(nullptr);
        return d.ToSaveText();
    }();
    return text;
}

struct TempDir {
    std::string path;
    TempDir() {
        // mkdtemp writes the chosen name over the X's, so the template has to be a writable array.
        char tmpl[] = "/tmp/chibi-limit-XXXXXX";
        path = mkdtemp(tmpl);
    }
    // rmdir removes only an empty folder, so both files go first. The .tmp file exists only if a
    // run stopped before its rename; otherwise that unlink fails harmlessly.
    ~TempDir() {
        unlink((path + "/Save.data").c_str());
        unlink((path + "/Save.data.tmp").c_str());
        rmdir(path.c_str());
    }
};

void BM_Limit_WriteFsync(benchmark::State& state) {
    TempDir dir;
    const std::string& text = SaveBytes();
    const std::string tmp = dir.path + "/Save.data.tmp", dst = dir.path + "/Save.data";
    for (auto _ : state) {
        int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // A short write counts as a failure. The fsync comes before the rename, so the final name
        // never points at data that has not been flushed.
        if (fd < 0 || write(fd, text.data(), text.size()) != ssize_t(text.size()) || fsync(fd) != 0) {
            state.SkipWithError("write failed");
            break;
        }
        close(fd);
        rename(tmp.c_str(), dst.c_str());
        // The rename is a change to the folder, so the folder needs its own fsync to make the new
        // name durable.
        int dfd = open(dir.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        fsync(dfd);
        close(dfd);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_Limit_WriteFsync)->Unit(benchmark::kMillisecond);

void BM_Limit_Memcpy(benchmark::State& state) {
    const std::string& text = SaveBytes();
    // Allocated and filled before the loop, so only the copy is timed.
    std::string out(text.size(), '\0');
    for (auto _ : state) {
        std::memcpy(out.data(), text.data(), text.size());
        benchmark::DoNotOptimize(out.data());
        // Makes the compiler treat the copied bytes as observed; otherwise it could drop the
        // repeated copies.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Limit_Memcpy)->Unit(benchmark::kMillisecond);

void BM_Limit_ReadFile(benchmark::State& state) {
    TempDir dir;
    const std::string& text = SaveBytes();
    const std::string path = dir.path + "/Save.data";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (write(fd, text.data(), text.size()) != ssize_t(text.size())) state.SkipWithError("write failed");
    close(fd);
    std::string buf(text.size(), '\0');
    for (auto _ : state) {
        int r = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ssize_t n = read(r, buf.data(), buf.size());
        close(r);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_Limit_ReadFile)->Unit(benchmark::kMillisecond);

#ifdef CHIBI_HAVE_SIMDJSON
void BM_Limit_SimdjsonParse(benchmark::State& state) {
    // Copies the text once, outside the loop, with the spare bytes simdjson needs past the end.
    const simdjson::padded_string text(SaveBytes());
    // Reused across iterations so its buffers are kept; a parsed document is valid only until the
    // next parse.
    simdjson::dom::parser parser;
    for (auto _ : state) {
        simdjson::dom::element doc;
        if (parser.parse(text).get(doc)) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(doc);
    }
}
BENCHMARK(BM_Limit_SimdjsonParse)->Unit(benchmark::kMillisecond);
#endif

// The frame step's floor: coroutines on a min-heap of due times, each toggling
// a flag, as BM_FrameStep's 100 sequences do.
struct HeapLoop {
    struct Waiter {
        int64_t due;
        uint64_t order;
        std::coroutine_handle<> h;
        // With std::greater this makes a min-heap. Equal due times fall back to insertion order:
        // of two waiters due at 100 with orders 3 and 5, order 3 resumes first.
        bool operator>(const Waiter& o) const { return due != o.due ? due > o.due : order > o.order; }
    };
    std::vector<Waiter> heap;
    int64_t now = 0;
    uint64_t order = 0;
    void Push(int64_t due, std::coroutine_handle<> h) {
        heap.push_back({due, order++, h});
        std::push_heap(heap.begin(), heap.end(), std::greater<>{});
    }
    void Step(int64_t t) {
        now = t;
        // Waiters pushed during this step get an order of at least limit, so even a zero delay
        // waits for the next step instead of looping here forever.
        uint64_t limit = order;
        while (!heap.empty() && heap.front().due <= now && heap.front().order < limit) {
            std::pop_heap(heap.begin(), heap.end(), std::greater<>{});
            // The handle is taken out and the entry removed before resuming, because the coroutine
            // pushes its next wait into this same heap.
            auto h = heap.back().h;
            heap.pop_back();
            h.resume();
        }
    }
};

struct Task {
    struct promise_type {
        Task get_return_object() { return {std::coroutine_handle<promise_type>::from_promise(*this)}; }
        // The body runs at once up to its first co_await, so merely calling Pulse puts a waiter on
        // the heap.
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() {}
    };
    // There is no destructor, and copies share the handle; whoever holds the task must call
    // destroy() exactly once.
    std::coroutine_handle<promise_type> h;
};

struct Sleep {
    HeapLoop* loop;
    int64_t delay;
    bool await_ready() const noexcept { return false; }
    // The delay counts from the current step's time, not from the previous due time, so any
    // lateness carries into the next wait.
    void await_suspend(std::coroutine_handle<> h) const { loop->Push(loop->now + delay, h); }
    void await_resume() const noexcept {}
};

Task Pulse(HeapLoop* loop, bool* flag, int64_t period) {
    for (;;) {
        co_await Sleep{loop, period};
        *flag = !*flag;
    }
}

void BM_Limit_HeapFrame(benchmark::State& state) {
    constexpr int64_t kPerSecond = 705600000;
    HeapLoop loop;
    // Each coroutine has at most one waiter, so 100 entries fit and the heap never reallocates
    // while timed.
    loop.heap.reserve(128);
    // Never resized after this, since the coroutines keep pointers to its elements.
    std::vector<char> flags(100);
    std::vector<Task> tasks;
    for (int i = 0; i < 100; ++i)
        tasks.push_back(Pulse(&loop, reinterpret_cast<bool*>(&flags[size_t(i)]),
                              int64_t((0.1 + 0.05 * (i % 10)) * kPerSecond)));
    int64_t t = 0;
    for (auto _ : state) {
        // One frame is 705600000 / 60 = 11760000 ticks exactly. The shortest period, 0.1 s, is
        // 70560000 ticks, so it fires every 6 frames; the longest, 0.55 s, every 33.
        t += kPerSecond / 60;
        loop.Step(t);
    }
    // The coroutines loop forever, so their frames are freed by hand while suspended. The heap's
    // handles dangle afterwards, so no Step may follow.
    for (auto& task : tasks) task.h.destroy();
}
BENCHMARK(BM_Limit_HeapFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
