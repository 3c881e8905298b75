/*
 * Runs coroutines as timed sequences on a scheduler. A starting coroutine registers with the
 * current scheduler, which must be set beforehand, and receives an id made of slot and generation.
 * Awaiting Wait or WaitUntil files it in a heap of due times or a list of conditions, and
 * ResumeDue continues those that are ready in the order their waits began. Finished and stopped
 * sequences are only marked at first; Sweep destroys their frames later, when no sequence is being
 * resumed by the loop.
 */
#include "platform/sequence.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace platform {

namespace {
// Not owned; the destructor resets it if it still points to the dying scheduler.
Scheduler* g_current = nullptr;
}

Scheduler* Scheduler::Current() { return g_current; }
void Scheduler::SetCurrent(Scheduler* s) { g_current = s; }

Scheduler::Scheduler() = default;

Scheduler::~Scheduler() {
    // Done while this is still the current scheduler, so destructors in the frames can still call
    // StopSequence.
    Clear();
    if (g_current == this) g_current = nullptr;
}

Sequence Sequence::promise_type::get_return_object() {
    scheduler = Scheduler::Current();
    if (!scheduler) throw std::logic_error("a timed sequence was started with no scheduler");
    // The promise keeps the id because the wait and finish calls receive only the handle and find
    // their entry through it.
    id = scheduler->Register(SequenceHandle::from_promise(*this));
    return Sequence{id};
}

void Sequence::promise_type::FinalAwaiter::await_suspend(std::coroutine_handle<promise_type> h) noexcept {
    // The coroutine is suspended at its end by now, and its frame stays alive until Sweep destroys
    // it.
    h.promise().scheduler->Finished(h);
}

namespace {
// Min-heap order of timed waits: earliest due first, then the earliest begun.
bool Later(const auto& a, const auto& b) { return a.due != b.due ? a.due > b.due : a.order > b.order; }
uint32_t SlotOf(uint64_t id) { return uint32_t(id & 0xffffffffu); }  // plus one; 0 for none
}  // namespace

// Reuses a free slot if there is one and raises its generation. Slot 0 first yields 0x100000001
// and on reuse 0x200000001, so an old id no longer matches the new occupant.
uint64_t Scheduler::Register(SequenceHandle h) {
    uint32_t slot;
    if (!free_.empty()) {
        slot = free_.back();
        free_.pop_back();
    } else {
        slot = uint32_t(entries_.size());
        entries_.emplace_back();
        // Clear empties the entries but keeps the generations, so the slot may already have one.
        // That keeps ids from before a Clear from matching again.
        if (gen_.size() <= slot) gen_.push_back(0);
    }
    Entry& e = entries_[slot];
    e = Entry{};
    e.id = (uint64_t(++gen_[slot]) << 32) | uint64_t(slot + 1);
    e.handle = h;
    return e.id;
}

// Null for an id that is empty, out of range or outdated, or whose slot has been swept.
Scheduler::Entry* Scheduler::Find(uint64_t id) {
    uint32_t s = SlotOf(id);
    if (s == 0 || s > entries_.size()) return nullptr;
    Entry& e = entries_[s - 1];
    return e.id == id ? &e : nullptr;
}
const Scheduler::Entry* Scheduler::Find(uint64_t id) const {
    uint32_t s = SlotOf(id);
    if (s == 0 || s > entries_.size()) return nullptr;
    const Entry& e = entries_[s - 1];
    return e.id == id ? &e : nullptr;
}

void Scheduler::MarkDone(uint32_t slot) {
    Entry& e = entries_[slot];
    e.state = Entry::Done;
    // Keeps a slot from being queued twice, which would destroy its frame twice.
    if (!e.swept) {
        e.swept = true;
        dead_.push_back(slot);
    }
}

