/*
 * Keeps a tree in which each parent owns its children and each child holds its parent, scene and
 * position. AddChild and Release keep the positions and the cached same-name ordinals right, and
 * SetParent moves an object by passing the result of one to the other. Path builds its text from
 * those ordinals, in the syntax Find walks. World transforms, visibility and screen rectangles are
 * worked out from the parents on each call. CloneTree copies into new objects, CopyFrom into an
 * existing tree of the same shape.
 */
#include "platform/object.h"
#include "platform/layout.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cstring>

#include "platform/events.h"
#include "platform/scene.h"

namespace platform {

Object::Object(std::string n) : name(std::move(n)) {}
Object::~Object() = default;

Object* Object::Child(size_t i) const { return i < children_.size() ? children_[i].get() : nullptr; }

Object* Object::AddChild(std::unique_ptr<Object> child) {
    Object* raw = child.get();
    raw->parent_ = this;
    raw->index_ = children_.size();
    // While the counts are valid an append can extend them: with two "Row" children present, a
    // third gets ordinal 2 and the count becomes 3.
    if (namesCounted_) raw->ordinal_ = nameCounts_[raw->name]++;
    raw->SetSceneRecursive(scene_);
    children_.push_back(std::move(child));
    if (scene_) scene_->TouchStructure();
    return raw;
}

std::unique_ptr<Object> Object::Release(size_t i) {
    std::unique_ptr<Object> out = std::move(children_[i]);
    children_.erase(children_.begin() + std::ptrdiff_t(i));
    if (i == children_.size()) {
        // The last one (a list emptied from its end): nobody else moves.
        if (namesCounted_) {
            // The last child holds the highest ordinal of its name, so lowering the count is
            // enough and its siblings' ordinals stay right.
            auto it = nameCounts_.find(out->name);
            if (it != nameCounts_.end() && --it->second == 0) nameCounts_.erase(it);
        }
    } else {
        // Later siblings move down one place, and same-named ones would need new ordinals too, so
        // the counts are dropped until a path is next asked for.
        for (size_t k = i; k < children_.size(); ++k) children_[k]->index_ = k;
        namesCounted_ = false;
        nameCounts_.clear();
    }
    return out;
}

void Object::Rename(std::string newName) {
    name = std::move(newName);
    if (parent_) {
        parent_->namesCounted_ = false;
        parent_->nameCounts_.clear();
    }
}

void Object::CountNames() const {
    nameCounts_.clear();
    for (auto& c : children_) c->ordinal_ = nameCounts_[c->name]++;
    namesCounted_ = true;
}

size_t Object::NameOrdinal() const {
    if (!parent_) return 0;
    // One pass numbers all the siblings, so asking for each one's path in turn does not scan the
    // list again.
    if (!parent_->namesCounted_) parent_->CountNames();
    return ordinal_;
}

Object* Object::AddChild(std::string childName) { return AddChild(std::make_unique<Object>(std::move(childName))); }

void Object::SetSceneRecursive(Scene* s) {
    scene_ = s;
    for (auto& c : children_) c->SetSceneRecursive(s);
}

void Object::SetParent(Object* p) {
    if (!p && scene_) p = scene_->Root();
    if (!p || p == parent_) return;
    // Walks from the new parent to the root; meeting this object means the target lies inside its
    // own subtree.
    for (Object* a = p; a; a = a->parent_)
        if (a == this) return;  // would make a loop
    // Only the scene root has no parent, and it is not moved.
    if (!parent_ || parent_->Child(index_) != this) return;
    p->AddChild(parent_->Release(index_));
}

namespace {
// One path segment against one object's children.
Object* Step(Object* o, const std::string& seg) {
    // An empty segment stays put, so "a//b" and "a/b/" work and an empty path finds the starting
    // object.
    if (seg.empty() || seg == ".") return o;
    if (seg == "..") return o->Parent();
    // "#3" is the fourth child whatever its name. The limit inside the loop stops long digit
    // strings before they can overflow.
    if (seg[0] == '#') {
        size_t k = 0;
        for (size_t i = 1; i < seg.size(); ++i) {
            if (seg[i] < '0' || seg[i] > '9') return nullptr;
            k = k * 10 + size_t(seg[i] - '0');
            if (k > 1000000) return nullptr;
        }
        if (seg.size() == 1) return nullptr;
        return o->Child(k);
    }
    std::string name = seg;
    size_t nth = 0;
    // "Row[2]" means the third child named "Row"; without brackets nth stays 0 and the first match
    // wins.
    if (seg.back() == ']') {
        auto open = seg.rfind('[');
        if (open == std::string::npos) return nullptr;
        name = seg.substr(0, open);
        std::string digits = seg.substr(open + 1, seg.size() - open - 2);
        if (digits.empty() || digits.size() > 7) return nullptr;
        for (char c : digits) {
            if (c < '0' || c > '9') return nullptr;
            nth = nth * 10 + size_t(c - '0');
        }
    }
    // nth drops only on a name match, because && skips the decrement otherwise: "Row[2]" passes
    // two rows and returns the next.
    for (auto& c : o->Children())
        if (c->name == name && nth-- == 0) return c.get();
    return nullptr;
}
}  // namespace

Object* Object::Find(const std::string& path) {
    Object* o = this;
    size_t start = 0;
    if (!path.empty() && path[0] == '/') {
        if (!scene_) return nullptr;
        o = scene_->Root();
        start = 1;
    }
    // <= allows one last empty segment, which is how "/" alone yields the root.
    while (o && start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        o = Step(o, path.substr(start, slash - start));
        start = slash + 1;
    }
    return o;
}

Object* Object::FindInDescendants(const std::function<bool(Object*)>& pred) {
    // Depth first, parents before their children; the starting object itself is not tested.
    for (auto& c : children_) {
        if (pred(c.get())) return c.get();
        if (Object* f = c->FindInDescendants(pred)) return f;
    }
    return nullptr;
}

namespace {
#ifndef NDEBUG
// The path found by scanning, to check the kept positions and ordinals.
std::string ScannedPath(const Object* o) {
    const Object* p = o->Parent();
    if (!p) return "";
    std::string seg = o->name;
    size_t same = 0, index = 0;
    for (auto& c : p->Children()) {
        // Read before this object is counted, so index is the number of same-named siblings ahead
        // of it.
        if (c.get() == o) index = same;
        if (c->name == o->name) ++same;
    }
    if (same > 1 && index > 0) seg += "[" + std::to_string(index) + "]";
    std::string up = ScannedPath(p);
    return up.empty() ? seg : up + "/" + seg;
}
#endif
}  // namespace

void Object::AppendPath(std::string& out) const {
    // Needs a parent, which Path has checked. The root's own name is left out, so the recursion
    // ends one level below it.
    if (parent_->parent_) {
        parent_->AppendPath(out);
        out += '/';
    }
    out += name;
    if (size_t ord = NameOrdinal(); ord > 0) {
        out += '[';
        out += std::to_string(ord);
        out += ']';
    }
}

std::string Object::Path() const {
    if (!parent_) return "";
    // The chain up to the root first, so the text is sized once (a rebuilt
    // list reports tens of thousands of paths); deeper trees take the
    // general way.
    constexpr size_t kMaxChain = 24;
    const Object* chain[kMaxChain];
    size_t ords[kMaxChain];
    size_t depth = 0, length = 0;
    for (const Object* o = this; o->parent_; o = o->parent_) {
        if (depth == kMaxChain) {
            // Zero marks the chain as too deep; it cannot mean anything else below, since an
            // object with a parent adds at least one entry.
            depth = 0;
            break;
        }
        const size_t ord = o->NameOrdinal();
        length += o->name.size() + 1;
        // Two brackets plus the digits, with 20 as an upper bound from 10000 on. "Panel/Row[2]"
        // reserves 6 + 7 = 13 and uses 12, as each name also allows for a slash.
        if (ord > 0) length += 2 + (ord < 10 ? 1 : ord < 100 ? 2 : ord < 1000 ? 3 : ord < 10000 ? 4 : 20);
        chain[depth] = o;
        ords[depth++] = ord;
    }
    std::string out;
    if (depth == 0) {
        out.reserve(64);
        AppendPath(out);
    } else {
        out.resize(length);  // room for the longest ordinals; cut to size below
        char* p = out.data();
        // The chain was gathered from this object upwards, so it is written back to front.
        while (depth-- > 0) {
            const std::string& n = chain[depth]->name;
            std::memcpy(p, n.data(), n.size());
            p += n.size();
            if (const size_t ord = ords[depth]; ord > 0) {
                *p++ = '[';
                p = std::to_chars(p, p + 20, ord).ptr;
                *p++ = ']';
            }
            if (depth > 0) *p++ = '/';
        }
        out.resize(size_t(p - out.data()));
    }
#ifndef NDEBUG
    assert(out == ScannedPath(this) && "an object in a tree was renamed without Rename");
#endif
    return out;
}

bool Object::ActiveInHierarchy() const {
    for (const Object* o = this; o; o = o->parent_)
        if (!o->active_) return false;
    return true;
}

void Object::SetActive(bool on) {
    if (active_ == on) return;
    active_ = on;
    // Only objects marked as watched tell the scene; the early return above keeps repeated calls
    // from signalling a change.
    if (scene_ && shownWatched_) scene_->TouchShown();
    if (!tag.empty() && scene_ && Listening()) Emit("screen", Json{{"name", tag}, {"shown", on}});
}

Vec3 Object::WorldPosition() const {
    if (!parent_) return localPosition;
    // Scale, then turn, then shift: with a parent at x = 10, scale 2, turned 90 degrees about z,
    // local (3, 0, 0) becomes (6, 0, 0), (0, 6, 0), then (10, 6, 0).
    return parent_->WorldPosition() + parent_->WorldRotation().Rotate(localPosition * parent_->WorldScale());
}

Quat Object::WorldRotation() const {
    if (!parent_) return localRotation;
    // Normalised at each level so that rounding errors do not build up down a deep tree.
    return (parent_->WorldRotation() * localRotation).Normalized();
}

Vec3 Object::WorldScale() const {
    if (!parent_) return localScale;
    return parent_->WorldScale() * localScale;
}

void Object::SetWorldPosition(Vec3 p) {
    if (!parent_) {
        localPosition = p;
        return;
    }
    // Undoes WorldPosition's steps in reverse order; the conjugate is the inverse turn because the
    // rotation has unit length.
    Vec3 rel = parent_->WorldRotation().Conjugate().Rotate(p - parent_->WorldPosition());
    Vec3 s = parent_->WorldScale();
    // An axis the parents scale to 0 cannot be divided back, so its local value becomes 0 rather
    // than infinite or NaN.
    localPosition = {s.x != 0 ? rel.x / s.x : 0, s.y != 0 ? rel.y / s.y : 0, s.z != 0 ? rel.z / s.z : 0};
}

void Object::SetWorldRotation(Quat q) {
    if (!parent_) {
        localRotation = q;
        return;
    }
    localRotation = (parent_->WorldRotation().Conjugate() * q).Normalized();
}

Rect Object::ScreenRect(Rect root) const {
    Rect pr = root;
    // The climb stops at the first parent that is not UI, whose children are laid out against the
    // root rectangle.
    if (parent_ && parent_->isUI) pr = parent_->ScreenRect(root);
    return LayoutRect(*this, pr, scene_ && IsCompactRoot(root, scene_->refWidth, scene_->refHeight));
}

void Object::SetText(const std::string& t) {
    if (!label) label = std::make_unique<Label>();
    // Setting "" on an object without a label still creates one, but reports nothing, as a new
    // label's text is already empty.
    if (label->text == t) return;
    label->text = t;
    if (scene_ && Listening()) EmitText("label", {{"path", Path()}, {"text", t}});
}

const std::string& Object::Text() const {
    static const std::string empty;
    return label ? label->text : empty;
}

void Object::SetCameraEnabled(bool on) {
    if (!camera || camera->enabled == on) return;
    camera->enabled = on;
    // Only switching on is reported, and no other camera is switched off here.
    if (on && scene_ && Listening()) Emit("camera", Json{{"index", SiblingIndex()}});
}

namespace {
// A component as a copy would have it: the same value, in the storage this
// object already has where it has one.
template <class C>
void CopyComponent(std::unique_ptr<C>& to, const std::unique_ptr<C>& from) {
    if (!from)
        to.reset();
    else if (to)
        *to = *from;
    else
        to = std::make_unique<C>(*from);
}
}  // namespace

// The name is not copied: CloneTree gives it to the constructor, and CopyFrom relies on equal
// names.
bool Object::CopyOwnState(const Object& from) {
    tag = from.tag;
    active_ = from.active_;
    localPosition = from.localPosition;
    localRotation = from.localRotation;
    localScale = from.localScale;
    rect = from.rect;
    compactRect = from.compactRect;
    isUI = from.isUI;
    overlay = from.overlay;
    CopyComponent(label, from.label);
    CopyComponent(picture, from.picture);
    CopyComponent(button, from.button);
    CopyComponent(scroll, from.scroll);
    CopyComponent(camera, from.camera);
    CopyComponent(figure, from.figure);
    // Compared before the copy below, which would make both sides equal.
    const bool lidChanged = bool(lid) != bool(from.lid);
    CopyComponent(lid, from.lid);
    scriptName = from.scriptName;
    scriptFields = from.scriptFields;
    return lidChanged;
}

std::unique_ptr<Object> Object::CloneTree() const {
    auto c = std::make_unique<Object>(name);
    c->CopyOwnState(*this);
    c->children_.reserve(children_.size());
    for (auto& ch : children_) {
        // Children are linked by hand, as the copy has no scene to notify; ordinals are counted
        // when first needed.
        auto cc = ch->CloneTree();
        cc->parent_ = c.get();
        cc->index_ = c->children_.size();
        c->children_.push_back(std::move(cc));
    }
    return c;
}

bool Object::SameShape(const Object& other) const {
    if (name != other.name || children_.size() != other.children_.size()) return false;
    for (size_t i = 0; i < children_.size(); ++i)
        if (!children_[i]->SameShape(*other.children_[i])) return false;
    return true;
}

bool Object::CopyFrom(const Object& from) {
    bool lidChanged = CopyOwnState(from);
    // Needs SameShape to hold, since from's children are indexed unchecked. |= has no short
    // circuit, so every child is copied even after a lid change is found.
    for (size_t i = 0; i < children_.size(); ++i) lidChanged |= children_[i]->CopyFrom(*from.children_[i]);
    return lidChanged;
}

void Object::AttachTo(Object* p, Scene* s) {
    // Sets the links only; the parent's child list and index_ are left alone.
    parent_ = p;
    SetSceneRecursive(s);
}

}  // namespace platform
