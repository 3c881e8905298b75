/*
 * Turns a window's size into a canvas of UI units, places the scene's UI on it and answers what
 * lies where: the button or list under a point, which buttons can be reached, and the layout as
 * JSON. `CanvasFor` gives the scale and the root rectangle inside the safe area; callers pass that
 * root to `WalkUi`, which hit tests and descriptions share, so they agree on every box. The walk
 * goes in drawing order, so a later hit lies on top of an earlier one. The current display's
 * density and insets are shared state, set through `SetDisplay`.
 */
#include "platform/layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "platform/font.h"
#include "platform/host.h"

#include "platform/engine.h"

namespace platform {

namespace {
Display g_display;
}

const Display& CurrentDisplay() { return g_display; }

void SetDisplay(const Display& d) {
    g_display = d;
    // Written as `!(x > 0)` so that NaN fails as well as zero and negatives; the second test
    // catches infinity.
    if (!(g_display.density > 0) || !std::isfinite(g_display.density)) g_display.density = 1;
    for (float* v : {&g_display.safe.left, &g_display.safe.top, &g_display.safe.right, &g_display.safe.bottom})
        if (!(*v > 0) || !std::isfinite(*v)) *v = 0;
}

// Takes exactly four whole numbers with commas between them, and writes `out` only when all four
// are good.
bool ParseInsets(const std::string& text, Insets& out) {
    float v[4];
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        size_t end = text.find(',', at);
        // The first three parts need a comma after them and the fourth must have none, so both
        // "1,2,3" and "1,2,3,4,5" are refused.
        if ((i < 3) != (end != std::string::npos)) return false;
        std::string part = text.substr(at, i < 3 ? end - at : std::string::npos);
        // Digits only, so signs and spaces fail, and four at most, so `stoi` cannot overflow.
        if (part.empty() || part.size() > 4 || part.find_first_not_of("0123456789") != std::string::npos) return false;
        v[i] = float(std::stoi(part));
        if (v[i] > 4096) return false;
        // After the fourth part `end` is `npos` and this wraps to 0, but the loop is over by then.
        at = end + 1;
    }
    out = {v[0], v[1], v[2], v[3]};
    return true;
}

// A 2560x1440 backbuffer at density 2 is 1280x720 points. Against a reference of 1280x720 the
// point scale is 1, so unless that counts as compact, the scale is 2 pixels a unit and the root is
// 1280x720 units.
Canvas CanvasFor(int windowW, int windowH, float refW, float refH, const Display& d) {
    Canvas c;
    float w = float(std::max(windowW, 1)), h = float(std::max(windowH, 1));
    float density = d.density > 0 ? d.density : 1;
    // The safe area; insets that leave less than a tenth of the window are
    // taken as wrong and ignored.
    Insets in = d.safe;
    // One bad axis drops all four insets: left and right adding up to 950 in a window 1000 wide
    // also clear top and bottom.
    if (in.left + in.right > w * 0.9f || in.top + in.bottom > h * 0.9f) in = {};
    float sw = w - in.left - in.right, sh = h - in.top - in.bottom;
    // In points, so a phone's backbuffer ratio does not make it a desktop.
    float pw = sw / density, ph = sh / density;
    // The smaller ratio makes the whole reference size fit; the other axis gets the spare room as
    // extra units.
    float pointScale = std::min(pw / refW, ph / refH);
    c.compact = pointScale < kCompactBelow;
    if (c.compact) pointScale = std::min(pw / kCompactWidth, ph / kCompactHeight);
    c.scale = pointScale * density;
    // Catches a scale spoiled by a reference size of zero, since the scale is divided by below.
    if (!(c.scale > 0) || !std::isfinite(c.scale)) c.scale = 1;
    // Both are in UI units from the window's top left corner: the root starts after the insets,
    // the window at 0.
    c.root = {in.left / c.scale, in.top / c.scale, sw / c.scale, sh / c.scale};
    c.window = {0, 0, w / c.scale, h / c.scale};
    return c;
}

Canvas CanvasFor(int windowW, int windowH, float refW, float refH) {
    return CanvasFor(windowW, windowH, refW, refH, g_display);
}

