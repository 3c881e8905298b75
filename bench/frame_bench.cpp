// One frame step of a busy scene: 500 objects (UI and 3D, a third of them
// labelled), 100 timed sequences pending side by side, per-frame and late
// callbacks touching objects, and the audio source. The frame budget at 60 fps
// is 16.7 ms; the engine's share should stay far below 50 microseconds.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/engine.h"

// Every allocation of the benchmark program is counted, so a frame's own
// are seen (a steady frame should make none).
namespace {
std::atomic<uint64_t> g_allocations{0};
}
// GCC sees the malloc behind operator new and warns of a mismatch it made.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

using namespace platform;

namespace {

Sequence Pulse(Object* o, float period) {
    for (;;) {
        co_await Wait(period);
        o->SetActive(!o->ActiveSelf());
    }
}

std::unique_ptr<Scene> BusyScene(std::vector<Object*>& objs) {
    auto s = std::make_unique<Scene>("Bench");
    Object* ui = s->Root()->AddChild("Canvas");
    Object* world = s->Root()->AddChild("World");
    for (int i = 0; i < 498; ++i) {
        Object* parent = i % 2 ? ui : world;
        if (i >= 20) parent = objs[size_t(i % 20)];  // a few levels deep
        Object* o = parent->AddChild("o" + std::to_string(i));
        o->localPosition = {float(i), 0, 0};
        if (i % 3 == 0) {
            o->label = std::make_unique<Label>();
            o->label->text = "text";
        }
        objs.push_back(o);
    }
    return s;
}

}  // namespace

static void BM_FrameStep(benchmark::State& state) {
    Engine engine(1);
    std::vector<Object*> objs;
    auto scene = BusyScene(objs);
    Scene* s = scene.get();
    float spin = 0;
    s->onUpdate.push_back([&] {
        spin += 90 * Time::deltaTime();
        objs[5]->localRotation = Quat::Euler(0, spin, 0);
    });
    s->onLateUpdate.push_back([&] { objs[7]->localPosition.y = spin; });
    engine.SetActiveScene(std::move(scene));
    engine.StepSeconds(0);
    for (int i = 0; i < 100; ++i) Pulse(objs[size_t(i * 4)], 0.1f + 0.05f * float(i % 10));
    const Flicks dt = SecondsToFlicks(1.0 / 60);
    for (int i = 0; i < 600; ++i) engine.Step(dt);  // every buffer at its working size
    const uint64_t before = g_allocations.load();
    for (auto _ : state) engine.Step(dt);
    state.counters["allocs_per_frame"] = double(g_allocations.load() - before) / double(state.iterations());
    state.counters["pending"] = double(engine.scheduler.Pending());
    state.counters["objects"] = double(objs.size() + 2);
}
BENCHMARK(BM_FrameStep)->Unit(benchmark::kMicrosecond);
