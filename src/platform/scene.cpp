#include "platform/scene.h"

#include <algorithm>

#include "platform/events.h"

namespace platform {

namespace {
uint64_t g_structureClock = 0;
}

Scene::Scene(std::string name) : name_(std::move(name)), root_(std::make_unique<Object>("")) {
    root_->AttachTo(nullptr, this);
    TouchStructure();
}

void Scene::TouchStructure() { structureVersion_ = shownVersion_ = ++g_structureClock; }
void Scene::TouchShown() { shownVersion_ = ++g_structureClock; }

bool Scene::WatchShown(Object* o) {
    bool shown = true;
    for (Object* a = o; a; a = a->parent_) {
        a->shownWatched_ = true;
        shown = shown && a->active_;
    }
    return shown;
}

void UpdateList::push_back(std::function<void()> fn) {
    Entry& e = entries_.emplace_back();
    e.index = entries_.size() - 1;
    e.every = std::move(fn);
    all_.push_back(&e);
}

void UpdateList::AddWhileShown(Object* owner, std::function<void(const ShownFrame&)> fn) {
    Entry& e = entries_.emplace_back();
    e.index = entries_.size() - 1;
    e.owner = owner;
    e.whileShown = std::move(fn);
    e.lastClock = clock_;  // its time runs from here, shown or not
    all_.push_back(&e);
}

void UpdateList::Call(Entry& e) {
    if (!e.owner) {
        e.every();
        return;
    }
    ShownFrame f;
    f.elapsed = float(FlicksToSeconds(clock_ - e.lastClock));
    f.shownAgain = !e.ran || e.lastPhase + 1 != phase_;
    e.ran = true;
    e.lastClock = clock_;
    e.lastPhase = phase_;
    e.whileShown(f);
}

void UpdateList::Run(Scene& scene, Flicks gameDt) {
    clock_ += gameDt;
    ++phase_;
    const size_t n = all_.size();
    if (!dueValid_ || dueVersion_ != scene.ShownVersion() || dueCount_ != n) {
        due_.clear();
        for (size_t i = 0; i < n; ++i)
            if (!all_[i]->owner || scene.WatchShown(all_[i]->owner)) due_.push_back(all_[i]);
        dueVersion_ = scene.ShownVersion();
        dueCount_ = n;
        dueValid_ = true;
    }
    // Each entry is judged shown or hidden at its turn, as it would judge
    // itself: while nothing watched was shown or hidden since the list was
    // made, the list says; once a callback shows or hides one, the rest are
    // looked at one by one.
    size_t next = 0;
    for (size_t k = 0; k < due_.size() && scene.ShownVersion() == dueVersion_; ++k) {
        Entry& e = *due_[k];
        next = e.index + 1;
        Call(e);
    }
    if (scene.ShownVersion() == dueVersion_) return;
    for (size_t i = next; i < n; ++i) {
        Entry& e = *all_[i];
        if (!e.owner || e.owner->ActiveInHierarchy()) Call(e);
    }
}

Scene::~Scene() = default;

Object* Scene::Find(const std::string& path) {
    if (path.empty()) return nullptr;
    std::string p = path[0] == '/' ? path.substr(1) : path;
    return root_->Find(p);
}

Object* Scene::Clone(const Object* templ, Vec3 position, Quat rotation) {
    auto c = templ->CloneTree();
    c->active_ = true;
    Object* raw = root_->AddChild(std::move(c));
    raw->localPosition = position;
    raw->localRotation = rotation;
    return raw;
}

Object* Scene::Clone(const Object* templ, Object* parent) {
    auto c = templ->CloneTree();
    c->active_ = true;
    return (parent ? parent : root_.get())->AddChild(std::move(c));
}

bool Scene::CloneOver(const Object* templ, Object* existing) {
    if (!templ || !existing || existing == root_.get() || !existing->SameShape(*templ)) return false;
    if (existing->CopyFrom(*templ)) TouchStructure();  // a chest lid came or went
    existing->active_ = true;
    TouchShown();  // its subtree's flags are the template's now
    return true;
}

void Scene::Destroy(Object* o) {
    if (!o || o == root_.get() || !o->parent_) return;
    Object* parent = o->parent_;
    if (parent->Child(o->index_) != o) return;
    parent->Release(o->index_);  // freed here, out of the tree already
    TouchStructure();
}

const AudioClip* Scene::Clip(const std::string& name) const {
    auto it = clips.find(name);
    return it == clips.end() ? nullptr : it->second.get();
}

void Scene::SetSky(const Sky* s) {
    if (sky == s) return;
    sky = s;
    if (s) EmitText("sky", {{"name", s->name}});
}

const Sky* Scene::SkyByName(const std::string& name) const {
    auto it = skies.find(name);
    return it == skies.end() ? nullptr : &it->second;
}

namespace {
void Walk(Object* o, const std::function<void(Object*)>& fn) {
    fn(o);
    // Index loop: fn may not add or remove children of o, but be safe.
    for (size_t i = 0; i < o->ChildCount(); ++i) Walk(o->Child(i), fn);
}
}  // namespace

void Scene::ForEach(const std::function<void(Object*)>& fn) {
    for (size_t i = 0; i < root_->ChildCount(); ++i) Walk(root_->Child(i), fn);
}

}  // namespace platform
