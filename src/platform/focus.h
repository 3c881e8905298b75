// Keyboard and gamepad focus: which button the keys act on. It only ever
// lands on a button a player could tap now (layout.h's ReachableButtons), so
// a popup keeps the focus inside itself and a key press is refused exactly
// where a tap would be.
//
//   Enter / Space  press the focused button; with no button to press, a tap
//                  on nothing (it hurries the wait the game is in)
//   Esc            press the top screen's back button (closes a popup)
//   Tab, Shift+Tab the next / previous button in drawing order, wrapping
//   arrows         the nearest button that way, staying put at the edge
//
// Until a player moves it, the focus rests on the screen's main button (a
// scene file's "key": "main"), else on its first button that is not a back
// button, else nowhere. A choice made with Tab or the arrows holds while its
// button can be tapped; under a popup it is kept and comes back when the
// popup closes; once its screen is hidden it is forgotten.
#pragma once
#include <string>
#include <vector>

#include "platform/layout.h"
#include "platform/scene.h"

namespace platform {

enum class NavKey { Enter, Space, Escape, Tab, BackTab, Left, Right, Up, Down };

// "Enter" (or "Return"), "Space", "Esc" (or "Escape"), "Tab", "Shift+Tab",
// "Left", "Right", "Up", "Down"; false for anything else.
bool ParseNavKey(const std::string& name, NavKey& key);
// The names ParseNavKey takes, for help texts and errors.
const char* NavKeyNames();

class KeyFocus {
public:
    // What a key asks of the game.
    struct Action {
        enum Kind { Nothing, Moved, Press, TapOnNothing } kind = Nothing;
        Object* button = nullptr;  // the button pressed or newly focused
    };

    // The focused button, or nullptr when nothing on the screen can be
    // tapped. `root` is the canvas (reference pixels).
    Object* Current(Scene& scene, const Rect& root) const;
    // Handles a key: moves the focus, or says which button to press.
    Action Key(Scene& scene, const Rect& root, NavKey key);

    // The ring shows once keys or a gamepad are in use, and hides again
    // when the pointer is.
    bool ringShown = false;
    // Forgets every choice (a restart).
    void Reset() { chosen_.clear(), scene_ = nullptr; }
    // Once a frame: choices whose buttons were hidden are forgotten, so a
    // screen shown again starts at its main button; choices of another
    // scene go with it.
    void Settle(Scene& scene);

private:
    // Buttons picked with Tab or the arrows, the latest last; the earlier
    // ones lie under a popup, waiting for it to close.
    std::vector<std::string> chosen_;
    const Scene* scene_ = nullptr;
    void Choose(Scene& scene, const std::vector<Reachable>& reachable, Object* button);
};

// A gamepad read once a frame (GLFW's standard mapping), turned into the
// same keys: the d-pad or the left stick moves the focus, A presses, B goes
// back, Start presses too. A direction held repeats after a pause, as a key
// held on a keyboard does.
struct PadState {
    bool up = false, down = false, left = false, right = false;
    bool a = false, b = false, start = false;
    float stickX = 0, stickY = 0;  // -1..1, y down
};
class PadKeys {
public:
    // The keys that the pad's state at `now` (seconds) presses.
    std::vector<NavKey> Update(const PadState& pad, double now);
    static constexpr float kStickDeadZone = 0.5f;
    static constexpr double kRepeatDelay = 0.4, kRepeatEvery = 0.15;

private:
    bool a_ = false, b_ = false, start_ = false;
    int dir_ = -1;  // the direction held: 0 left, 1 right, 2 up, 3 down
    double nextRepeat_ = 0;
};

}  // namespace platform
