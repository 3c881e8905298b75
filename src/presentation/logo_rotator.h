// Rocks the title logo between -25 and +25 degrees about the view axis.
#pragma once
#include "platform/object.h"

class LogoRotator {
public:
    float t = 0;

    platform::Object* gameObject = nullptr;

    void Update();
};
