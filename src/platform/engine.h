// The engine: one frame loop over the active scene, shared by the headless
// and the windowed backends.
//
// A frame, in this order:
//   1. the player's clock advances by the frame time, game time by the frame
//      time times the game speed (none while paused; the very first frame is
//      at 0);
//   2. a scene whose activation was allowed replaces the active one;
//   3. the active scene's start callbacks, in its first frame only;
//   4. answers posted by the clients, then input (button presses), which
//      call their bindings;
//   5. kit updates (chest lids), then per-frame callbacks;
//   6. due timed sequences resume (sequence.h);
//   7. late per-frame callbacks (the fade step);
//   8. the audio source's delayed starts, the UI settled (onUiSettled), then
//      drawing.
#pragma once
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/events.h"
#include "platform/operations.h"
#include "platform/random.h"
#include "platform/scene.h"
#include "platform/sequence.h"
#include "platform/time.h"

namespace platform {

struct AsyncLoad {
    std::string sceneName;
    bool allowSceneActivation = true;
    bool isDone = false;
    bool loaded = false;  // built and waiting for activation
    std::unique_ptr<Scene> scene;
};

class Engine {
public:
    explicit Engine(uint64_t seed = 1);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine* Current();

    // Scenes. The builder turns a scene name into a ready scene (objects,
    // scripts attached, callbacks registered); the composition root sets it.
    std::function<std::unique_ptr<Scene>(const std::string& name)> sceneBuilder;
    void LoadScene(const std::string& name);         // active from the next frame
    void SetActiveScene(std::unique_ptr<Scene> scene);  // tests: a scene built by hand
    AsyncLoad* LoadSceneAsync(const std::string& name);
    // The background load not yet shown, or nullptr (it is freed once shown).
    const AsyncLoad* PendingLoad() const { return async_.get(); }
    Scene* ActiveScene() { return active_.get(); }

    // One frame of `dt` flicks.
    void Step(Flicks dt);
    void StepSeconds(double dt) { Step(SecondsToFlicks(dt)); }
    // Game time: what sequences, waits, fades and motion run on.
    Flicks Now() const { return now_; }
    float DeltaTime() const { return deltaTime_; }
    // The player's clock: frames x frame time, whatever the game speed. Event
    // lines are stamped with it and the set local clock follows it; at 1x and
    // unpaused it equals game time.
    Flicks PlayerNow() const { return playerNow_; }

    // Game speed: the game clock runs `speed` times the player's clock (1, 2
    // or 4), from the next frame.
    void SetSpeed(int speed);
    int Speed() const { return speed_; }
    // Hurrying a wait: while the game marks a wait the player may hurry (a
    // box opening, a battle step ...), a tap on no button runs the game clock
    // at 8x until that wait is over. Nothing is skipped, it comes sooner.
    static constexpr int kHurrySpeed = 8;
    void BeginHurryableWait() { ++hurryable_; }
    void EndHurryableWait();
    bool HurryableWait() const { return hurryable_ > 0; }
    // A tap that reached no button; true when it hurried the current wait.
    bool TapOnNothing();
    // How many taps on no button the game has taken (none while paused): a
    // wait that a tap ends early watches it change.
    uint64_t TapsOnNothing() const { return tapsOnNothing_; }
    // A tap on no button, delivered in the next frame (what the window and
    // the page do with one).
    void QueueTapOnNothing();
    bool Hurrying() const { return hurrying_; }
    // Pausing: the game clock stands while any reason holds (the settings
    // screen, a hidden page, a minimised window). Input is still delivered.
    enum PauseReason : unsigned { kPauseMenu = 1, kPauseHidden = 2 };
    void SetPaused(PauseReason why, bool on);
    bool Paused() const { return pauses_ != 0; }
    // Called when the first tap of a hurryable wait hurries it (the hint).
    std::function<void()> onHurry;
    uint64_t FrameCount() const { return frames_; }

    // The game time of the first frame that can change more than per-frame
    // presentation: a timed sequence or a posted answer coming due, a
    // delayed sound starting. Now() while something must be looked at every
    // frame (a condition wait, queued input, a scene being loaded). A tool
    // that draws nothing (the simulator) may step straight to it; callbacks
    // that run every frame then see one long frame instead of many.
    Flicks NextWake() const;

    // Main-thread work for a later frame (the clients' answers).
    void Post(std::function<void()> fn, float delaySeconds = 0);
    // Called every frame just before the posted answers: clients whose work
    // finishes on other threads hand it to the main thread here.
    std::vector<std::function<void()>> answerPumps;
    size_t PostedPending() const { return posted_.size(); }

    // Input: a tap on a button, delivered in the next frame.
    void QueuePress(Object* button);
    void QueueCall(std::function<void()> fn);
    // Runs a button's bindings now (what delivery does).
    void Press(Object* button);

    Scheduler scheduler;
    Events events;
    Operations operations;
    ScriptedRandom random;
    AudioDevice* audioDevice = nullptr;
    // Called once a frame with the scene as it will be drawn, before onDraw
    // (the keys' focus forgets what was hidden).
    std::function<void(Scene&)> onUiSettled;
    std::function<void(Scene&)> onDraw;
    // Watchers of what enters the game, for the journal: a tap queued (by
    // path), the start of each frame with its length, a list scrolled.
    std::function<void(const std::string& path)> onQueuedPress;
    std::function<void(Flicks dt)> onStepStart;
    std::function<void(const std::string& path, float position)> onScrolled;
    std::function<void()> onQueuedTapOnNothing;

private:
    void Activate(std::unique_ptr<Scene> s);
    // The builder's scene with its bindings checked (scene_file.h).
    std::unique_ptr<Scene> Build(const std::string& name);

    std::unique_ptr<Scene> active_;
    std::unique_ptr<AsyncLoad> async_;
    Flicks now_ = 0;
    Flicks playerNow_ = 0;
    int speed_ = 1;
    int hurryable_ = 0;
    bool hurrying_ = false;
    uint64_t tapsOnNothing_ = 0;
    unsigned pauses_ = 0;
    float deltaTime_ = 0;
    uint64_t frames_ = 0;
    struct Posted {
        Flicks due;
        uint64_t order;
        std::function<void()> fn;
    };
    std::deque<Posted> posted_;
    uint64_t postOrder_ = 0;
    std::deque<std::function<void()>> input_;
    // Scenes replaced in this frame (all of them, should it change twice):
    // their callbacks may still be on the stack.
    std::vector<std::unique_ptr<Scene>> retired_;
    // Objects with a chest lid, refreshed when the tree changes.
    std::vector<Object*> lids_;
    const Scene* lidScene_ = nullptr;
    uint64_t lidVersion_ = 0;  // freed at the end of the frame that replaced it
    std::vector<Object*> shownLids_;  // those of lids_ shown at shownLidsVersion_
    uint64_t shownLidsVersion_ = 0;
};

// Marks a wait a player may hurry for as long as it lives; a sequence holds
// one for its whole run (a box opening, a battle step, a round's end), so
// that it also ends when the sequence is stopped with its scene.
class HurryableWait {
public:
    HurryableWait() : engine_(Engine::Current()) {
        if (engine_) engine_->BeginHurryableWait();
    }
    ~HurryableWait() {
        if (engine_ && Engine::Current() == engine_) engine_->EndHurryableWait();
    }
    HurryableWait(const HurryableWait&) = delete;
    HurryableWait& operator=(const HurryableWait&) = delete;

private:
    Engine* engine_;
};

}  // namespace platform
