/*
 * Builds screens out of plain scene objects. MakeOverlay hangs a hidden, full-window layer on the
 * scene root; AddBox, AddText and AddButton hang children under a given parent and return the new
 * child, so calls can nest. The compact helpers leave rect alone and write compactRect, starting
 * from a copy of rect, so rect should be final before they run.
 */
#include "platform/overlay.h"

#include "platform/engine.h"

namespace platform {

Object* MakeOverlay(Scene& scene, const std::string& name, const std::string& tag, Color dim) {
    auto o = std::make_unique<Object>(name);
    o->isUI = true;
    o->rect.anchorMin = {0, 0};
    o->rect.anchorMax = {1, 1};
    o->rect.size = {0, 0};
    o->picture = std::make_unique<Picture>();
    // Flat: a panel's rim and shadow would frame the window's edges.
    o->picture->image = "fill";
    o->picture->color = dim;
    o->picture->corner = 0;
    o->picture->raycast = true;  // the game underneath takes no taps
    // The root takes ownership and `o` is empty from here on; the pointer AddChild returns is the
    // one to use.
    Object* raw = scene.Root()->AddChild(std::move(o));
    raw->SetActive(false);
    raw->tag = tag;
    return raw;
}

void ShowOverlay(Object* overlay) { overlay->SetActive(true); }

Object* AddBox(Object* parent, const std::string& name, Vec2 anchor, Vec2 size, const std::string& image, Color c) {
    Object* o = parent->AddChild(name);
    o->isUI = true;
    // Both anchors on one point: the size is then absolute and does not stretch with the parent.
    o->rect.anchorMin = o->rect.anchorMax = anchor;
    o->rect.size = size;
    o->picture = std::make_unique<Picture>();
    o->picture->image = image;
    o->picture->color = c;
    return o;
}

Object* AddText(Object* parent, const std::string& name, Vec2 anchor, Vec2 size, const std::string& text,
                float fontSize, Color c, bool bold) {
    Object* o = parent->AddChild(name);
    o->isUI = true;
    o->rect.anchorMin = o->rect.anchorMax = anchor;
    o->rect.size = size;
    o->label = std::make_unique<Label>();
    o->label->text = text;
    o->label->fontSize = fontSize;
    o->label->color = c;
    o->label->bold = bold;
    return o;
}

Object* AddButton(Object* parent, const std::string& name, Vec2 anchor, Vec2 size, const std::string& text,
                  const std::string& call) {
    Object* b = AddBox(parent, name, anchor, size, "button", Color{1, 1, 1, 1});
    b->button = std::make_unique<Button>();
    b->button->onClick.push_back(Binding{call, std::nullopt, "", ""});
    // AddText pins both anchors to the centre; the two lines below spread them over the button,
    // and with the zero size the text covers it exactly.
    Object* t = AddText(b, "Text", {0.5f, 0.5f}, {0, 0}, text, 26, Color{0.1f, 0.1f, 0.15f, 1}, true);
    t->rect.anchorMin = {0, 0};
    t->rect.anchorMax = {1, 1};
    return b;
}

void PlaceCompact(Object* o, Vec2 anchor, Vec2 size) {
    // A copy, so pivot and offset carry over as they are now; later changes to rect do not reach
    // compactRect.
    RectTransform r = o->rect;
    r.anchorMin = r.anchorMax = anchor;
    r.size = size;
    o->compactRect = r;
}

void FillCompact(Object* panel, float margin) {
    RectTransform r = panel->rect;
    r.anchorMin = {0, 0};
    r.anchorMax = {1, 1};
    r.pivot = {0.5f, 0.5f};
    r.pos = {0, 0};
    // With stretched anchors the size is added to the parent's: margin 20 gives -40, which is 20
    // off each side around the centred pivot.
    r.size = {-2 * margin, -2 * margin};
    panel->compactRect = r;
}

void PlaceAllCompact(Object* panel, float margin, std::initializer_list<CompactSpot> spots, Vec2 unit) {
    FillCompact(panel, margin);
    // Only the centre is divided: with unit 400 x 800, a spot at 100, 200 is anchored at 0.25,
    // 0.25, while w and h are used as given.
    for (const CompactSpot& s : spots)
        if (Object* o = panel->Find(s.name)) PlaceCompact(o, {s.x / unit.x, s.y / unit.y}, {s.w, s.h});
}

Object* FindOverlay(const std::string& name) {
    Engine* e = Engine::Current();
    Scene* s = e ? e->ActiveScene() : nullptr;
    if (!s) return nullptr;
    // Looks at direct children only, hidden ones included; the first of two equal names wins.
    Object* root = s->Root();
    for (size_t i = 0; i < root->ChildCount(); ++i)
        if (root->Child(i)->name == name) return root->Child(i);
    return nullptr;
}

}  // namespace platform
