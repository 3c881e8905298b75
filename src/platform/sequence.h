// Timed sequences: C++20 coroutines resumed by the frame loop.
//
//   Sequence Blink(Object* o) {
//       o->SetActive(false);
//       co_await Wait(0.5f);
//       o->SetActive(true);
//   }
//   Sequence h = Blink(o);   // runs at once up to the first wait
//   StopSequence(h);         // never resumes; stopping an ended one does nothing
//
// Rules the game relies on:
//  - Calling a sequence runs it at once up to its first co_await.
//  - co_await Wait(s) resumes in the first frame whose game time has reached
//    the time the wait began plus s. Waits are resolved to 10 microseconds so
//    that decimal waits (0.2f, 1.5f) land exactly on frame boundaries.
//  - co_await WaitUntil(cond) polls cond once per frame, in the resume phase.
//  - Sequences due in the same frame resume in the order in which they began
//    waiting. A wait begun during a frame's resume phase is first looked at in
//    the next frame, so a zero wait never spins.
//  - The scheduler owns every coroutine frame; Sequence is a plain id that may
//    outlive its sequence.
#pragma once
#include <coroutine>
#include <deque>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

#include "platform/time.h"

namespace platform {

class Scheduler;

struct Sequence {
    uint64_t id = 0;  // 0: none
    explicit operator bool() const { return id != 0; }
    friend bool operator==(Sequence a, Sequence b) { return a.id == b.id; }

    struct promise_type {
        Scheduler* scheduler = nullptr;
        uint64_t id = 0;
        std::exception_ptr error;

        Sequence get_return_object();
        std::suspend_never initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            void await_suspend(std::coroutine_handle<promise_type> h) noexcept;
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };
};

using SequenceHandle = std::coroutine_handle<Sequence::promise_type>;

class Scheduler {
public:
    Scheduler();
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // The scheduler that newly started sequences join.
    static Scheduler* Current();
    static void SetCurrent(Scheduler* s);

    void Stop(Sequence s);
    bool IsRunning(Sequence s) const;  // started, not ended, not stopped
    size_t Pending() const;            // sequences waiting

    // The resume phase of a frame at game time `now`. Rethrows the first
    // exception that escaped a sequence (after tidying up).
    void ResumeDue(Flicks now);
    // Drops every sequence, e.g. when a scene is unloaded.
    void Clear();
    // The earliest time a timed wait may end (a little early at worst), or
    // nullopt while a condition wait must be polled every frame; INT64_MAX
    // when nothing waits.
    std::optional<Flicks> NextDue() const;

    // Used by the awaitables.
    void WaitTime(SequenceHandle h, Flicks due);
    void WaitCondition(SequenceHandle h, std::function<bool()> cond);
    Flicks Now() const { return now_; }
    void SetNow(Flicks t) { now_ = t; }

    // internal
    uint64_t Register(SequenceHandle h);
    void Finished(SequenceHandle h);

private:
    // One slot a live sequence, reused once it is swept; a sequence's id
    // names its slot (low 32 bits, plus one) and the slot's use (high 32
    // bits), so it is found at once and never mistaken for a later one.
    struct Entry {
        uint64_t id = 0;  // 0: free slot
        SequenceHandle handle;
        enum State { Running, Waiting, Done } state = Running;
        bool stopRequested = false;
        bool byCondition = false;
        bool swept = false;  // on the list of slots to free
        Flicks due = 0;
        uint64_t order = 0;  // when it began waiting
        std::function<bool()> cond;
    };
    // A timed wait, kept in a min-heap by due time (then order); one whose
    // entry has since moved on (stopped, or waiting again) is dropped when
    // it comes up.
    struct Timed {
        Flicks due;
        uint64_t order;
        uint32_t slot;
    };
    // A sequence to look at in this frame's resume phase.
    struct Due {
        uint64_t order;
        uint32_t slot;
    };
    Entry* Find(uint64_t id);
    const Entry* Find(uint64_t id) const;
    void MarkDone(uint32_t slot);
    void Sweep();

    // A deque: entries keep their place while sequences start mid-frame.
    std::deque<Entry> entries_;
    std::vector<uint32_t> free_;
    std::vector<uint32_t> gen_;  // uses of each slot so far
    std::vector<Timed> timed_;   // heap
    std::vector<Due> conds_;     // condition waits, in the order they began
    std::vector<Due> due_;       // this frame's candidates (kept for its capacity)
    std::vector<Due> nextConds_;
    std::vector<uint32_t> dead_;
    uint64_t nextOrder_ = 1;
    uint64_t clears_ = 0;  // a Clear from inside a sequence ends the phase
    Flicks now_ = 0;
    bool resuming_ = false;
    std::exception_ptr pendingError_;
};

struct WaitAwaiter {
    Flicks delay;
    bool await_ready() const noexcept { return false; }
    void await_suspend(SequenceHandle h) const;
    void await_resume() const noexcept {}
};

struct WaitUntilAwaiter {
    std::function<bool()> cond;
    bool await_ready() const noexcept { return false; }
    void await_suspend(SequenceHandle h);
    void await_resume() const noexcept {}
};

// co_await Wait(seconds): seconds of game time.
WaitAwaiter Wait(float seconds);
// co_await WaitUntil(cond): polled once per frame.
WaitUntilAwaiter WaitUntil(std::function<bool()> cond);

// Stops a sequence of the current scheduler; harmless for ended ones.
void StopSequence(Sequence s);
bool SequenceRunning(Sequence s);

}  // namespace platform
