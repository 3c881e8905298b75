/*
 * Opens a GLFW window with its GL context and turns GLFW's events into game input. PollEvents runs
 * the callbacks, which convert positions to framebuffer pixels and call the pointer, wheel and key
 * handlers. Those map to canvas coordinates, then queue presses on the engine, scroll lists or
 * call onKey. A press is remembered from PointerDown to PointerUp, and PointerMove decides whether
 * it has become a drag. Pointer input does nothing until Attach has given an engine with an active
 * scene. Windows share one count of GLFW's users, and the last to close shuts GLFW down.
 */
#include "platform/gl/window.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/gl/gl.h"
#include "platform/gl/leak_pause.h"

namespace platform::gl {

namespace {
std::string g_lastError;
// Windows open or being opened: GLFW starts when this is 0 and ends when it comes back to 0.
int g_glfwUsers = 0;

void OnError(int, const char* text) { g_lastError = text ? text : "unknown GLFW error"; }

// Works only after Open has stored the Window as the user pointer, so that is set before the
// callbacks.
Window* Self(GLFWwindow* w) { return static_cast<Window*>(glfwGetWindowUserPointer(w)); }

// Window coordinates to framebuffer pixels (they differ on scaled displays).
void ToFramebuffer(GLFWwindow* w, double& x, double& y) {
    int ww, wh, fw, fh;
    glfwGetWindowSize(w, &ww, &wh);
    glfwGetFramebufferSize(w, &fw, &fh);
    // With a window 800 wide and a framebuffer of 1600, x = 100 becomes 200. A window of no size
    // leaves the point as it is, which avoids dividing by zero.
    if (ww > 0 && wh > 0) x *= double(fw) / ww, y *= double(fh) / wh;
}

// A press that travels further than this is a drag, not a tap.
constexpr float kTapSlop = 12;  // reference pixels
}  // namespace

// Never cleared by a later success, so it is worth reading only straight after a failure.
const std::string& LastWindowError() { return g_lastError; }

Window::~Window() { Close(); }

bool Window::Open(int w, int h, const std::string& title, bool visible, std::string& error) {
    LeakPause pause;
    // Set before glfwInit, which GLFW allows, so that a failed start leaves its reason in
    // g_lastError.
    glfwSetErrorCallback(OnError);
    if (g_glfwUsers == 0 && !glfwInit()) {
        error = "cannot start the window system: " + g_lastError;
        return false;
    }
    // Counted before the window exists; the failure branch below takes it back.
    ++g_glfwUsers;
    // Hints outlast a call: without this reset, the 4 samples asked for by an earlier Open would
    // carry over.
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_ES_API);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    glfwWindowHint(GLFW_VISIBLE, visible ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);
    glfwWindowHint(GLFW_SAMPLES, 0);
    glfwWindowHint(GLFW_ALPHA_BITS, 8);
    glfwWindowHint(GLFW_DEPTH_BITS, 24);
    win_ = glfwCreateWindow(w, h, title.c_str(), nullptr, nullptr);
    // A page has one canvas with one context and cannot open a second
    // window to swap in: the browser keeps the plain one.
#ifndef __EMSCRIPTEN__
    if (win_) {
        // A real GPU smooths edges with 4x multisampling for next to nothing;
        // a software rasteriser (Xvfb's llvmpipe) would take twice as long a
        // frame, so it keeps the plain window.
        glfwMakeContextCurrent(win_);
        // Needs a current context, which is why a plain window is opened first and judged
        // afterwards. No name at all counts as software.
        const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        std::string renderer = r ? r : "";
        bool software = renderer.empty() || renderer.find("llvmpipe") != std::string::npos ||
                        renderer.find("softpipe") != std::string::npos || renderer.find("SwiftShader") != std::string::npos;
        if (!software) {
            glfwWindowHint(GLFW_SAMPLES, 4);
            // The plain window goes only once the smooth one exists, so a refused multisample
            // request still leaves a usable window.
            if (GLFWwindow* smooth = glfwCreateWindow(w, h, title.c_str(), nullptr, nullptr)) {
                glfwDestroyWindow(win_);
                win_ = smooth;
            }
        }
    }
#endif
    if (!win_) {
        error = "cannot open an OpenGL ES 3.0 window: " + g_lastError;
        if (--g_glfwUsers == 0) glfwTerminate();
        return false;
    }
    // Needed again after a swap: the context made current above went with the plain window. The
    // swap interval applies to the current context, so it follows.
    glfwMakeContextCurrent(win_);
    glfwSwapInterval(1);
    glfwSetWindowUserPointer(win_, this);
    glfwSetMouseButtonCallback(win_, [](GLFWwindow* gw, int button, int action, int) {
        if (button != GLFW_MOUSE_BUTTON_LEFT) return;
        double x, y;
        // The button callback carries no position, so the cursor is asked for it.
        glfwGetCursorPos(gw, &x, &y);
        ToFramebuffer(gw, x, y);
        if (action == GLFW_PRESS) Self(gw)->PointerDown(x, y);
        else if (action == GLFW_RELEASE) Self(gw)->PointerUp(x, y);
    });
    glfwSetCursorPosCallback(win_, [](GLFWwindow* gw, double x, double y) {
        ToFramebuffer(gw, x, y);
        Self(gw)->PointerMove(x, y);
    });
    glfwSetScrollCallback(win_, [](GLFWwindow* gw, double, double dy) { Self(gw)->Wheel(dy); });
    glfwSetKeyCallback(win_, [](GLFWwindow* gw, int key, int, int action, int mods) { Self(gw)->KeyEvent(key, action, mods); });
    return true;
}

