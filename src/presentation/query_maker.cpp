/*
 * Keeps one cloned figure on a stand and plays animations and faces on it. CreateUnit copies the
 * unit's look, replaces the old clone and poses the new one through AnimateUnit. AttackUnit and
 * AttackUnitDirect both go through Demonstrate, which plays a move and starts a 3 s wait before
 * AnimateUnit restores the unit's own pose.
 */
#include "presentation/query_maker.h"

#include "platform/events.h"
#include "platform/scene.h"
#include "presentation/controls.h"

using namespace platform;

namespace {
std::string StandName(const Object* o) { return o ? o->name : std::string(); }
}  // namespace

void QueryMaker::CreateUnit(const UnitLook& u) {
    unit = u;
    DestroyUnit();
    exists = true;
    Scene* scene = gameObject->GetScene();
    Object* templ = u.model >= 0 && size_t(u.model) < modelTemplates.size() ? modelTemplates[size_t(u.model)] : nullptr;
    if (!scene || !templ) {
        // The scene lacks the template: show nothing rather than crash.
        exists = false;
        return;
    }
    myFigure = scene->Clone(templ, gameObject->WorldPosition(), gameObject->WorldRotation());
    myFigure->localScale = myFigure->localScale * 2.0f;
    animator = presentation::FigureOf(myFigure);
    // Both pointers name the same control, so the null checks on animator elsewhere also cover
    // face.
    face = animator;
    if (Listening()) Emit("figure", Json{{"stand", StandName(gameObject)}, {"action", "create"}, {"model", u.model}});
    AnimateUnit();
}

void QueryMaker::DestroyUnit() {
    if (!exists) return;
    if (myFigure && myFigure->GetScene()) myFigure->GetScene()->Destroy(myFigure);
    myFigure = nullptr;
    // These point into the destroyed clone, so they are cleared with it; AnimateUnit and
    // Demonstrate test animator before using either.
    animator = face = nullptr;
    exists = false;
    if (Listening()) Emit("figure", Json{{"stand", StandName(gameObject)}, {"action", "remove"}});
}

void QueryMaker::AnimateUnit() {
    // A return to idle that comes after the figure was removed does nothing.
    if (!exists || !animator) return;
    animator->Play(unit.animation);
    if (Listening()) Emit("figure", Json{{"stand", StandName(gameObject)}, {"action", "animate"}, {"code", unit.animation}});
    face->ShowFace(unit.face);
    if (Listening()) Emit("figure", Json{{"stand", StandName(gameObject)}, {"action", "face"}, {"code", unit.face}});
}

void QueryMaker::AttackUnit(int i) {
    if (i < 0 || size_t(i) >= unit.moves.size()) return;  // no such move: nothing to show
    Demonstrate(unit.moves[size_t(i)]);
}

// Here i is the code itself, not a position: with moves {7, 9}, AttackUnit(1) plays 9 while this
// plays 1.
void QueryMaker::AttackUnitDirect(int i) { Demonstrate(i); }

void QueryMaker::Demonstrate(int code) {
    // Without this, a move shown 2 s after another would be cut short by the earlier return after
    // 1 s; now it gets its full 3 s.
    if (lastRoutine) StopSequence(lastRoutine);
    if (exists && animator) {
        animator->Play(code);
        if (Listening()) Emit("figure", Json{{"stand", StandName(gameObject)}, {"action", "animate"}, {"code", code}});
        face->ShowFace(unit.face);
        if (Listening()) Emit("figure", Json{{"stand", StandName(gameObject)}, {"action", "face"}, {"code", unit.face}});
    }
    // Started even when the stand is empty; AnimateUnit checks for a figure when the wait ends.
    lastRoutine = FinishAttack();
}

Sequence QueryMaker::FinishAttack() {
    co_await Wait(3.0f);
    AnimateUnit();
}
