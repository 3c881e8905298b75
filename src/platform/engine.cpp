#include "platform/engine.h"

#include <algorithm>
#include <stdexcept>

#include "platform/clock.h"
#include "platform/scene_file.h"

namespace platform {

namespace {
Engine* g_engine = nullptr;
}

Engine* Engine::Current() { return g_engine; }

namespace {
// The callbacks there were when the phase began, each called in place (no
// copy a frame): one added meanwhile waits for the next frame.
void RunAll(std::deque<std::function<void()>>& fns) {
    const size_t n = fns.size();
    for (size_t i = 0; i < n && i < fns.size(); ++i) fns[i]();
}

// The objects under `o` with a chest lid, in tree order: walked after every
// change of the tree, so without a callback per object.
void CollectLids(Object* o, std::vector<Object*>& out) {
    for (const auto& c : o->Children()) {
        if (c->lid) out.push_back(c.get());
        if (c->ChildCount() != 0) CollectLids(c.get(), out);
    }
}
}  // namespace

float Time::deltaTime() { return g_engine ? g_engine->DeltaTime() : 0.0f; }
double Time::time() { return g_engine ? FlicksToSeconds(g_engine->Now()) : 0.0; }
Flicks Time::timeFlicks() { return g_engine ? g_engine->Now() : 0; }
Flicks Time::playerFlicks() { return g_engine ? g_engine->PlayerNow() : 0; }

void Emit(const std::string& kind, Json fields) {
    if (g_engine) g_engine->events.Emit(kind, std::move(fields));
}
void EmitText(const std::string& kind, TextFields fields) {
    if (g_engine) g_engine->events.EmitText(kind, fields);
}
bool Listening() { return g_engine && g_engine->events.Listening(); }

Engine::Engine(uint64_t seed) : random(seed) {
    g_engine = this;
    Scheduler::SetCurrent(&scheduler);
    Random::SetShared(&random);
}

Engine::~Engine() {
    // Sequences may refer to scene objects: drop them first.
    scheduler.Clear();
    active_.reset();
    async_.reset();
    retired_.clear();
    if (g_engine == this) g_engine = nullptr;
    if (Scheduler::Current() == &scheduler) Scheduler::SetCurrent(nullptr);
    if (&Random::Shared() == &random) Random::SetShared(nullptr);
}

std::unique_ptr<Scene> Engine::Build(const std::string& name) {
    if (!sceneBuilder) throw std::logic_error("no scene builder");
    auto scene = sceneBuilder(name);
    if (scene) CheckBindings(*scene, operations);
    return scene;
}

void Engine::LoadScene(const std::string& name) { Activate(Build(name)); }

void Engine::SetActiveScene(std::unique_ptr<Scene> scene) { Activate(std::move(scene)); }

void Engine::Activate(std::unique_ptr<Scene> s) {
    // The old scene's sequences go with it; its objects live to the end of
    // this frame so that the code that asked for the change can return.
    scheduler.Clear();
    if (active_) retired_.push_back(std::move(active_));
    active_ = std::move(s);
    if (active_) active_->audio.SetDevice(audioDevice);
}

AsyncLoad* Engine::LoadSceneAsync(const std::string& name) {
    async_ = std::make_unique<AsyncLoad>();
    async_->sceneName = name;
    return async_.get();
}

void Engine::Post(std::function<void()> fn, float delaySeconds) {
    // The clients' answers keep the player's clock: a paused or a fast game
    // does not change how long a server takes.
    Posted p{playerNow_ + WaitToFlicks(delaySeconds), postOrder_++, std::move(fn)};
    auto at = std::upper_bound(posted_.begin(), posted_.end(), p, [](const Posted& a, const Posted& b) {
        return a.due != b.due ? a.due < b.due : a.order < b.order;
    });
    posted_.insert(at, std::move(p));
}

Flicks Engine::NextWake() const {
    if (!input_.empty() || async_) return now_;
    std::optional<Flicks> due = scheduler.NextDue();
    if (!due) return now_;
    Flicks next = *due;
    if (!posted_.empty()) next = std::min(next, posted_.front().due);
    if (active_)
        if (std::optional<Flicks> sound = active_->audio.DelayedStart()) next = std::min(next, *sound);
    return std::max(next, now_);
}

void Engine::QueuePress(Object* button) {
    // Delivered by path, so that a button removed in the meantime is no
    // danger: it is looked up again when the frame comes.
    std::string path = button->Path();
    Scene* scene = button->GetScene();
    if (onQueuedPress) onQueuedPress(path);
    input_.push_back([this, path, scene] {
        if (scene != active_.get()) return;
        if (Object* b = scene->Find(path)) Press(b);
    });
}

void Engine::QueueCall(std::function<void()> fn) { input_.push_back(std::move(fn)); }

void Engine::Press(Object* b) {
    if (!b->button) return;
    b->button->pressedUntil = float(FlicksToSeconds(playerNow_) + 0.15);
    // Copy: a binding may rebuild the very list this button sits in.
    std::vector<Binding> bindings = b->button->onClick;
    Scene* scene = b->GetScene();
    std::string path = b->Path();
    for (const Binding& bind : bindings) {
        if (bind.call == "Hide" || bind.call == "Show") {
            Object* self = scene ? scene->Find(path) : nullptr;
            Object* target = nullptr;
            if (self) target = bind.target.empty() ? self : self->Find(bind.target);
            if (target) target->SetActive(bind.call == "Show");
            continue;
        }
        const Operation* op = operations.Find(bind.call);
        if (!op) throw std::runtime_error("button " + path + " calls unknown operation " + bind.call);
        op->fn(scene ? scene->Find(path) : nullptr, bind.arg.value_or(0));
    }
}

void Engine::SetSpeed(int speed) { speed_ = speed == 2 || speed == 4 ? speed : 1; }

void Engine::EndHurryableWait() {
    // The wait that was hurried is over; the next one starts at the game speed.
    if (hurryable_ > 0) --hurryable_;
    hurrying_ = false;
}

void Engine::QueueTapOnNothing() {
    if (onQueuedTapOnNothing) onQueuedTapOnNothing();
    QueueCall([this] { TapOnNothing(); });
}

bool Engine::TapOnNothing() {
    if (!pauses_) ++tapsOnNothing_;
    if (!hurryable_ || hurrying_ || pauses_) return false;
    hurrying_ = true;
    if (onHurry) onHurry();
    return true;
}

void Engine::SetPaused(PauseReason why, bool on) {
    if (on)
        pauses_ |= why;
    else
        pauses_ &= ~unsigned(why);
}

void Engine::Step(Flicks dt) {
    if (dt < 0) dt = 0;
    if (onStepStart) onStepStart(dt);
    // Whole multiples of the frame time, so that 1x is exactly the plain
    // clock and every wait keeps its place at 2x and 4x.
    Flicks game = pauses_ ? 0 : dt * (hurrying_ ? std::max(kHurrySpeed, speed_) : speed_);
    if (frames_ > 0) {
        playerNow_ += dt;
        now_ += game;
    }
    deltaTime_ = float(FlicksToSeconds(game));
    ++frames_;
    scheduler.SetNow(now_);

    // A background load is "done loading" one frame after it was asked for,
    // and is shown once its activation is allowed.
    if (async_) {
        if (!async_->loaded) {
            async_->scene = Build(async_->sceneName);
            async_->loaded = true;
        } else if (async_->allowSceneActivation && !async_->isDone) {
            async_->isDone = true;
            auto done = std::move(async_);
            Activate(std::move(done->scene));
        }
    }

    Scene* scene = active_.get();
    if (scene && !scene->started) {
        scene->started = true;
        RunAll(scene->onStart);
    }

    for (size_t i = 0; i < answerPumps.size(); ++i) answerPumps[i]();
    while (!posted_.empty() && posted_.front().due <= playerNow_) {
        auto fn = std::move(posted_.front().fn);
        posted_.pop_front();
        fn();
    }
    while (!input_.empty()) {
        auto fn = std::move(input_.front());
        input_.pop_front();
        fn();
    }

    scene = active_.get();
    if (scene) {
        if (scene != lidScene_ || scene->StructureVersion() != lidVersion_) {
            lids_.clear();
            CollectLids(scene->Root(), lids_);
            lidScene_ = scene;
            lidVersion_ = scene->StructureVersion();
            shownLidsVersion_ = 0;
        }
        // A lid's step shows and hides nothing, so the shown ones are
        // looked for again only when something watched was shown or hidden.
        if (shownLidsVersion_ != scene->ShownVersion()) {
            shownLids_.clear();
            for (Object* o : lids_)
                if (scene->WatchShown(o)) shownLids_.push_back(o);
            shownLidsVersion_ = scene->ShownVersion();
        }
        for (Object* o : shownLids_)
            if (o->lid) o->lid->Step(deltaTime_);
        scene->onUpdate.Run(*scene, game);
    }
    scheduler.ResumeDue(now_);
    scene = active_.get();
    if (scene) {
        RunAll(scene->onLateUpdate);
        scene->audio.Tick(now_);
        if (onUiSettled) onUiSettled(*scene);
        if (onDraw) onDraw(*scene);
    }
    if (!retired_.empty()) retired_.clear();
}

}  // namespace platform
