// Session additions of the presentation. Dump fields: what the fade overlay
// shows, what each figure stand shows, and the loot-box chest. Commands for
// looking at shots and timings without going through the menus: camera,
// fade, chest and figure; each acts as a button press would and runs one
// frame.
#include <charconv>

#include "app/devcmd/devcmd.h"
#include "presentation/camera_controller.h"
#include "presentation/chest_maker.h"
#include "presentation/controls.h"
#include "presentation/fade_control.h"
#include "presentation/query_maker.h"

namespace app {

using namespace platform;

namespace {

// Null when the scene has no fade overlay, so a dump can be taken at any point without failing on
// this field.
Json Overlay() {
    FadeControl* f = FadeControl::singleton;
    if (!f) return nullptr;
    return Json{{"opacity", f->Opacity()}, {"grey", f->color}, {"rising", f->fadingIn}};
}

// Walks the whole scene and keys each stand by its object name, so of two stands with the same
// name only the one visited last is shown. Objects without a QueryMaker are left out, while a
// stand that shows no figure appears as null; with no scene the result is an empty object.
Json Stands(Session& s) {
    Json out = Json::object();
    Scene* sc = s.scene();
    if (!sc) return out;
    sc->ForEach([&](Object* o) {
        QueryMaker* q = o->GetScript<QueryMaker>();
        if (!q) return;
        if (!q->exists || !q->animator) {
            out[o->name] = nullptr;
            return;
        }
        out[o->name] = Json{{"model", q->unit.model}, {"animation", q->animator->animation}, {"face", q->face->face}};
    });
    return out;
}

// Null until a chest object exists, not merely the chest maker. A chest without a lid script still
// gives an entry, reported as not open with its lid at 0 degrees.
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

// The whole text must be one number. from_chars stops at the first character it cannot use, so
// "3x" parses as 3 but `end` falls short of the text's end and the call returns false. Empty text,
// a leading plus sign or space, and values too large for an int fail through `ec`. On false, `out`
// may be unset or hold a partial reading, so callers must not use it.
bool Int(const std::string& text, int& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

// Runs `fn` in the input phase of the next frame, like a tap.
void AsPress(Session& s, std::function<void()> fn) {
    // The call is queued before the single frame runs, so a dump taken right after the command
    // already sees its effect.
    s.EnsureStarted();
    s.engine().QueueCall(std::move(fn));
    s.RunFrames(1);
}

// Callers pass the singleton's value, not a way to look it up, so they must call EnsureStarted
// before this; otherwise the pointer could be read before the scene has set it. Never returns
// null.
template <class T> T* Need(T* singleton, const char* what) {
    if (!singleton) throw SessionError(std::string("this scene has no ") + what);
    return singleton;
}

// Starts the session itself and never returns null: an unknown name throws.
QueryMaker* Stand(Session& s, const std::string& name) {
    s.EnsureStarted();
    QueryMaker* found = nullptr;
    if (Scene* sc = s.scene())
        sc->ForEach([&](Object* o) {
            // The first match wins. An object with the right name but no QueryMaker leaves `found`
            // null, so the search goes on to later objects of that name.
            if (!found && o->name == name) found = o->GetScript<QueryMaker>();
        });
    if (!found) throw SessionError("figure: no figure stand " + name);
    return found;
}

void CameraCommand(Session& s, const std::vector<std::string>& a) {
    int cam;
    if (a.size() != 1 || !Int(a[0], cam)) throw SessionError("camera takes a camera index");
    s.EnsureStarted();
    CameraController* c = Need(CameraController::singleton, "camera rig");
    // In the message the size is cast to int before the subtraction, so a rig with 3 cameras reads
    // "0 to 2" and an empty one "0 to -1" instead of a wrapped-around unsigned number.
    if (cam < 0 || size_t(cam) >= c->cameras.size())
        throw SessionError("camera: the rig has cameras 0 to " + std::to_string(int(c->cameras.size()) - 1));
    AsPress(s, [c, cam] { c->ChangeCamera(cam); });
}

void FadeCommand(Session& s, const std::vector<std::string>& a) {
    // The word is checked before the session starts, so after this line anything that is not
    // "white" must be "black".
    if (a.size() != 1 || (a[0] != "black" && a[0] != "white")) throw SessionError("fade takes black or white");
    s.EnsureStarted();
    FadeControl* f = Need(FadeControl::singleton, "fade overlay");
    bool white = a[0] == "white";
    AsPress(s, [f, white] { white ? f->FadeWhite() : f->Fade(); });
}

void ChestCommand(Session& s, const std::vector<std::string>& a) {
    int box;
    // The order of the tests matters: `box` has no value until Int succeeds, so the range is
    // tested last. -1 and 6 pass, 7 is refused, and -1 goes to CreateAndOpen unchanged.
    if (a.size() != 1 || !Int(a[0], box) || box < -1 || box > 6) throw SessionError("chest takes a box index, -1 to 6");
    s.EnsureStarted();
    ChestMaker* m = Need(ChestMaker::singleton, "chest maker");
    AsPress(s, [m, box] { m->CreateAndOpen(box); });
}

// Tells its forms apart by the second word and the number of words. Whatever matches no short form
// but has at least four words is read as a figure's look, so "S move 1 2" ends there and fails
// with the usage text because "move" is no number.
void FigureCommand(Session& s, const std::vector<std::string>& a) {
    const char* usage = "figure STAND MODEL ANIMATION FACE [MOVE_ANIMATION...] | figure STAND remove | "
                        "figure STAND move I | figure STAND play CODE";
    if (a.size() < 2) throw SessionError(std::string("figure: ") + usage);
    // Looked up before the form is examined, so an unknown stand is reported even when the rest of
    // the command is malformed too.
    QueryMaker* q = Stand(s, a[0]);
    int n;
    if (a[1] == "remove" && a.size() == 2) {
        AsPress(s, [q] { q->DestroyUnit(); });
    } else if (a[1] == "move" && a.size() == 3 && Int(a[2], n)) {
        if (!q->exists) throw SessionError("figure: " + a[0] + " shows no figure");
        if (n < 0 || size_t(n) >= q->unit.moves.size()) throw SessionError("figure: the unit has no move " + a[2]);
        AsPress(s, [q, n] { q->AttackUnit(n); });
    } else if (a[1] == "play" && a.size() == 3 && Int(a[2], n)) {
        if (!q->exists) throw SessionError("figure: " + a[0] + " shows no figure");
        AsPress(s, [q, n] { q->AttackUnitDirect(n); });
    } else if (a.size() >= 4) {
        QueryMaker::UnitLook u;
        if (!Int(a[1], u.model) || !Int(a[2], u.animation) || !Int(a[3], u.face))
            throw SessionError(std::string("figure: ") + usage);
        if (u.model < 0 || size_t(u.model) >= q->modelTemplates.size())
            throw SessionError("figure: no figure template " + a[1]);
        // Words 0 to 3 are the stand, model, animation and face; the rest are moves in order, so
        // "S 0 1 2 10 11" gives moves 10 and 11. All are parsed before anything is queued, so one
        // bad number leaves the stand as it was.
        for (size_t i = 4; i < a.size(); ++i) {
            int m;
            if (!Int(a[i], m)) throw SessionError(std::string("figure: ") + usage);
            u.moves.push_back(m);
        }
        AsPress(s, [q, u] { q->CreateUnit(u); });
    } else {
        throw SessionError(std::string("figure: ") + usage);
    }
}

// Shows or hides one object of the scene, for pictures without the screens
// over them (the gallery's figures and chests).
void ShowCommand(Session& s, const std::vector<std::string>& a) {
    if (a.size() != 2 || (a[1] != "on" && a[1] != "off")) throw SessionError("show takes a path and on or off");
    s.EnsureStarted();
    Scene* sc = s.scene();
    Object* o = sc ? sc->Find(a[0]) : nullptr;
    if (!o) throw SessionError("show: no object " + a[0]);
    // Set directly instead of through AsPress, so it takes effect at once and no frame runs.
    o->SetActive(a[1] == "on");
}

}  // namespace

// The dump fields are functions called when a dump is made, so they read the singletons and the
// scene of that moment and stay right after a scene change.
void RegisterPresentationCommands() {
    auto& r = CommandRegistry::Get();
    auto& h = HostRegistry::Get();
    r.commands.push_back({"camera", "camera N", "switch to camera N of the camera rig; runs one frame", CameraCommand});
    r.commands.push_back({"fade", "fade black|white", "start a black dip or a white flash; runs one frame", FadeCommand});
    r.commands.push_back({"chest", "chest BOX", "show and open the chest of box index BOX (-1 to 6); runs one frame",
                          ChestCommand});
    r.commands.push_back({"figure", "figure STAND MODEL ANIM FACE [MOVE...]",
                          "show a figure on a stand (also: figure STAND remove|move I|play CODE); runs one frame",
                          FigureCommand});
    r.commands.push_back({"show", "show PATH on|off", "show or hide the object at PATH (show Game/Screens off: no screens); runs no frame",
                          ShowCommand});
    h.dumpFields["overlay"] = [](Session&) { return Overlay(); };
    h.dumpFields["stands"] = [](Session& s) { return Stands(s); };
    h.dumpFields["chest"] = [](Session&) { return Chest(); };
}

}  // namespace app
