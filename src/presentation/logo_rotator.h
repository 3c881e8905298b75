// Rocks the title logo between -25 and +25 degrees about the view axis.
#pragma once
#include "platform/object.h"
#include "platform/scene.h"

class LogoRotator {
public:
    float t = 0;

    platform::Object* gameObject = nullptr;

    // Run while its object is shown (UpdateList::AddWhileShown).
    void Update(const platform::ShownFrame& frame);
};