// Widens the vertical angle in a window narrower than the reference, so the same width of the
// scene stays in view. With 60 degrees, a reference of 16:9 and a window of 4:3, tan 30 times 4/3
// is 0.77, which gives about 75 degrees. Wider windows and aspects of zero keep the angle as it
// is.
float FramedFov(float fovY, float aspect, float refAspect) {
    if (!(aspect > 0) || !(refAspect > 0) || aspect >= refAspect) return fovY;
    constexpr float kDeg = 3.14159265f / 180;
    float t = std::tan(fovY * kDeg / 2) * refAspect / aspect;
    return std::min(150.0f, 2 * std::atan(t) / kDeg);
}

// A canvas that is not compact covers the reference size both ways, so a side short of it marks a
// compact one. Half a unit allows for rounding.
bool IsCompactRoot(const Rect& root, float refW, float refH) {
    return root.w < refW - 0.5f || root.h < refH - 0.5f;
}

// The anchors span a part of the parent, `size` is added to that span, and the pivot is the point
// that `pos` moves. In a parent 1000 wide, anchors 0.5 and 0.5 with size 200 and pivot 0.5 give x
// 400 and width 200; anchors 0 and 1 with size -40 give x 20 and width 960. An object that is not
// UI passes on its parent's rectangle, so UI below it still has one.
Rect LayoutRect(const Object& o, const Rect& pr, bool compact) {
    if (!o.isUI) return pr;
    const RectTransform& r = compact && o.compactRect ? *o.compactRect : o.rect;
    float ax0 = pr.x + pr.w * r.anchorMin.x, ax1 = pr.x + pr.w * r.anchorMax.x;
    float ay0 = pr.y + pr.h * r.anchorMin.y, ay1 = pr.y + pr.h * r.anchorMax.y;
    float w = (ax1 - ax0) + r.size.x, h = (ay1 - ay0) + r.size.y;
    float px = ax0 + (ax1 - ax0) * r.pivot.x + r.pos.x;
    float py = ay0 + (ay1 - ay0) * r.pivot.y + r.pos.y;
    return {px - w * r.pivot.x, py - h * r.pivot.y, w, h};
}

// Only the first child is measured as the content. `contentOut` is left untouched when there is no
// list or no child.
float ScrollOffset(const Object& list, const Rect& view, Rect* contentOut, bool compact) {
    if (!list.scroll || list.ChildCount() == 0) return 0;
    Rect content = LayoutRect(*list.Child(0), view, compact);
    if (contentOut) *contentOut = content;
    float pos = std::clamp(list.scroll->position, 0.0f, 1.0f);
    // A vertical position of 1 is the top: with content 500 high in a view of 200, position 1
    // gives 0 and 0.25 gives 225. A horizontal position of 0 is the left end.
    if (list.scroll->vertical) return std::max(0.0f, content.h - view.h) * (1 - pos);
    return std::max(0.0f, content.w - view.w) * pos;
}

bool IsOverlay(const Object& o) { return o.overlay; }

