// Makes a picture burst into view each time it is shown: it grows from
// nothing to its size, overshooting a little, then breathes gently about it.
// Under reduced motion it simply stands at its size.
#pragma once
#include "platform/object.h"
#include "platform/scene.h"

class Burst {
public:
    float grow = 0.5f;    // seconds to reach full size
    float pulse = 0.05f;  // how far it breathes, a fraction of its size
    float rate = 2.0f;    // breaths a second

    platform::Object* gameObject = nullptr;

    void Start();   // takes the size the scene gives as the full size
    // Run while its object is shown (UpdateList::AddWhileShown).
    void Update(const platform::ShownFrame& frame);

    // The size it is drawn at `t` seconds after it was shown.
    platform::Vec2 SizeAt(float t, bool reducedMotion) const;

private:
    platform::Vec2 full_{};
    float t_ = 0;
};
