// Session dump fields of the presentation: what the fade overlay shows, what
// each figure stand shows, and the loot-box chest.
#include "app/session.h"
#include "presentation/chest_maker.h"
#include "presentation/fade_control.h"
#include "presentation/query_maker.h"
#include "presentation/controls.h"

namespace app {

using namespace platform;

namespace {

// Null, not an empty object, when no fade control exists, so a dump tells "no overlay" from an
// overlay at opacity 0.
Json Overlay() {
    FadeControl* f = FadeControl::singleton;
    if (!f) return nullptr;
    return Json{{"opacity", f->Opacity()}, {"grey", f->color}, {"rising", f->fadingIn}};
}

// Entries are keyed by object name alone, so of two stands with the same name the one visited
// later replaces the earlier. Without a scene the result is an empty object.
Json Stands(Session& s) {
    Json out = Json::object();
    Scene* sc = s.scene();
    if (!sc) return out;
    sc->ForEach([&](Object* o) {
        QueryMaker* q = o->GetScript<QueryMaker>();
        if (!q) return;
        // A stand with nothing to show keeps its key with a null value, which sets it apart from a
        // stand the scene lacks.
        if (!q->exists || !q->animator) {
            out[o->name] = nullptr;
            return;
        }
        out[o->name] = Json{{"model", q->unit.model}, {"animation", q->animator->animation}, {"face", q->face->face}};
    });
    return out;
}

Json Chest() {
    ChestMaker* c = ChestMaker::singleton;
    if (!c || !c->exists || !c->myChest) return nullptr;
    Vec3 p = c->myChest->WorldPosition();
    ChestLid* lid = presentation::LidOf(c->myChest);
    return Json{{"index", c->ShownIndex()},
                {"open", lid ? lid->open : false},
                {"lidDegrees", lid ? lid->OpenDegrees() : 0.0f},
                {"sinking", c->move},
                {"position", Json::array({p.x, p.y, p.z})}};
}

}  // namespace

// The singletons are looked up inside the lambdas, at dump time, because they may come and go
// after registration.
void RegisterPresentationSession() {
    auto& r = SessionRegistry::Get();
    r.dumpFields["overlay"] = [](Session&) { return Overlay(); };
    r.dumpFields["stands"] = [](Session& s) { return Stands(s); };
    r.dumpFields["chest"] = [](Session&) { return Chest(); };
}

}  // namespace app
