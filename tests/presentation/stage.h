// A small stage built in code on the engine's frame loop: figure and chest
// templates, and the presentation scripts wired the way the scene loader
// wires them (start, per-frame and late per-frame callbacks).
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "presentation/camera_controller.h"
#include "presentation/chest_animator.h"
#include "presentation/chest_maker.h"
#include "presentation/fade_control.h"
#include "presentation/logo_rotator.h"
#include "presentation/query_controller.h"
#include "presentation/query_maker.h"
#include "presentation/sprite_rotator.h"

namespace stage {

using namespace platform;

// Builds a small scene in code and steps a real engine through it, so that presentation scripts
// can be tested without a scene file. The constructor hands the scene to the engine and fills
// hidden template lists. The Add functions then create an object, attach a script and register the
// callbacks it needs, and the frame helpers drive those callbacks. Tests look at the outcome
// through the captured events or by searching the children of the scene's root.
inline bool Near(Vec3 a, Vec3 b, float eps = 1e-4f) {
    return std::fabs(a.x - b.x) < eps && std::fabs(a.y - b.y) < eps && std::fabs(a.z - b.z) < eps;
}
// A quaternion and its negative are the same turn, hence the absolute value. Both must have unit
// length. The default tolerance accepts turns up to about half a degree apart.
inline bool SameTurn(Quat a, Quat b, float eps = 1e-5f) { return std::fabs(std::fabs(Dot(a, b)) - 1) < eps; }

struct Stage {
    Engine engine{1};
    // Borrowed: the engine owns the scene, and the pointer is taken before ownership moves.
    Scene* scene = nullptr;
    double dt;
    Object* figures = nullptr;  // template lists, hidden like the scene's
    Object* chests = nullptr;

    explicit Stage(double frameTime = 1.0 / 60) : dt(frameTime) {
        auto s = std::make_unique<Scene>("Stage");
        scene = s.get();
        engine.SetActiveScene(std::move(s));
        // Events reads the captured list, so capture is switched on before any script runs.
        engine.events.capture = true;
        Object* models = scene->Root()->AddChild("Models");
        // The inactive parent hides the templates. Being below it, they are also not direct
        // children of the root and stay out of the counts further down.
        models->SetActive(false);
        figures = models->AddChild("Figures");
        for (int i = 0; i < 55; ++i) {
            Object* f = figures->AddChild("Figure" + std::to_string(i));
            f->figure = std::make_unique<FigureControl>();
            // As in the main scene, a template's model number is its position in the list.
            f->figure->model = i;
        }
        chests = models->AddChild("Chests");
        for (int i = 0; i < 7; ++i) {
            chests->AddChild("Chest" + std::to_string(i))->lid = std::make_unique<ChestLid>();
        }
    }

    std::vector<Object*> Kids(Object* o) {
        std::vector<Object*> v;
        for (size_t i = 0; i < o->ChildCount(); ++i) v.push_back(o->Child(i));
        return v;
    }

    // No callback is registered for a stand: the test calls the maker itself.
    QueryMaker* AddStand(const std::string& name, Vec3 pos = {}, Quat rot = {}) {
        Object* o = scene->Root()->AddChild(name);
        o->localPosition = pos;
        o->localRotation = rot;
        auto* q = o->AddScript<QueryMaker>();
        q->gameObject = o;
        q->modelTemplates = Kids(figures);
        return q;
    }
    ChestMaker* AddChestMaker(Vec3 pos = {}, Quat rot = {}) {
        Object* o = scene->Root()->AddChild("ChestMaker");
        o->localPosition = pos;
        o->localRotation = rot;
        auto* c = o->AddScript<ChestMaker>();
        c->gameObject = o;
        c->modelTemplates = Kids(chests);
        // The callbacks hold a bare pointer to the script, so its object must stay in the scene
        // for as long as frames run.
        scene->onStart.push_back([c] { c->Start(); });
        scene->onUpdate.push_back([c] { c->Update(); });
        return c;
    }
    CameraController* AddRig(int count = 10) {
        Object* o = scene->Root()->AddChild("CameraRig");
        // A camera's index is its position under the rig; a test may ask for fewer than ten.
        for (int i = 0; i < count; ++i) o->AddChild("Camera" + std::to_string(i))->camera = std::make_unique<Camera>();
        auto* c = o->AddScript<CameraController>();
        c->gameObject = o;
        scene->onStart.push_back([c] { c->Start(); });
        return c;
    }
    FadeControl* AddOverlay() {
        Object* o = scene->Root()->AddChild("Fade");
        o->isUI = true;
        o->overlay = true;
        o->picture = std::make_unique<Picture>();
        auto* f = o->AddScript<FadeControl>();
        f->gameObject = o;
        scene->onStart.push_back([f] { f->Start(); });
        // Registered as a late callback, apart from the ordinary updates of the other scripts.
        scene->onLateUpdate.push_back([f] { f->LateUpdate(); });
        return f;
    }
    // Only the per-frame callback is registered, tied to the object being shown. A script that
    // also has a Start needs the test to call it, as the one for Burst does. Without a parent the
    // object goes under the root.
    template <class R> R* AddRotator(Object* parent = nullptr) {
        Object* o = (parent ? parent : scene->Root())->AddChild("Rotating");
        auto* r = o->AddScript<R>();
        r->gameObject = o;
        scene->onUpdate.AddWhileShown(o, [r](const ShownFrame& f) { r->Update(f); });
        return r;
    }

    // Runs frames; the first frame of the scene is at t = 0.
    void Frame() { engine.StepSeconds(dt); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    double Now() const { return FlicksToSeconds(engine.Now()); }
    // Runs frames until game time has reached t (to within a hair).
    void RunTo(double t) {
        // The first frame is at time 0, so RunTo(0) still has to run it. With a frame time of
        // 0.25, RunTo(1) on a new stage runs five frames: 0, 0.25, 0.5, 0.75 and 1. The small
        // margin in the loop stops a clock rounded just below t from costing an extra frame.
        if (engine.FrameCount() == 0) Frame();
        while (Now() < t - 1e-9) Frame();
    }
    // Calls fn in the input phase of the next frame, as a button press does.
    void PressNextFrame(std::function<void()> fn) {
        // The call is only queued here; the frame that follows runs it, so its effects can be
        // checked on return.
        engine.QueueCall(std::move(fn));
        Frame();
    }

    std::vector<Json> Events(const std::string& kind) const {
        std::vector<Json> v;
        // Returns copies in the order the events were captured; the list is empty when none has
        // this kind.
        for (auto& e : engine.events.captured)
            if (e.kind == kind) v.push_back(e.fields);
        return v;
    }
    int FiguresInScene() {
        int n = 0;
        // Only direct children of the root are counted; a figure placed deeper is missed.
        for (size_t i = 0; i < scene->Root()->ChildCount(); ++i)
            if (scene->Root()->Child(i)->figure) ++n;
        return n;
    }
    std::vector<Object*> ChestsInScene() {
        std::vector<Object*> v;
        for (size_t i = 0; i < scene->Root()->ChildCount(); ++i) {
            Object* o = scene->Root()->Child(i);
            // Searching backwards from position 0 can match only at the start, so this asks
            // whether the name begins with Chest. The maker shares that beginning and is left out
            // by its full name.
            if (o->name.rfind("Chest", 0) == 0 && o->name != "ChestMaker") v.push_back(o);
        }
        return v;
    }
};

}  // namespace stage
