#include "platform/sequence.h"

#include <algorithm>
#include <stdexcept>

namespace platform {

namespace {
Scheduler* g_current = nullptr;
}

Scheduler* Scheduler::Current() { return g_current; }
void Scheduler::SetCurrent(Scheduler* s) { g_current = s; }

Scheduler::Scheduler() = default;

Scheduler::~Scheduler() {
    Clear();
    if (g_current == this) g_current = nullptr;
}

Sequence Sequence::promise_type::get_return_object() {
    scheduler = Scheduler::Current();
    if (!scheduler) throw std::logic_error("a timed sequence was started with no scheduler");
    id = scheduler->Register(SequenceHandle::from_promise(*this));
    return Sequence{id};
}

void Sequence::promise_type::FinalAwaiter::await_suspend(std::coroutine_handle<promise_type> h) noexcept {
    h.promise().scheduler->Finished(h);
}

uint64_t Scheduler::Register(SequenceHandle h) {
    Entry e;
    e.id = nextId_++;
    e.handle = h;
    entries_.push_back(std::move(e));
    return entries_.back().id;
}

Scheduler::Entry* Scheduler::Find(uint64_t id) {
    for (auto& e : entries_)
        if (e.id == id) return &e;
    return nullptr;
}
const Scheduler::Entry* Scheduler::Find(uint64_t id) const {
    for (auto& e : entries_)
        if (e.id == id) return &e;
    return nullptr;
}

void Scheduler::Finished(SequenceHandle h) {
    Entry* e = Find(h.promise().id);
    if (!e) return;
    e->state = Entry::Done;
    if (h.promise().error && !pendingError_) pendingError_ = h.promise().error;
}

void Scheduler::WaitTime(SequenceHandle h, Flicks due) {
    Entry* e = Find(h.promise().id);
    if (!e) return;
    e->state = Entry::Waiting;
    e->byCondition = false;
    e->due = due;
    e->order = nextOrder_++;
    e->cond = nullptr;
}

void Scheduler::WaitCondition(SequenceHandle h, std::function<bool()> cond) {
    Entry* e = Find(h.promise().id);
    if (!e) return;
    e->state = Entry::Waiting;
    e->byCondition = true;
    e->order = nextOrder_++;
    e->cond = std::move(cond);
}

void Scheduler::Stop(Sequence s) {
    Entry* e = Find(s.id);
    if (!e || e->state == Entry::Done) return;
    if (e->state == Entry::Running) {
        // It is on the stack right now (it stopped itself, or a callee did):
        // it must not be destroyed under its own feet. It is dropped when it
        // next suspends.
        e->stopRequested = true;
        return;
    }
    e->state = Entry::Done;
    e->stopRequested = true;
    if (!resuming_) Sweep();
}

bool Scheduler::IsRunning(Sequence s) const {
    const Entry* e = Find(s.id);
    return e && e->state != Entry::Done && !e->stopRequested;
}

size_t Scheduler::Pending() const {
    size_t n = 0;
    for (auto& e : entries_)
        if (e.state == Entry::Waiting && !e.stopRequested) ++n;
    return n;
}

void Scheduler::Sweep() {
    // Destroying a frame may start or stop other sequences from destructors;
    // take the dead ones out first.
    std::vector<SequenceHandle> dead;
    auto it = std::remove_if(entries_.begin(), entries_.end(), [&](Entry& e) {
        bool gone = e.state == Entry::Done || (e.stopRequested && e.state == Entry::Waiting);
        if (gone) dead.push_back(e.handle);
        return gone;
    });
    entries_.erase(it, entries_.end());
    for (auto h : dead) h.destroy();
}

void Scheduler::ResumeDue(Flicks now) {
    now_ = now;
    resuming_ = true;
    uint64_t limit = nextOrder_;  // waits begun from here on wait for the next frame
    // Candidates in the order they began waiting.
    std::vector<std::pair<uint64_t, uint64_t>> order;  // (order, id)
    for (auto& e : entries_)
        if (e.state == Entry::Waiting && !e.stopRequested && e.order < limit) order.emplace_back(e.order, e.id);
    std::sort(order.begin(), order.end());
    for (auto [ord, id] : order) {
        Entry* e = Find(id);
        if (!e || e->state != Entry::Waiting || e->stopRequested || e->order != ord) continue;
        bool due;
        if (e->byCondition) {
            auto cond = e->cond;  // the condition may start sequences and move entries_
            due = !cond || cond();
            e = Find(id);
            if (!e || e->state != Entry::Waiting || e->stopRequested || e->order != ord) continue;
        } else {
            due = now >= e->due;
        }
        if (!due) continue;
        e->state = Entry::Running;
        e->cond = nullptr;
        SequenceHandle h = e->handle;
        h.resume();
        Entry* after = Find(id);
        if (after && after->stopRequested && after->state == Entry::Waiting) after->state = Entry::Done;
    }
    resuming_ = false;
    for (auto& e : entries_)
        if (e.stopRequested && e.state == Entry::Waiting) e.state = Entry::Done;
    Sweep();
    if (pendingError_) {
        auto err = pendingError_;
        pendingError_ = nullptr;
        std::rethrow_exception(err);
    }
}

void Scheduler::Clear() {
    std::vector<SequenceHandle> all;
    for (auto& e : entries_) all.push_back(e.handle);
    entries_.clear();
    for (auto h : all) h.destroy();
    pendingError_ = nullptr;
}

void WaitAwaiter::await_suspend(SequenceHandle h) const {
    Scheduler* s = h.promise().scheduler;
    s->WaitTime(h, s->Now() + delay);
}

void WaitUntilAwaiter::await_suspend(SequenceHandle h) { h.promise().scheduler->WaitCondition(h, std::move(cond)); }

WaitAwaiter Wait(float seconds) { return WaitAwaiter{WaitToFlicks(seconds)}; }
WaitUntilAwaiter WaitUntil(std::function<bool()> cond) { return WaitUntilAwaiter{std::move(cond)}; }

void StopSequence(Sequence s) {
    if (auto* sch = Scheduler::Current()) sch->Stop(s);
}
bool SequenceRunning(Sequence s) {
    auto* sch = Scheduler::Current();
    return sch && sch->IsRunning(s);
}

}  // namespace platform
