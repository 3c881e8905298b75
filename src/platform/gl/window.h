// The game's window: a GLFW window with an OpenGL ES 3.0 context, its frame
// clock, and pointer input turned into taps, drags and wheel scrolls on the
// UI (a tap is a press and release at about one point, as a finger gives);
// keys and a gamepad handed on as the focus's keys (platform/focus.h), F11
// for fullscreen.
#pragma once
#include <functional>
#include <string>

#include "platform/engine.h"
#include "platform/focus.h"
#include "platform/gl/renderer.h"

struct GLFWwindow;

namespace platform::gl {

class Window {
public:
    Window() = default;
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Opens the window (hidden ones serve tests and scripted sessions).
    bool Open(int w, int h, const std::string& title, bool visible, std::string& error);
    void Close();
    bool IsOpen() const { return win_ != nullptr; }
    bool ShouldClose() const;
    void PollEvents();
    void Swap();
    int Width() const;   // framebuffer pixels
    int Height() const;
    void SetSize(int w, int h);
    double Now() const;  // seconds of wall clock
    bool Iconified() const;  // minimised

    // Where the input goes: the engine's active scene.
    void Attach(Engine* engine, Renderer* renderer) { engine_ = engine, renderer_ = renderer; }

    // Pointer events in framebuffer pixels; the GLFW callbacks call these
    // and so can tests.
    void PointerDown(double x, double y);
    void PointerMove(double x, double y);
    void PointerUp(double x, double y);
    void Wheel(double dy);

    // Where keys go (Enter, Esc, Tab, arrows; a gamepad's the same), and
    // who hears that the pointer is in use again (the focus ring hides).
    std::function<void(NavKey)> onKey;
    std::function<void()> onPointer;
    // A GLFW key with its modifiers, as the key callback passes it.
    void KeyEvent(int key, int action, int mods);
    // Reads the first gamepad (once a frame) and hands on its keys.
    void PollGamepad();
    // F11: fullscreen on the monitor the window is on, and back to the
    // window's old size and place.
    void ToggleFullscreen();
    bool Fullscreen() const;

private:
    Vec2 ToCanvas(double x, double y) const;
    Rect CanvasRoot() const;

    GLFWwindow* win_ = nullptr;
    Engine* engine_ = nullptr;
    Renderer* renderer_ = nullptr;
    // the press under way
    bool down_ = false;
    bool dragging_ = false;
    Vec2 downAt_{}, last_{};
    std::string pressedPath_;
    Object* scrollList_ = nullptr;
    Scene* downScene_ = nullptr;
#ifndef __EMSCRIPTEN__
    PadKeys pad_;
    int savedX_ = 0, savedY_ = 0, savedW_ = 0, savedH_ = 0;  // the window before fullscreen
#endif
};

// GLFW reports errors through a callback; the last one is kept here.
const std::string& LastWindowError();

}  // namespace platform::gl
