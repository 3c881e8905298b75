#include "presentation/chest_animator.h"

#include "presentation/controls.h"

using namespace platform;

void ChestAnimator::Start() {
    chest = presentation::LidOf(gameObject);
    OpenAndClose();
}

Sequence ChestAnimator::OpenAndClose() {
    for (;;) {
        co_await Wait(3.0f);
        if (chest) chest->open = !chest->open;
    }
}
