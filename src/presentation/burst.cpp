/*
 * Sets a picture's rect size from the time since it was last shown. Start must run before the
 * first Update, because Update overwrites the rect that the full size is read from.
 */
#include "presentation/burst.h"

#include <cmath>

#include "platform/settings.h"

using namespace platform;

void Burst::Start() {
    if (gameObject) full_ = gameObject->rect.size;
}

Vec2 Burst::SizeAt(float t, bool reducedMotion) const {
    if (reducedMotion) return full_;
    float k = 1;
    if (grow > 0 && t < grow) {
        // an ease that overshoots by about a tenth and settles
        const float u = t / grow - 1, s = 1.7f;
        // At t = 0, u is -1 and k is 1 - 2.7 + 1.7 = 0; at t = grow, u is 0 and k is 1, which is
        // also where the sine starts.
        k = 1 + (s + 1) * u * u * u + s * u * u;
    } else {
        k = 1 + pulse * std::sin((t - grow) * rate * 6.2831853f);
    }
    return {full_.x * k, full_.y * k};
}

void Burst::Update(const ShownFrame& frame) {
    if (!gameObject) return;
    if (frame.shownAgain) t_ = 0;  // every showing bursts again
    else t_ += frame.elapsed;
    gameObject->rect.size = SizeAt(t_, Settings::Current().reducedMotion);
}
