// A figure stand: a fixed place in the 3D scene that shows at most one unit
// figure, cloned from the figure templates by the unit's model number.
#pragma once
#include <vector>

#include "platform/kits.h"
#include "platform/object.h"
#include "platform/sequence.h"

class QueryMaker {
public:
    // What the stand reads of a unit. Taken as a copy when the figure is made:
    // these never change during a unit's life, and a copy cannot dangle when
    // the unit is sold or an opponent's round ends while a return to idle is
    // still pending.
    struct UnitLook {
        int model = 0;
        int animation = 4;
        int face = 0;
        std::vector<int> moves;  // each move's animation code, in stored order
    };

    std::vector<platform::Object*> modelTemplates;  // indexed by the unit's model
    UnitLook unit;
    bool exists = false;
    platform::Sequence lastRoutine;  // latest return to idle; never cleared
    platform::Object* myFigure = nullptr;
    platform::FigureControl* animator = nullptr;
    platform::FigureControl* face = nullptr;

    platform::Object* gameObject = nullptr;  // the stand itself

    // Shows the unit's figure here, replacing any figure already shown.
    // Takes a unit record, a pointer or a smart pointer to one; a null
    // pointer changes nothing.
    template <class U> void CreateUnit(const U& u) {
        if constexpr (requires { u->model; }) {
            if (!u) return;
        }
        CreateUnit(LookOf(u));
    }
    void CreateUnit(const UnitLook& u);
    void DestroyUnit();
    void AnimateUnit();
    // Demonstrates move number i of the unit (0-based).
    void AttackUnit(int i);
    // Demonstrates animation code i itself.
    void AttackUnitDirect(int i);

    template <class U> static UnitLook LookOf(const U& u) {
        if constexpr (requires { u->model; }) {
            return LookOf(*u);
        } else {
            UnitLook l;
            l.model = u.model;
            l.animation = u.animation;
            l.face = u.face;
            for (const auto& m : u.moves) {
                if constexpr (requires { m->animation; })
                    l.moves.push_back(m->animation);
                else
                    l.moves.push_back(m.animation);
            }
            return l;
        }
    }

private:
    void Demonstrate(int code);
    platform::Sequence FinishAttack();
};
