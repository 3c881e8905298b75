#include "presentation/sprite_rotator.h"

#include "platform/settings.h"
#include "platform/time.h"

using namespace platform;

void SpriteRotator::Update() {
    t = t + Time::deltaTime();
    // Hidden (its screen closed), it keeps time but turns nothing: it shows
    // the angle of its time again once it is seen.
    if (!gameObject->ActiveInHierarchy()) return;
    // Reduced motion: it stands upright instead of spinning.
    const float angle = Settings::Current().reducedMotion ? 0.0f : speed * t;
    gameObject->SetWorldRotation(Quat::AngleAxis(angle, {0, 0, 1}));
}
