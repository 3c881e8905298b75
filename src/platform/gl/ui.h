// The UI as the window sees it: the reference-resolution canvas scaled to
// the window, rectangles of visible elements (with scrolling lists offset and
// clipped), and what a tap at a point reaches. No GL here: the renderer and
// the input code both stand on it, and tests use it directly.
#pragma once
#include <functional>

#include "platform/scene.h"

namespace platform::gl {

// The canvas: one reference pixel is `scale` window pixels; the canvas
// keeps the reference size along the shorter side and grows along the other.
struct Canvas {
    float scale = 1;
    Rect root;  // in reference pixels
};
Canvas CanvasFor(int windowW, int windowH, float refW, float refH);

// The laid-out rectangle of a UI element, in reference pixels, and the clip
// of the scrolling lists around it.
struct UiBox {
    Rect rect;
    Rect clip;
    bool clipped = false;
};

// Lays out `o` under the parent box `parent` (the canvas root at the top).
Rect LayoutRect(const Object& o, const Rect& parent);
// How far a scrolling list's content is moved up, in reference pixels.
float ScrollOffset(const Object& list, const Rect& viewport, Rect* content = nullptr);
bool IsOverlay(const Object& o);  // Object::overlay, the fade: drawn last, never tapped

// Visits visible UI objects in drawing order (tree order; the fade overlay
// last). The visitor returns false to skip an object's children.
void WalkUi(Scene& scene, const Rect& root, const std::function<bool(Object&, const UiBox&)>& visit);

// The button a tap at `p` (reference pixels) reaches: the topmost element
// that catches taps there, if it is (or sits in) an interactable button.
Object* ButtonAt(Scene& scene, const Rect& root, Vec2 p);
// The topmost scrolling list under `p`, or nullptr.
Object* ScrollListAt(Scene& scene, const Rect& root, Vec2 p);
// Scrolls a list by `dy` reference pixels (positive: content moves up,
// showing what is further down); clamped to its ends.
void ScrollBy(Scene& scene, Object& list, const Rect& root, float dy);

}  // namespace platform::gl
