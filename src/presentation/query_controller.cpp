#include "presentation/query_controller.h"

#include "presentation/controls.h"

using namespace platform;

void QueryController::Start() {
    animator = presentation::FigureOf(gameObject);
    face = animator;
    Change();
}

// Scene figures are decoration: they pose once and report nothing.
void QueryController::Change() {
    if (!animator) return;
    animator->Play(myAnimation);
    face->ShowFace(myFace);
}
