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

void Scene::TouchStructure() { structureVersion_ = ++g_structureClock; }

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