// Harmless to repeat: the destructor calls it again after an explicit Close, and the null win_
// keeps the user count from dropping twice.
void Window::Close() {
    if (!win_) return;
    LeakPause pause;
    glfwDestroyWindow(win_);
    win_ = nullptr;
    if (--g_glfwUsers == 0) glfwTerminate();
}

// A window that is not open also answers true, so a loop on this ends.
bool Window::ShouldClose() const { return !win_ || glfwWindowShouldClose(win_); }
void Window::PollEvents() {
    LeakPause pause;
    glfwPollEvents();
}
void Window::Swap() {
    LeakPause pause;
    if (win_) glfwSwapBuffers(win_);
}
int Window::Width() const {
    int w = 0, h = 0;
    if (win_) glfwGetFramebufferSize(win_, &w, &h);
    return w;
}
int Window::Height() const {
    int w = 0, h = 0;
    if (win_) glfwGetFramebufferSize(win_, &w, &h);
    return h;
}
// Takes GLFW's window coordinates, while Width and Height give framebuffer pixels; on a scaled
// display the two differ.
void Window::SetSize(int w, int h) {
    if (win_) glfwSetWindowSize(win_, w, h);
}
double Window::Now() const { return glfwGetTime(); }

bool Window::Iconified() const { return win_ && glfwGetWindowAttrib(win_, GLFW_ICONIFIED); }

// Worked out afresh at each call, so a resized window or another scene's reference size counts at
// once. Without a scene it is an empty rectangle.
Rect Window::CanvasRoot() const {
    Scene* s = engine_ ? engine_->ActiveScene() : nullptr;
    if (!s) return {};
    return CanvasFor(Width(), Height(), s->refWidth, s->refHeight).root;
}

Vec2 Window::ToCanvas(double x, double y) const {
    Scene* s = engine_ ? engine_->ActiveScene() : nullptr;
    if (!s) return {};
    Canvas c = CanvasFor(Width(), Height(), s->refWidth, s->refHeight);
    // At scale 2, pixel (300, 100) is canvas point (150, 50).
    return {float(x) / c.scale, float(y) / c.scale};
}

void Window::PointerDown(double x, double y) {
    Scene* s = engine_ ? engine_->ActiveScene() : nullptr;
    if (!s) return;
    if (onPointer) onPointer();
    down_ = true;
    dragging_ = false;
    downAt_ = last_ = ToCanvas(x, y);
    downScene_ = s;
    Object* b = ButtonAt(*s, CanvasRoot(), downAt_);
    // The path is kept, not the pointer: PointerUp can then match the button even if the object
    // was rebuilt in between.
    pressedPath_ = b ? b->Path() : "";
    scrollList_ = ScrollListAt(*s, CanvasRoot(), downAt_);
    if (renderer_) renderer_->held = b;
}

