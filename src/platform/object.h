// The scene tree. Every scene object has a name, ordered children reached by
// position, a show/hide flag (a hidden parent hides its children), a 3D
// transform, a UI rectangle, and optional components: label, picture, button,
// scrolling list, camera, and the kits' figure and chest controls.
//
// Objects are owned by their parent (the scene root owns the top level).
// Clone() copies a template's whole subtree, components included, into a
// free-standing object at the scene root; Destroy() frees an object and its
// subtree at once, so nothing may keep a pointer to it afterwards.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/kits.h"
#include "platform/math.h"

namespace platform {

class Scene;

// UI rectangle in reference pixels, y pointing down, like a RectTransform:
// the anchors are fractions of the parent's rectangle, pos offsets the pivot
// from the anchor point, size adds to the anchors' span.
struct RectTransform {
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 pos{0, 0};
    Vec2 size{100, 100};
};

struct Rect {
    float x = 0, y = 0, w = 0, h = 0;
    bool Contains(Vec2 p) const { return p.x >= x && p.y >= y && p.x < x + w && p.y < y + h; }
};

enum class Align { Left, Center, Right };

struct Label {
    std::string text;
    float fontSize = 24;
    Color color{0.1f, 0.1f, 0.15f, 1};
    Align align = Align::Center;
    bool wrap = true;
    bool bold = false;
    // Where text sits on the 3D scene: an edge round the letters and a soft
    // shadow under them. Widths and offsets are reference pixels at
    // fontSize and shrink with the text when it is fitted smaller.
    float outline = 0;
    Color outlineColor{0.08f, 0.06f, 0.14f, 0.9f};
    Vec2 shadowOffset{0, 0};
    float shadowBlur = 0;
    Color shadowColor{0, 0, 0, 0};  // no shadow while clear
};

struct Picture {
    std::string image;          // a named look the renderer knows ("panel", "button", ...)
    Color color{1, 1, 1, 1};
    float corner = 12;          // rounded corners, reference pixels
    bool raycast = true;        // blocks taps under it
};

// What a button calls: an operation by name with an optional number, or an
// engine action (Hide/Show) on a target path relative to the button.
struct Binding {
    std::string call;
    std::optional<int> arg;
    std::string target;
    // Where a scene file set it ("file: /json/pointer"), for the check when
    // the scene is built; empty for bindings made in code.
    std::string source;
};

struct Button {
    std::vector<Binding> onClick;
    bool interactable = true;
    float pressedUntil = -1;    // player time until which it draws pressed
    // What the keys and a gamepad do with it (scene files' "key"): Enter
    // and Space press a screen's main button, Esc its back button.
    bool mainKey = false;
    bool backKey = false;
};

struct ScrollList {
    bool vertical = true;
    float position = 1;         // 1 = top, 0 = bottom
};

struct Camera {
    bool enabled = false;
    float fov = 50;
    Vec3 lookAt{0, 0, 0};
    bool hasLookAt = false;
};

class Object {
public:
    explicit Object(std::string name = "Object");
    ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Set it before the object joins a tree; afterwards through Rename, which
    // keeps the siblings' paths right (they are kept, not searched for).
    std::string name;
    std::string tag;            // e.g. the field name a screen is reported by
    void Rename(std::string newName);

    // hierarchy
    Object* Parent() const { return parent_; }
    size_t ChildCount() const { return children_.size(); }
    Object* Child(size_t i) const;  // nullptr when out of range
    const std::vector<std::unique_ptr<Object>>& Children() const { return children_; }
    Object* AddChild(std::unique_ptr<Object> child);
    Object* AddChild(std::string childName);
    // Re-parents `this` under `p` (nullptr: scene root), keeping local values.
    void SetParent(Object* p);
    size_t SiblingIndex() const { return parent_ ? index_ : 0; }  // position under the parent
    Object* Find(const std::string& path);  // see Scene::Find for the syntax
    Object* FindInDescendants(const std::function<bool(Object*)>& pred);
    std::string Path() const;
    Scene* GetScene() const { return scene_; }

