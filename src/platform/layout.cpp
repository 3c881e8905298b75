#include "platform/layout.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/font.h"
#include "platform/host.h"

#include "platform/engine.h"

namespace platform {

Canvas CanvasFor(int windowW, int windowH, float refW, float refH) {
    Canvas c;
    float w = float(std::max(windowW, 1)), h = float(std::max(windowH, 1));
    c.scale = std::min(w / refW, h / refH);
    if (!(c.scale > 0)) c.scale = 1;
    c.root = {0, 0, w / c.scale, h / c.scale};
    return c;
}

Rect LayoutRect(const Object& o, const Rect& pr) {
    if (!o.isUI) return pr;
    const RectTransform& r = o.rect;
    float ax0 = pr.x + pr.w * r.anchorMin.x, ax1 = pr.x + pr.w * r.anchorMax.x;
    float ay0 = pr.y + pr.h * r.anchorMin.y, ay1 = pr.y + pr.h * r.anchorMax.y;
    float w = (ax1 - ax0) + r.size.x, h = (ay1 - ay0) + r.size.y;
    float px = ax0 + (ax1 - ax0) * r.pivot.x + r.pos.x;
    float py = ay0 + (ay1 - ay0) * r.pivot.y + r.pos.y;
    return {px - w * r.pivot.x, py - h * r.pivot.y, w, h};
}

float ScrollOffset(const Object& list, const Rect& view, Rect* contentOut) {
    if (!list.scroll || list.ChildCount() == 0) return 0;
    Rect content = LayoutRect(*list.Child(0), view);
    if (contentOut) *contentOut = content;
    float pos = std::clamp(list.scroll->position, 0.0f, 1.0f);
    if (list.scroll->vertical) return std::max(0.0f, content.h - view.h) * (1 - pos);
    return std::max(0.0f, content.w - view.w) * pos;
}

bool IsOverlay(const Object& o) { return o.overlay; }

Rect Intersect(const Rect& a, const Rect& b) {
    float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

Rect VisiblePart(const UiBox& b) { return b.clipped ? Intersect(b.rect, b.clip) : b.rect; }

namespace {

struct Walker {
    const std::function<bool(Object&, const UiBox&)>& visit;
    Object* overlay = nullptr;
    UiBox overlayParent;

    void Children(Object& o, const UiBox& box) {
        UiBox inner = box;
        float dx = 0, dy = 0;
        if (o.scroll) {
            float off = ScrollOffset(o, box.rect);
            (o.scroll->vertical ? dy : dx) = -off;
            inner.clip = VisiblePart(box);
            inner.clipped = true;
        }
        for (size_t i = 0; i < o.ChildCount(); ++i) {
            Object* c = o.Child(i);
            if (!c->ActiveSelf()) continue;
            if (IsOverlay(*c) && !overlay) {
                overlay = c, overlayParent = inner;
                continue;
            }
            UiBox cb = inner;
            cb.rect = LayoutRect(*c, inner.rect);
            cb.rect.x += dx, cb.rect.y += dy;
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
        if (IsOverlay(o)) return false;
        if (o.isUI) fn(o, b);
        return true;
    });
}

bool Inside(const UiBox& b, Vec2 p) { return b.rect.Contains(p) && (!b.clipped || b.clip.Contains(p)); }

}  // namespace

void WalkUi(Scene& scene, const Rect& root, const std::function<bool(Object&, const UiBox&)>& visit) {
    Walker w{visit, nullptr, {}};
    UiBox top{root, root, false};
    w.Children(*scene.Root(), top);
    if (w.overlay) {
        UiBox b = w.overlayParent;
        b.rect = LayoutRect(*w.overlay, b.rect);
        w.One(*w.overlay, b);
    }
}

Object* ButtonAt(Scene& scene, const Rect& root, Vec2 p) {
    Object* top = nullptr;
    Catchers(scene, root, [&](Object& o, const UiBox& b) {
        bool catches = o.button || (o.picture && o.picture->raycast);
        if (catches && Inside(b, p)) top = &o;
    });
    for (Object* o = top; o; o = o->Parent()) {
        if (o->button) return o->button->interactable ? o : nullptr;
        if (!o->isUI) break;
    }
    return nullptr;
}

Object* ScrollListAt(Scene& scene, const Rect& root, Vec2 p) {
    Object* top = nullptr;
    Catchers(scene, root, [&](Object& o, const UiBox& b) {
        if (o.scroll && Inside(b, p)) top = &o;
    });
    return top;
}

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
    ScrollOffset(list, view, &content);
    float range = list.scroll->vertical ? content.h - view.h : content.w - view.w;
    if (range <= 0) return;
    float delta = dy / range;
    list.scroll->position = std::clamp(list.scroll->position + (list.scroll->vertical ? -delta : delta), 0.0f, 1.0f);
    if (Engine* e = Engine::Current(); e && e->onScrolled) e->onScrolled(list.Path(), list.scroll->position);
}

namespace {

// What catches a tap, in drawing order, with the part of it that shows.
struct Catcher {
    Object* o;
    Rect seen;
};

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

bool Holds(Object* outer, Object* o) {
    for (; o; o = o->Parent())
        if (o == outer) return true;
    return false;
}

// Whether the catcher at `i` is on top at the centre of what shows of it.
bool OnTop(const std::vector<Catcher>& cs, size_t i) {
    const Rect& r = cs[i].seen;
    Vec2 centre{r.x + r.w / 2, r.y + r.h / 2};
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
        if (o->camera && o->camera->enabled && v.camera < 0) v.camera = int(o->SiblingIndex());
    });
    return v;
}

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

const Font* LayoutFont() {
    static std::unique_ptr<Font> font;
    static bool tried = false;
    if (!tried) {
        tried = true;
        auto f = std::make_unique<Font>();
        std::string dir = FindFontDir(AssetsDir()), err;
        if (f->Load(dir + "/DejaVuSans.ttf", dir + "/DejaVuSans-Bold.ttf", err, false)) font = std::move(f);
    }
    return font.get();
}

namespace {

Json RectJson(const Rect& r, float k) {
    auto px = [&](float v) { return std::round(v * k * 100) / 100; };
    return Json::array({px(r.x), px(r.y), px(r.w), px(r.h)});
}

}  // namespace

Json DescribeLayout(Scene& scene, int windowW, int windowH) {
    Json out = Json::array();
    Canvas canvas = CanvasFor(windowW, windowH, scene.refWidth, scene.refHeight);
    const Font* font = LayoutFont();
    std::vector<Object*> reachable;
    for (auto& r : ReachableButtons(scene, canvas.root)) reachable.push_back(r.button);
    // The pictures the objects being walked sit on, innermost last.
    std::vector<std::pair<Object*, Rect>> plates;
    WalkUi(scene, canvas.root, [&](Object& o, const UiBox& b) {
        if (IsOverlay(o)) return false;
        if (!o.isUI) return true;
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
        if (opaque) plates.push_back({&o, b.rect});
        if (o.button) {
            Json e{{"path", o.Path()}, {"kind", "button"}, {"rect", RectJson(seen, canvas.scale)},
                   {"reachable", std::find(reachable.begin(), reachable.end(), &o) != reachable.end()}};
            out.push_back(std::move(e));
        }
        if (o.label && !o.label->text.empty()) {
            Json e{{"path", o.Path()}, {"kind", "label"}, {"rect", RectJson(seen, canvas.scale)}};
            if (font) {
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
