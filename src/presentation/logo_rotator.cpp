#include "presentation/logo_rotator.h"

#include <cmath>

#include "platform/time.h"

using namespace platform;

void LogoRotator::Update() {
    t = t + Time::deltaTime();
    // Hidden (its screen closed), it keeps time but turns nothing: it shows
    // the angle of its time again once it is seen.
    if (!gameObject->ActiveInHierarchy()) return;
    gameObject->SetWorldRotation(Quat::AngleAxis(25.0f * std::sin(t), {0, 0, 1}));
}
