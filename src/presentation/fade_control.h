// The full-screen fade overlay: the black dip of every menu change, the white
// flash of attack and heal moves, and the fade-in from black at scene start.
#pragma once
#include "platform/object.h"

class FadeControl {
public:
    static FadeControl* singleton;
    float alpha = 1;      // opacity; drawn clamped to 0..1
    float color = 0;      // grey level: 0 black, 1 white
    float delta = 1;      // opacity change per second
    float peak = 1;       // the fade turns back above this opacity
    bool fadingIn = false;
    platform::Object* rect = nullptr;  // the overlay picture (on this object)

    platform::Object* gameObject = nullptr;

    ~FadeControl();
    void Start();
    // The fade step; runs after the frame's other per-frame work.
    void LateUpdate();
    void Fade();
    void FadeWhite();
    // What the overlay shows now, 0..1.
    float Opacity() const;
};
