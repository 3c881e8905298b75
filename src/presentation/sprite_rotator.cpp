#include "presentation/sprite_rotator.h"

#include "platform/settings.h"

using namespace platform;

void SpriteRotator::Update(const ShownFrame& frame) {
    // Its time runs on while it is hidden (its screen closed): shown again,
    // it stands at the angle of its time.
    t = t + frame.elapsed;
    // Reduced motion: it stands upright instead of spinning.
    const float angle = Settings::Current().reducedMotion ? 0.0f : speed * t;
    gameObject->SetWorldRotation(Quat::AngleAxis(angle, {0, 0, 1}));
}
