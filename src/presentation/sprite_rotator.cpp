#include "presentation/sprite_rotator.h"

#include "platform/time.h"

using namespace platform;

void SpriteRotator::Update() {
    t = t + Time::deltaTime();
    // Hidden (its screen closed), it keeps time but turns nothing: it shows
    // the angle of its time again once it is seen.
    if (!gameObject->ActiveInHierarchy()) return;
    gameObject->SetWorldRotation(Quat::AngleAxis(speed * t, {0, 0, 1}));
}