void Scheduler::Finished(SequenceHandle h) {
    Entry* e = Find(h.promise().id);
    if (!e) return;
    MarkDone(SlotOf(e->id) - 1);
    // Only the first error is kept; ResumeDue throws it once its pass is over.
    if (h.promise().error && !pendingError_) pendingError_ = h.promise().error;
}

void Scheduler::WaitTime(SequenceHandle h, Flicks due) {
    Entry* e = Find(h.promise().id);
    if (!e) return;
    uint32_t slot = SlotOf(e->id) - 1;
    if (e->stopRequested) {  // stopped while it ran: it never resumes
        MarkDone(slot);
        return;
    }
    e->state = Entry::Waiting;
    e->byCondition = false;
    e->due = due;
    // Besides sorting, the number identifies this one wait. Heap and list records are not removed
    // when a sequence stops; a record whose number no longer matches the entry is simply skipped.
    e->order = nextOrder_++;
    e->cond = nullptr;
    timed_.push_back(Timed{due, e->order, slot});
    // The standard heap keeps its largest element in front, so comparing by "later" brings the
    // earliest there.
    std::push_heap(timed_.begin(), timed_.end(), [](const Timed& a, const Timed& b) { return Later(a, b); });
}

void Scheduler::WaitCondition(SequenceHandle h, std::function<bool()> cond) {
    Entry* e = Find(h.promise().id);
    if (!e) return;
    uint32_t slot = SlotOf(e->id) - 1;
    if (e->stopRequested) {
        MarkDone(slot);
        return;
    }
    e->state = Entry::Waiting;
    e->byCondition = true;
    e->order = nextOrder_++;
    e->cond = std::move(cond);
    // Numbers only grow, so the list is in order without sorting.
    conds_.push_back(Due{e->order, slot});
}

void Scheduler::Stop(Sequence s) {
    Entry* e = Find(s.id);
    if (!e || e->state == Entry::Done) return;
    e->stopRequested = true;
    if (e->state == Entry::Running) {
        // It is on the stack right now (it stopped itself, or a callee did):
        // it must not be destroyed under its own feet. It is dropped when it
        // next suspends.
        return;
    }
    MarkDone(SlotOf(s.id) - 1);
    // During ResumeDue the sweep waits for the end of the pass, so that slots are not freed or
    // reused while the loop works on them.
    if (!resuming_) Sweep();
}

bool Scheduler::IsRunning(Sequence s) const {
    const Entry* e = Find(s.id);
    // A sequence that stopped itself counts as ended at once, though it runs on to its next wait.
    return e && e->state != Entry::Done && !e->stopRequested;
}

size_t Scheduler::Pending() const {
    size_t n = 0;
    for (auto& e : entries_)
        if (e.id != 0 && e.state == Entry::Waiting && !e.stopRequested) ++n;
    return n;
}

void Scheduler::Sweep() {
    // One at a time, the slot freed before its frame is destroyed: a
    // destructor may start or stop other sequences.
    while (!dead_.empty()) {
        uint32_t slot = dead_.back();
        dead_.pop_back();
        Entry& e = entries_[slot];
        SequenceHandle h = e.handle;
        // Cleared before the frame is destroyed, so a destructor that asks about this id gets no
        // match.
        e.id = 0;
        e.swept = false;
        e.cond = nullptr;
        free_.push_back(slot);
        if (h) h.destroy();
    }
}

