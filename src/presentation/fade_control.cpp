/*
 * Drives the overlay's opacity up to a peak and back down to clear. Fade and FadeWhite only set
 * the grey, speed and peak; LateUpdate does the stepping and drawing. Start draws the initial
 * values, and since fadingIn is false by default, the overlay clears from there.
 */
#include "presentation/fade_control.h"

#include <algorithm>

#include "platform/events.h"
#include "platform/settings.h"
#include "platform/time.h"

using namespace platform;

FadeControl* FadeControl::singleton = nullptr;

FadeControl::~FadeControl() {
    if (singleton == this) singleton = nullptr;
}

namespace {
void Show(Object* rect, float grey, float alpha) {
    if (rect && rect->picture) rect->picture->color = Color{grey, grey, grey, std::clamp(alpha, 0.0f, 1.0f)};
}
}  // namespace

void FadeControl::Start() {
    singleton = this;
    rect = gameObject;
    // The first frame is drawn fully black, whatever the scene file says.
    Show(rect, color, alpha);
}

void FadeControl::LateUpdate() {
    float dt = Time::deltaTime();
    if (fadingIn) {
        alpha = alpha + delta * dt;
        Show(rect, color, alpha);
        // The last step may pass the peak, and Show clamps what is drawn. With delta 2 and peak 1
        // the rise takes about 0.5 s, and the fall as long again.
        if (alpha > peak) fadingIn = false;
    } else if (alpha > 0) {
        // The final step usually lands a little below 0, which is drawn as fully clear and ends
        // the stepping.
        alpha = alpha - delta * dt;
        Show(rect, color, alpha);
    }
}

void FadeControl::Fade() {
    alpha = 0;
    color = 0;
    delta = 2;
    peak = 1;
    fadingIn = true;
    if (Listening()) Emit("fade", Json{{"kind", "black"}});
}

void FadeControl::FadeWhite() {
    // A flash asked for during another fade restarts from clear instead of continuing from the
    // current opacity.
    alpha = 0;
    color = 1;
    delta = 4;
    peak = 1;
    // Reduced motion: a short soft dip to a light grey, no full white flash.
    if (platform::Settings::Current().reducedMotion) {
        color = 0.8f;
        peak = 0.3f;
    }
    fadingIn = true;
    if (Listening()) Emit("fade", Json{{"kind", "white"}});
}

float FadeControl::Opacity() const { return std::clamp(alpha, 0.0f, 1.0f); }
