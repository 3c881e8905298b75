/*
 * Flips a chest's lid whenever the game clock reaches a due time that Start sets first and Update
 * renews.
 */
#include "presentation/chest_animator.h"

#include "presentation/controls.h"

using namespace platform;

void ChestAnimator::Start() {
    chest = presentation::LidOf(gameObject);
    due_ = Time::timeFlicks() + WaitToFlicks(kFlipSeconds);
}

void ChestAnimator::Update() {
    const Flicks now = Time::timeFlicks();
    if (now < due_) return;
    if (chest) chest->open = !chest->open;
    // Missed flips are not made up: a frame arriving 10 s late flips the lid once.
    due_ = now + WaitToFlicks(kFlipSeconds);
}