// One frame's step: collects what is due, resumes it, drops what is over and then reports the
// first error.
void Scheduler::ResumeDue(Flicks now) {
    now_ = now;
    resuming_ = true;
    // Clear raises the counter, so a difference later means that the entries this pass refers to
    // are gone.
    const uint64_t clears = clears_;
    // Timed waits that are due, in the order they began; every wait in the
    // heap began before this phase (later ones wait for the next frame).
    due_.clear();
    auto later = [](const Timed& a, const Timed& b) { return Later(a, b); };
    while (!timed_.empty() && timed_.front().due <= now) {
        std::pop_heap(timed_.begin(), timed_.end(), later);
        Timed t = timed_.back();
        timed_.pop_back();
        const Entry& e = entries_[t.slot];
        if (e.id != 0 && e.state == Entry::Waiting && !e.byCondition && e.order == t.order) due_.push_back({t.order, t.slot});
    }
    // The heap gave them by due time, but they resume by start: if A began first with due 20 and B
    // second with due 10, a step at 25 runs A, then B.
    std::sort(due_.begin(), due_.end(), [](const Due& a, const Due& b) { return a.order < b.order; });
    // Merged with the condition waits (already in order) begun before now.
    const size_t condCount = conds_.size();
    // Merges two ordered lists: timed waits 2 and 5 with condition wait 3 run as 2, 3, 5.
    // Conditions added meanwhile lie beyond condCount and are left for the next step.
    size_t di = 0, ci = 0;
    bool cleared = false;
    while (di < due_.size() || ci < condCount) {
        Due d;
        if (ci >= condCount || (di < due_.size() && due_[di].order < conds_[ci].order))
            d = due_[di++];
        else
            d = conds_[ci++];
        Entry& e = entries_[d.slot];
        // An earlier sequence in this same pass may have stopped this one.
        if (e.id == 0 || e.state != Entry::Waiting || e.stopRequested || e.order != d.order) continue;
        const uint64_t id = e.id;
        if (e.byCondition) {
            // Moved out while it runs: the condition may start sequences.
            std::function<bool()> cond = std::move(e.cond);
            bool due = !cond || cond();
            // Tested before e is touched again, since a Clear inside the condition has destroyed
            // the entry.
            if (clears_ != clears) {
                cleared = true;
                break;
            }
            // The condition may have stopped its own sequence.
            if (e.id != id || e.state != Entry::Waiting || e.stopRequested || e.order != d.order) continue;
            if (!due) {
                e.cond = std::move(cond);
                continue;
            }
        }
        // Set before resuming, so a Stop from inside only leaves a request instead of marking the
        // frame for destruction.
        e.state = Entry::Running;
        e.cond = nullptr;
        e.handle.resume();
        if (clears_ != clears) {
            cleared = true;
            break;
        }
    }
    resuming_ = false;
    // After a Clear the list holds only waits begun since then, so it is left alone.
    if (!cleared) {
        // Keep the condition waits still waiting, new ones included.
        nextConds_.clear();
        for (const Due& c : conds_) {
            const Entry& e = entries_[c.slot];
            if (e.id != 0 && e.state == Entry::Waiting && e.byCondition && !e.stopRequested && e.order == c.order)
                nextConds_.push_back(c);
        }
        conds_.swap(nextConds_);
    }
    Sweep();
    if (pendingError_) {
        auto err = pendingError_;
        // Reset before throwing, or the next step would throw the same error again.
        pendingError_ = nullptr;
        std::rethrow_exception(err);
    }
}

// Nothing while a condition waits, because conditions have to be polled; the largest time if no
// wait is left. A stopped wait still in front can make the answer too early, which costs an idle
// step.
std::optional<Flicks> Scheduler::NextDue() const {
    if (!conds_.empty()) return std::nullopt;
    return timed_.empty() ? std::numeric_limits<Flicks>::max() : timed_.front().due;
}

void Scheduler::Clear() {
    ++clears_;
    // The handles are gathered first and the lists emptied before any frame is destroyed, so
    // destructors that call back find no old entries.
    std::vector<SequenceHandle> all;
    for (auto& e : entries_)
        if (e.id != 0) all.push_back(e.handle);
    entries_.clear();
    free_.clear();
    timed_.clear();
    conds_.clear();
    due_.clear();
    dead_.clear();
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

// Does nothing without a current scheduler.
void StopSequence(Sequence s) {
    if (auto* sch = Scheduler::Current()) sch->Stop(s);
}
bool SequenceRunning(Sequence s) {
    auto* sch = Scheduler::Current();
    return sch && sch->IsRunning(s);
}

}  // namespace platform
