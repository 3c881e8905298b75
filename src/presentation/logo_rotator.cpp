#include "presentation/logo_rotator.h"

#include <cmath>

#include "platform/time.h"

using namespace platform;

void LogoRotator::Update() {
    t = t + Time::deltaTime();
    gameObject->SetWorldRotation(Quat::AngleAxis(25.0f * std::sin(t), {0, 0, 1}));
}