void Window::PointerMove(double x, double y) {
    Scene* s = engine_ ? engine_->ActiveScene() : nullptr;
    if (!s) return;
    Vec2 p = ToCanvas(x, y);
    // Hover follows the pointer whether or not a press is under way, so it comes before the early
    // return.
    if (renderer_) renderer_->hover = ButtonAt(*s, CanvasRoot(), p);
    if (!down_ || s != downScene_) return;
    Vec2 d = p - downAt_;
    // Straight-line distance from the press: (8, 8) is 11.3 and still a tap, (9, 9) is 12.7 and a
    // drag. Once dragging, coming back does not make it a tap again.
    if (!dragging_ && std::sqrt(d.x * d.x + d.y * d.y) > kTapSlop) {
        dragging_ = true;
        if (renderer_) renderer_->held = nullptr;  // a drag never taps
    }
    if (dragging_ && scrollList_ && scrollList_->scroll) {
        // Measured from the previous move, since ScrollBy adds to the current position. Going from
        // y = 300 to 290 gives +10, and the content follows the pointer up.
        float delta = scrollList_->scroll->vertical ? last_.y - p.y : last_.x - p.x;
        ScrollBy(*s, *scrollList_, CanvasRoot(), delta);
    }
    // Kept up to date before the drag starts too, so the list does not jump by the slop when it
    // does.
    last_ = p;
}

void Window::PointerUp(double x, double y) {
    Scene* s = engine_ ? engine_->ActiveScene() : nullptr;
    // Read before it is cleared: the press ends here even when the checks below reject it as a
    // tap.
    bool was = down_;
    down_ = false;
    if (renderer_) renderer_->held = nullptr;
    if (!was || !s || s != downScene_ || dragging_) return;
    Object* b = ButtonAt(*s, CanvasRoot(), ToCanvas(x, y));
    // Pressed on no button: only a release on no button counts, and sliding onto one does nothing.
    if (pressedPath_.empty()) {
        // A tap on no button hurries the wait the game is in, if any.
        if (!b) engine_->QueueTapOnNothing();
        return;
    }
    // A tap: released on the button it started on.
    if (b && b->Path() == pressedPath_) engine_->QueuePress(b);
}

void Window::Wheel(double dy) {
    Scene* s = engine_ ? engine_->ActiveScene() : nullptr;
    if (!s || !win_) return;
    double x, y;
    glfwGetCursorPos(win_, &x, &y);
    ToFramebuffer(win_, x, y);
    // GLFW's dy is positive when scrolling up, ScrollBy's when content moves up, hence the minus:
    // one notch down, dy = -1, scrolls by +60. The list under the pointer is used, whatever was
    // pressed.
    if (Object* list = ScrollListAt(*s, CanvasRoot(), ToCanvas(x, y))) ScrollBy(*s, *list, CanvasRoot(), float(-dy * 60));
}

void Window::KeyEvent(int key, int action, int mods) {
    if (action != GLFW_PRESS && action != GLFW_REPEAT) return;
    bool first = action == GLFW_PRESS;
    if (key == GLFW_KEY_F11) {
        if (first) ToggleFullscreen();
        return;
    }
    // Stays empty for keys without a meaning here and for repeats of Enter, Space and Esc; Tab and
    // the arrows do repeat.
    std::optional<NavKey> k;
    switch (key) {
        // A held Enter or Esc does not press again and again.
        case GLFW_KEY_ENTER:
        case GLFW_KEY_KP_ENTER: if (first) k = NavKey::Enter; break;
        case GLFW_KEY_SPACE: if (first) k = NavKey::Space; break;
        case GLFW_KEY_ESCAPE: if (first) k = NavKey::Escape; break;
        case GLFW_KEY_TAB: k = (mods & GLFW_MOD_SHIFT) ? NavKey::BackTab : NavKey::Tab; break;
        case GLFW_KEY_LEFT: k = NavKey::Left; break;
        case GLFW_KEY_RIGHT: k = NavKey::Right; break;
        case GLFW_KEY_UP: k = NavKey::Up; break;
        case GLFW_KEY_DOWN: k = NavKey::Down; break;
        default: break;
    }
    if (k && onKey) onKey(*k);
}

