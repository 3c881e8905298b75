#include "presentation/logo_rotator.h"

#include <cmath>

using namespace platform;

void LogoRotator::Update(const ShownFrame& frame) {
    // Its time runs on while it is hidden (its screen closed): shown again,
    // it stands at the angle of its time.
    t = t + frame.elapsed;
    gameObject->SetWorldRotation(Quat::AngleAxis(25.0f * std::sin(t), {0, 0, 1}));
}
