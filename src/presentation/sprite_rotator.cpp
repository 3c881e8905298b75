#include "presentation/sprite_rotator.h"

#include "platform/time.h"

using namespace platform;

void SpriteRotator::Update() {
    t = t + Time::deltaTime();
    gameObject->SetWorldRotation(Quat::AngleAxis(speed * t, {0, 0, 1}));
}