void Window::PollGamepad() {
#ifdef __EMSCRIPTEN__
    // The page's GLFW has no gamepads (nor the browser a fullscreen window:
    // the page's own button asks for it).
#else
    if (!win_ || !onKey) return;
    PadState pad;
    for (int jid = GLFW_JOYSTICK_1; jid <= GLFW_JOYSTICK_LAST; ++jid) {
        GLFWgamepadstate st;
        // Joysticks for which GLFW has no gamepad mapping are passed over.
        if (!glfwJoystickIsGamepad(jid) || !glfwGetGamepadState(jid, &st)) continue;
        pad.up = st.buttons[GLFW_GAMEPAD_BUTTON_DPAD_UP];
        pad.down = st.buttons[GLFW_GAMEPAD_BUTTON_DPAD_DOWN];
        pad.left = st.buttons[GLFW_GAMEPAD_BUTTON_DPAD_LEFT];
        pad.right = st.buttons[GLFW_GAMEPAD_BUTTON_DPAD_RIGHT];
        pad.a = st.buttons[GLFW_GAMEPAD_BUTTON_A];
        pad.b = st.buttons[GLFW_GAMEPAD_BUTTON_B];
        pad.start = st.buttons[GLFW_GAMEPAD_BUTTON_START];
        pad.stickX = st.axes[GLFW_GAMEPAD_AXIS_LEFT_X];
        pad.stickY = st.axes[GLFW_GAMEPAD_AXIS_LEFT_Y];
        break;  // the first pad plays
    }
    // Runs even when no pad was found, so pad_ sees the time pass and the buttons no longer
    // reported.
    for (NavKey k : pad_.Update(pad, glfwGetTime())) onKey(k);
#endif
}

#ifdef __EMSCRIPTEN__
bool Window::Fullscreen() const { return false; }
void Window::ToggleFullscreen() {}
#else
bool Window::Fullscreen() const { return win_ && glfwGetWindowMonitor(win_) != nullptr; }

void Window::ToggleFullscreen() {
    if (!win_) return;
    LeakPause pause;
    if (Fullscreen()) {
        // The floor of 160 by 120 keeps the restored window usable if the saved size was tiny.
        glfwSetWindowMonitor(win_, nullptr, savedX_, savedY_, std::max(savedW_, 160), std::max(savedH_, 120), GLFW_DONT_CARE);
        return;
    }
    // Saved before the switch, for the way back; the overlap search below uses the same numbers.
    glfwGetWindowPos(win_, &savedX_, &savedY_);
    glfwGetWindowSize(win_, &savedW_, &savedH_);
    // The monitor holding most of the window.
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    GLFWmonitor* best = glfwGetPrimaryMonitor();
    // Below any real area, so the first monitor with a video mode replaces the primary even at no
    // overlap. Ties keep the earlier one.
    long bestArea = -1;
    for (int i = 0; i < count; ++i) {
        const GLFWvidmode* m = glfwGetVideoMode(monitors[i]);
        if (!m) continue;
        int mx, my;
        glfwGetMonitorPos(monitors[i], &mx, &my);
        // Clamped at 0 on each axis: a monitor missed both ways would otherwise multiply two
        // negatives into a large area. A window at x = 1800, 400 wide, has 120 on a monitor ending
        // at 1920 and 280 on the next.
        long w = std::max(0, std::min(savedX_ + savedW_, mx + m->width) - std::max(savedX_, mx));
        long h = std::max(0, std::min(savedY_ + savedH_, my + m->height) - std::max(savedY_, my));
        if (w * h > bestArea) bestArea = w * h, best = monitors[i];
    }
    const GLFWvidmode* mode = best ? glfwGetVideoMode(best) : nullptr;
    if (!mode) return;
    glfwSetWindowMonitor(win_, best, 0, 0, mode->width, mode->height, mode->refreshRate);
}
#endif

}  // namespace platform::gl
