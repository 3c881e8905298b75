// Spins a picture steadily about the view axis (not under reduced motion).
#pragma once
#include "platform/object.h"
#include "platform/scene.h"

class SpriteRotator {
public:
    float speed = 0;  // degrees per second
    float t = 0;

    platform::Object* gameObject = nullptr;

    // Run while its object is shown (UpdateList::AddWhileShown).
    void Update(const platform::ShownFrame& frame);
};
