#include "presentation/query_controller.h"

#include "platform/events.h"
#include "presentation/controls.h"

using namespace platform;

void QueryController::Start() {
    animator = presentation::FigureOf(gameObject);
    face = animator;
    Change();
}

void QueryController::Change() {
    if (!animator) return;
    animator->Play(myAnimation);
    Emit("figure", Json{{"stand", gameObject->name}, {"action", "animate"}, {"code", myAnimation}});
    face->ShowFace(myFace);
    Emit("figure", Json{{"stand", gameObject->name}, {"action", "face"}, {"code", myFace}});
}