    // show / hide
    bool ActiveSelf() const { return active_; }
    bool ActiveInHierarchy() const;
    void SetActive(bool on);

    // transform (local to the parent)
    Vec3 localPosition{0, 0, 0};
    Quat localRotation{};
    Vec3 localScale{1, 1, 1};
    Vec3 WorldPosition() const;
    Quat WorldRotation() const;
    Vec3 WorldScale() const;
    void SetWorldPosition(Vec3 p);
    void SetWorldRotation(Quat q);

    // UI rectangle
    RectTransform rect;
    // The rectangle on the compact canvas (a phone), where the screen is
    // arranged differently; absent: `rect` there too.
    std::optional<RectTransform> compactRect;
    bool isUI = false;
    // Drawn over the whole UI, after everything else, and never tapped: the
    // fade overlay. Set by the script that owns it, not by the scene file.
    bool overlay = false;
    Rect ScreenRect(Rect root) const;  // laid out against the root rectangle

    // components
    std::unique_ptr<Label> label;
    std::unique_ptr<Picture> picture;
    std::unique_ptr<Button> button;
    std::unique_ptr<ScrollList> scroll;
    std::unique_ptr<Camera> camera;
    std::unique_ptr<FigureControl> figure;
    std::unique_ptr<ChestLid> lid;

    // Label text with change reporting (a `label` event).
    void SetText(const std::string& t);
    const std::string& Text() const;
    void SetCameraEnabled(bool on);

    // Scene-file settings for the script attached here (kept as JSON text),
    // and the attached script objects themselves.
    std::string scriptName;
    std::string scriptFields;  // JSON object as text
    template <class T> T* GetScript() {
        auto it = scripts_.find(ScriptKey<T>());
        return it == scripts_.end() ? nullptr : static_cast<T*>(it->second.get());
    }
    template <class T, class... A> T* AddScript(A&&... a) {
        auto p = std::make_shared<T>(std::forward<A>(a)...);
        T* raw = p.get();
        scripts_[ScriptKey<T>()] = std::move(p);
        return raw;
    }

    // One address per script type: the page is built without RTTI (no
    // typeid), which keeps 10 KB of type names out of its download.
    template <class T> static const void* ScriptKey() {
        static const char key = 0;
        return &key;
    }

    // Deep copy of the subtree without scripts, not attached anywhere yet.
    std::unique_ptr<Object> CloneTree() const;

private:
    friend class Scene;
    void AttachTo(Object* p, Scene* s);
    void SetSceneRecursive(Scene* s);
    // Takes child i out of the list (the caller frees it), keeping positions.
    std::unique_ptr<Object> Release(size_t i);
    // Which of the same-named children this one is (0: the first).
    size_t NameOrdinal() const;
    void CountNames() const;
    void AppendPath(std::string& out) const;
    // Everything a copy takes from its original but the children and the
    // scripts (CloneTree and CopyFrom both); true when a chest lid came or
    // went, which the engine's list of lids must see.
    bool CopyOwnState(const Object& from);
    // For Scene::CloneOver: the same names in the same tree shape, and
    // CopyOwnState over the whole subtree.
    bool SameShape(const Object& other) const;
    bool CopyFrom(const Object& from);

    Object* parent_ = nullptr;
    Scene* scene_ = nullptr;
    bool active_ = true;
    bool shownWatched_ = false;  // see Scene::WatchShown
    std::vector<std::unique_ptr<Object>> children_;
    std::unordered_map<const void*, std::shared_ptr<void>> scripts_;
    // Kept so that an object's path is found without scanning its siblings:
    // its position, and its ordinal among same-named siblings with the count
    // of each name (valid while namesCounted_; dropped when a child leaves
    // from the middle or is renamed, rebuilt in one pass when next asked).
    size_t index_ = 0;
    mutable size_t ordinal_ = 0;
    mutable bool namesCounted_ = false;
    mutable std::unordered_map<std::string, size_t> nameCounts_;
};

}  // namespace platform