// Rectangles that do not meet give a width or height of 0, never a negative one, which is what
// callers test for.
Rect Intersect(const Rect& a, const Rect& b) {
    float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

Rect VisiblePart(const UiBox& b) { return b.clipped ? Intersect(b.rect, b.clip) : b.rect; }

namespace {

bool FillsParent(const Object& o, bool compact) {
    if (!o.isUI) return true;
    const RectTransform& r = compact && o.compactRect ? *o.compactRect : o.rect;
    return r.anchorMin.x == 0 && r.anchorMin.y == 0 && r.anchorMax.x == 1 && r.anchorMax.y == 1 && r.size.x == 0 &&
           r.size.y == 0 && r.pos.x == 0 && r.pos.y == 0;
}

// Walks depth first, a parent before its children. A visitor that returns false skips what is
// below that object, but its siblings are still visited.
struct Walker {
    const std::function<bool(Object&, const UiBox&)>& visit;
    Object* overlay = nullptr;
    UiBox overlayParent;

    void Children(Object& o, const UiBox& box) {
        UiBox inner = box;
        float dx = 0, dy = 0;
        if (o.scroll) {
            float off = ScrollOffset(o, box.rect, nullptr, box.compact);
            (o.scroll->vertical ? dy : dx) = -off;
            // The visible part already includes any outer clip, so a list within a list is cut by
            // both.
            inner.clip = VisiblePart(box);
            inner.clipped = true;
        }
        for (size_t i = 0; i < o.ChildCount(); ++i) {
            Object* c = o.Child(i);
            if (!c->ActiveSelf()) continue;
            if (IsOverlay(*c) && !overlay) {
                // The first active overlay met is set aside with its parent's box, since it can be
                // laid out only after everything else has been walked.
                overlay = c, overlayParent = inner;
                continue;
            }
            UiBox cb = inner;
            cb.rect = LayoutRect(*c, inner.rect, inner.compact);
            cb.rect.x += dx, cb.rect.y += dy;
            // An object that exactly fills its parent takes over the parent's `fill`, so a chain
            // of them from the root can reach the whole window beyond the safe area. Entries of a
            // list fill only their own rectangle.
            cb.fill = !o.scroll && FillsParent(*c, inner.compact) ? inner.fill : cb.rect;
            One(*c, cb);
        }
    }
    void One(Object& o, const UiBox& box) {
        if (visit(o, box)) Children(o, box);
    }
};

// Everything that catches a tap, in drawing order, with where it is.
void Catchers(Scene& scene, const Rect& root, const std::function<void(Object&, const UiBox&)>& fn) {
    WalkUi(scene, root, [&](Object& o, const UiBox& b) {
        // Returning false leaves out the overlay and all it holds, so neither ever takes a tap.
        if (IsOverlay(o)) return false;
        if (o.isUI) fn(o, b);
        return true;
    });
}

bool Inside(const UiBox& b, Vec2 p) { return b.rect.Contains(p) && (!b.clipped || b.clip.Contains(p)); }

}  // namespace

// Visits the active objects below the root, not the root itself, and the set-aside overlay last.
// Without `window`, objects that fill the root get the root itself as their `fill`.
void WalkUi(Scene& scene, const Rect& root, const std::function<bool(Object&, const UiBox&)>& visit,
            const Rect* window) {
    Walker w{visit, nullptr, {}};
    UiBox top{root, root, false, IsCompactRoot(root, scene.refWidth, scene.refHeight), window ? *window : root};
    w.Children(*scene.Root(), top);
    if (w.overlay) {
        UiBox b = w.overlayParent;
        b.rect = LayoutRect(*w.overlay, b.rect, b.compact);
        b.fill = FillsParent(*w.overlay, b.compact) ? b.fill : b.rect;
        w.One(*w.overlay, b);
    }
}

Object* ButtonAt(Scene& scene, const Rect& root, Vec2 p) {
    Object* top = nullptr;
    Catchers(scene, root, [&](Object& o, const UiBox& b) {
        bool catches = o.button || (o.picture && o.picture->raycast);
        // Overwritten at each hit, so the one drawn last remains.
        if (catches && Inside(b, p)) top = &o;
    });
    // The topmost catcher decides: a picture inside a button passes the tap up to it, while one
    // with no button above it blocks whatever lies beneath. A disabled button ends the search with
    // null rather than passing the tap to a button further up.
    for (Object* o = top; o; o = o->Parent()) {
        if (o->button) return o->button->interactable ? o : nullptr;
        if (!o->isUI) break;
    }
    return nullptr;
}

// Children are visited after their parents, so of nested lists the inner one wins.
Object* ScrollListAt(Scene& scene, const Rect& root, Vec2 p) {
    Object* top = nullptr;
    Catchers(scene, root, [&](Object& o, const UiBox& b) {
        if (o.scroll && Inside(b, p)) top = &o;
    });
    return top;
}

// `dy` is in UI units, and a positive one moves towards the end of the list. With content 500 high
// in a view of 200 the range is 300, so 30 changes a vertical position from 0.5 to 0.4.
void ScrollBy(Scene& scene, Object& list, const Rect& root, float dy) {
    if (!list.scroll) return;
    // Find where the list is laid out now.
    bool found = false;
    Rect view;
    WalkUi(scene, root, [&](Object& o, const UiBox& b) {
        if (&o == &list) view = b.rect, found = true;
        return !found;
    });
    if (!found) return;
    Rect content;
    ScrollOffset(list, view, &content, IsCompactRoot(root, scene.refWidth, scene.refHeight));
    float range = list.scroll->vertical ? content.h - view.h : content.w - view.w;
    if (range <= 0) return;
    float delta = dy / range;
    list.scroll->position = std::clamp(list.scroll->position + (list.scroll->vertical ? -delta : delta), 0.0f, 1.0f);
    // Told after the clamp, so the listener gets the position really in use. A list whose content
    // fits has already returned and reports nothing.
    if (Engine* e = Engine::Current(); e && e->onScrolled) e->onScrolled(list.Path(), list.scroll->position);
}

namespace {

// What catches a tap, in drawing order, with the part of it that shows.
struct Catcher {
    Object* o;
    Rect seen;
};

// Unclipped catchers outside the root stay in the result with an empty `seen`, while those
// scrolled out of a list are missing from it. `WhyNotTappable` tells the two cases apart by this.
std::vector<Catcher> CatchersOf(Scene& scene, const Rect& root) {
    std::vector<Catcher> out;
    WalkUi(scene, root, [&](Object& o, const UiBox& b) {
        if (IsOverlay(o)) return false;
        if (!o.isUI) return true;
        Rect seen = Intersect(VisiblePart(b), root);
        // Entries scrolled out of a list's view are out of reach, and so is
        // all they hold.
        if (b.clipped && (seen.w <= 0 || seen.h <= 0)) return false;
        if (o.button || (o.picture && o.picture->raycast)) out.push_back({&o, seen});
        return true;
    });
    return out;
}

// An object counts as holding itself.
bool Holds(Object* outer, Object* o) {
    for (; o; o = o->Parent())
        if (o == outer) return true;
    return false;
}

// Whether the catcher at `i` is on top at the centre of what shows of it.
bool OnTop(const std::vector<Catcher>& cs, size_t i) {
    const Rect& r = cs[i].seen;
    Vec2 centre{r.x + r.w / 2, r.y + r.h / 2};
    // Goes from the last drawn down to `i` itself; the first one over the centre is on top. The
    // button's own label or picture there still counts as the button. Only the centre matters, so
    // a button covered just at its edge passes.
    for (size_t j = cs.size(); j-- > i;)
        if (cs[j].seen.Contains(centre)) return Holds(cs[i].o, cs[j].o);
    return false;
}

}  // namespace

std::vector<Reachable> ReachableButtons(Scene& scene, const Rect& root) {
    std::vector<Reachable> out;
    auto cs = CatchersOf(scene, root);
    for (size_t i = 0; i < cs.size(); ++i) {
        Object* o = cs[i].o;
        if (!o->button || !o->button->interactable || cs[i].seen.w <= 0 || cs[i].seen.h <= 0) continue;
        if (OnTop(cs, i)) out.push_back({o, cs[i].seen});
    }
    return out;
}

// Returns "" when a tap would work. The checks run from the button's own state to its
// surroundings, so the first reason found is the one given.
std::string WhyNotTappable(Scene& scene, const Rect& root, Object& button) {
    if (!button.button) return "not a button";
    if (!button.ActiveInHierarchy()) return "the button is hidden";
    if (!button.button->interactable) return "the button is disabled";
    auto cs = CatchersOf(scene, root);
    for (size_t i = 0; i < cs.size(); ++i) {
        if (cs[i].o != &button) continue;
        if (cs[i].seen.w <= 0 || cs[i].seen.h <= 0) return "the button is off the screen";
        return OnTop(cs, i) ? "" : "the button is covered by what is on top of it";
    }
    return "the button is scrolled out of its list's view";
}

ScreenView Describe(Scene& scene) {
    ScreenView v;
    scene.ForEach([&](Object* o) {
        if (!o->ActiveInHierarchy()) return;
        if (!o->tag.empty()) v.screens.push_back(o->tag);
        if (o->label && !o->label->text.empty()) v.labels.push_back(Json{{"path", o->Path()}, {"text", o->label->text}});
        // The first enabled camera met wins, noted by its place among its siblings.
        if (o->camera && o->camera->enabled && v.camera < 0) v.camera = int(o->SiblingIndex());
    });
    return v;
}

// Multiplying by the scale turns UI units into window pixels, insets included. A button scrolled
// out of view is still listed, with a width or height of 0.
Json DescribeButtons(Scene& scene, int windowW, int windowH) {
    Json buttons = Json::array();
    Canvas canvas = CanvasFor(windowW, windowH, scene.refWidth, scene.refHeight);
    WalkUi(scene, canvas.root, [&](Object& o, const UiBox& b) {
        if (IsOverlay(o)) return false;
        if (o.button) {
            Rect r = VisiblePart(b);  // the part of a scrolled entry that shows
            buttons.push_back({{"path", o.Path()},
                               {"call", o.button->onClick.empty() ? "" : o.button->onClick[0].call},
                               {"interactable", o.button->interactable},
                               {"x", r.x * canvas.scale}, {"y", r.y * canvas.scale},
                               {"w", r.w * canvas.scale}, {"h", r.h * canvas.scale}});
        }
        return true;
    });
    return buttons;
}

// Tries to load once only: a failure is remembered, so the message is printed a single time and
// later calls return null. The static pointer keeps ownership, so callers must not delete the
// result.
const Font* LayoutFont() {
    static std::unique_ptr<Font> font;
    static bool tried = false;
    if (!tried) {
        tried = true;
        auto f = std::make_unique<Font>();
        std::string dir = FindFontDir(AssetsDir()), err;
        if (f->Load(GlyphAtlasFile(dir), err, false)) font = std::move(f);
        else std::fprintf(stderr, "chibicup: %s; text sizes are left out of the layout\n", err.c_str());
    }
    return font.get();
}

namespace {

Json RectJson(const Rect& r, float k) {
    // Rounds to hundredths of a pixel: 33.3333 becomes 33.33.
    auto px = [&](float v) { return std::round(v * k * 100) / 100; };
    return Json::array({px(r.x), px(r.y), px(r.w), px(r.h)});
}

}  // namespace

Json DescribeLayout(Scene& scene, int windowW, int windowH) {
    Json out = Json::array();
    Canvas canvas = CanvasFor(windowW, windowH, scene.refWidth, scene.refHeight);
    const Font* font = LayoutFont();
    // Gathered before the walk, because whether a button is reachable depends on catchers drawn
    // after it.
    std::vector<Object*> reachable;
    for (auto& r : ReachableButtons(scene, canvas.root)) reachable.push_back(r.button);
    // The pictures the objects being walked sit on, innermost last.
    std::vector<std::pair<Object*, Rect>> plates;
    WalkUi(scene, canvas.root, [&](Object& o, const UiBox& b) {
        if (IsOverlay(o)) return false;
        if (!o.isUI) return true;
        // Drops plates until the innermost one left is an ancestor of this object. This works
        // because the walk is depth first: once it leaves a plate's subtree it does not come back.
        while (!plates.empty()) {
            bool above = false;
            for (Object* p = o.Parent(); p && !above; p = p->Parent()) above = p == plates.back().first;
            if (above) break;
            plates.pop_back();
        }
        Rect seen = VisiblePart(b);
        if (b.clipped && (seen.w <= 0 || seen.h <= 0)) return false;  // scrolled out of view
        bool opaque = o.picture && o.picture->color.a > 0.6f && o.picture->image != "star" && o.picture->image != "rays" &&
                      o.picture->image != "burst" && o.picture->image != "shine";
        // Pushed before the label is handled, so an object's own picture serves as the plate of
        // its own text.
        if (opaque) plates.push_back({&o, b.rect});
        if (o.button) {
            Json e{{"path", o.Path()}, {"kind", "button"}, {"rect", RectJson(seen, canvas.scale)},
                   {"reachable", std::find(reachable.begin(), reachable.end(), &o) != reachable.end()}};
            out.push_back(std::move(e));
        }
        if (o.label && !o.label->text.empty()) {
            Json e{{"path", o.Path()}, {"kind", "label"}, {"rect", RectJson(seen, canvas.scale)}};
            if (font) {
                // Fitted to the full rectangle, not the visible part, so scrolling does not change
                // the text's size; only the reported rectangle is cut by the clip.
                LabelText t = FitLabel(*font, *o.label, b.rect, canvas.scale);
                Rect text{t.x, t.y, t.w, t.h};
                if (b.clipped) text = Intersect(text, b.clip);
                e["textHeight"] = std::round(t.size * canvas.scale * 100) / 100;
                e["textRect"] = RectJson(text, canvas.scale);
            }
            if (!plates.empty()) {
                Rect plate = plates.back().second;
                if (b.clipped) plate = Intersect(plate, b.clip);
                e["plate"] = RectJson(plate, canvas.scale);
            }
            out.push_back(std::move(e));
        }
        return true;
    });
    return out;
}

}  // namespace platform
