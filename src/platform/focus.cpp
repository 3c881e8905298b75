#include "platform/focus.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/layout.h"

namespace platform {

namespace {

struct NamedKey {
    const char* name;
    NavKey key;
};
constexpr NamedKey kKeys[] = {
    {"Enter", NavKey::Enter}, {"Return", NavKey::Enter}, {"Space", NavKey::Space},   {"Esc", NavKey::Escape},
    {"Escape", NavKey::Escape}, {"Tab", NavKey::Tab},    {"Shift+Tab", NavKey::BackTab}, {"Left", NavKey::Left},
    {"Right", NavKey::Right}, {"Up", NavKey::Up},        {"Down", NavKey::Down},
};

Vec2 Centre(const Rect& r) { return {r.x + r.w / 2, r.y + r.h / 2}; }

int IndexOf(const std::vector<Reachable>& rs, const Object* o) {
    for (size_t i = 0; i < rs.size(); ++i)
        if (rs[i].button == o) return int(i);
    return -1;
}

// The button a screen offers first: its main one (the topmost, should
// several show), else its first that does not go back. None when only back
// buttons show (a battle step playing under its Pause button): Enter then
// hurries the wait instead of leaving it.
int DefaultIndex(const std::vector<Reachable>& rs) {
    for (size_t i = rs.size(); i-- > 0;)
        if (rs[i].button->button->mainKey) return int(i);
    for (size_t i = 0; i < rs.size(); ++i)
        if (!rs[i].button->button->backKey) return int(i);
    return -1;
}

// The nearest button in direction (dx, dy) from `from`: ahead of it, scored
// by the distance ahead plus twice the distance aside, so a button in the
// same row or column wins over a closer one diagonally.
int Nearest(const std::vector<Reachable>& rs, int from, float dx, float dy) {
    Rect a = rs[size_t(from)].rect;
    Vec2 c = Centre(a);
    int best = -1;
    float bestScore = 0;
    for (size_t i = 0; i < rs.size(); ++i) {
        if (int(i) == from) continue;
        const Rect& b = rs[i].rect;
        Vec2 p = Centre(b);
        float ahead = (p.x - c.x) * dx + (p.y - c.y) * dy;
        if (ahead <= 1) continue;
        // Rows and columns overlap: a button level with this one is fully
        // aside by 0 however wide the two are.
        float lo = dx != 0 ? std::max(a.y, b.y) : std::max(a.x, b.x);
        float hi = dx != 0 ? std::min(a.y + a.h, b.y + b.h) : std::min(a.x + a.w, b.x + b.w);
        float aside = hi > lo ? 0 : std::fabs((p.x - c.x) * dy + (p.y - c.y) * dx);
        float score = ahead + 2 * aside;
        if (best < 0 || score < bestScore) best = int(i), bestScore = score;
    }
    return best;
}

// Scrolls the list holding `button` so that all of it shows.
void ScrollIntoView(Scene& scene, const Rect& root, Object& button) {
    Object* list = button.Parent();
    while (list && !list->scroll) list = list->Parent();
    if (!list) return;
    Rect view{}, box{};
    bool haveView = false, haveBox = false;
    WalkUi(scene, root, [&](Object& o, const UiBox& b) {
        if (&o == list) view = b.rect, haveView = true;
        if (&o == &button) box = b.rect, haveBox = true;
        return !haveBox;
    });
    if (!haveView || !haveBox) return;
    bool vertical = list->scroll->vertical;
    float lo = vertical ? box.y - view.y : box.x - view.x;
    float hi = vertical ? box.y + box.h - (view.y + view.h) : box.x + box.w - (view.x + view.w);
    float d = hi > 0 ? std::min(hi, lo) : (lo < 0 ? lo : 0);
    if (d != 0) ScrollBy(scene, *list, root, d);
}

Object* ListOf(Object& button) {
    Object* list = button.Parent();
    while (list && !list->scroll) list = list->Parent();
    return list;
}

// The button `step` places after `button` among its scrolling list's shown,
// enabled buttons (tree order: the order of the entries), or nullptr.
Object* ListNeighbour(Object& list, Object& button, int step) {
    std::vector<Object*> entries;
    list.FindInDescendants([&](Object* o) {
        if (o->button && o->button->interactable && o->ActiveInHierarchy()) entries.push_back(o);
        return false;
    });
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i] == &button) {
            long j = long(i) + step;
            return j >= 0 && j < long(entries.size()) ? entries[size_t(j)] : nullptr;
        }
    return nullptr;
}

}  // namespace

bool ParseNavKey(const std::string& name, NavKey& key) {
    for (const NamedKey& k : kKeys)
        if (name == k.name) {
            key = k.key;
            return true;
        }
    return false;
}

const char* NavKeyNames() { return "Enter, Space, Esc, Tab, Shift+Tab, Left, Right, Up or Down"; }

Object* KeyFocus::Current(Scene& scene, const Rect& root) const {
    auto rs = ReachableButtons(scene, root);
    if (rs.empty()) return nullptr;
    for (size_t i = &scene == scene_ ? chosen_.size() : 0; i-- > 0;) {
        Object* o = scene.Find(chosen_[i]);
        if (o && IndexOf(rs, o) >= 0) return o;
    }
    int d = DefaultIndex(rs);
    return d < 0 ? nullptr : rs[size_t(d)].button;
}

void KeyFocus::Settle(Scene& scene) {
    if (&scene != scene_) chosen_.clear(), scene_ = &scene;
    if (chosen_.empty()) return;
    std::erase_if(chosen_, [&](const std::string& path) {
        Object* o = scene.Find(path);
        return !o || !o->ActiveInHierarchy();
    });
}

void KeyFocus::Choose(Scene& scene, const std::vector<Reachable>& reachable, Object* button) {
    // Earlier choices still shown but covered stay (a popup is over them);
    // those on this layer or gone make way for the new one.
    std::vector<std::string> kept;
    for (const std::string& path : chosen_) {
        Object* o = scene.Find(path);
        if (o && o != button && o->ActiveInHierarchy() && IndexOf(reachable, o) < 0) kept.push_back(path);
    }
    chosen_ = std::move(kept);
    chosen_.push_back(button->Path());
    if (chosen_.size() > 16) chosen_.erase(chosen_.begin());
}

KeyFocus::Action KeyFocus::Key(Scene& scene, const Rect& root, NavKey key) {
    Settle(scene);
    Action act;
    auto rs = ReachableButtons(scene, root);
    if (key == NavKey::Enter || key == NavKey::Space) {
        Object* f = Current(scene, root);
        act.kind = f ? Action::Press : Action::TapOnNothing;
        act.button = f;
        return act;
    }
    if (key == NavKey::Escape) {
        for (size_t i = rs.size(); i-- > 0;)
            if (rs[i].button->button->backKey) return {Action::Press, rs[i].button};
        return act;
    }
    if (rs.empty()) return act;
    int at = IndexOf(rs, Current(scene, root));
    int to = at;
    int n = int(rs.size());
    if (at < 0) {
        // Nothing focused yet: the first key lands on the first button (the
        // last one, going backwards).
        to = key == NavKey::BackTab ? n - 1 : 0;
    } else switch (key) {
        case NavKey::Tab: to = (at + 1) % n; break;
        case NavKey::BackTab: to = (at + n - 1) % n; break;
        case NavKey::Left: to = Nearest(rs, at, -1, 0); break;
        case NavKey::Right: to = Nearest(rs, at, 1, 0); break;
        case NavKey::Up: to = Nearest(rs, at, 0, -1); break;
        case NavKey::Down: to = Nearest(rs, at, 0, 1); break;
        default: break;
    }
    Object* b = to >= 0 && to != at ? rs[size_t(to)].button : nullptr;
    // In a scrolling list the next entry comes next even when it is
    // scrolled out of view: the list scrolls to it, as a player's finger
    // would before tapping it.
    if (at >= 0) {
        Object* from = rs[size_t(at)].button;
        if (Object* list = ListOf(*from)) {
            bool v = list->scroll->vertical;
            int step = key == NavKey::Tab || key == (v ? NavKey::Down : NavKey::Right)      ? 1
                       : key == NavKey::BackTab || key == (v ? NavKey::Up : NavKey::Left) ? -1
                                                                                          : 0;
            Object* n = step ? ListNeighbour(*list, *from, step) : nullptr;
            if (n && IndexOf(rs, n) < 0) {
                ScrollIntoView(scene, root, *n);
                if (WhyNotTappable(scene, root, *n).empty()) {
                    rs = ReachableButtons(scene, root);
                    b = n;
                }
            } else if (n) {
                b = n;
            }
        }
    }
    if (!b) return act;
    Choose(scene, rs, b);
    ScrollIntoView(scene, root, *b);
    return {Action::Moved, b};
}

std::vector<NavKey> PadKeys::Update(const PadState& pad, double now) {
    std::vector<NavKey> out;
    if (pad.a && !a_) out.push_back(NavKey::Enter);
    if (pad.start && !start_) out.push_back(NavKey::Enter);
    if (pad.b && !b_) out.push_back(NavKey::Escape);
    a_ = pad.a, b_ = pad.b, start_ = pad.start;
    // The d-pad wins over the stick; of the stick's two axes the one pushed
    // further.
    int dir = -1;
    if (pad.left != pad.right) dir = pad.left ? 0 : 1;
    else if (pad.up != pad.down) dir = pad.up ? 2 : 3;
    else if (std::max(std::fabs(pad.stickX), std::fabs(pad.stickY)) >= kStickDeadZone)
        dir = std::fabs(pad.stickX) >= std::fabs(pad.stickY) ? (pad.stickX < 0 ? 0 : 1) : (pad.stickY < 0 ? 2 : 3);
    static constexpr NavKey kDir[] = {NavKey::Left, NavKey::Right, NavKey::Up, NavKey::Down};
    if (dir != dir_) {
        dir_ = dir;
        if (dir >= 0) out.push_back(kDir[dir]), nextRepeat_ = now + kRepeatDelay;
    } else if (dir >= 0 && now >= nextRepeat_) {
        out.push_back(kDir[dir]);
        nextRepeat_ = now + kRepeatEvery;
    }
    return out;
}

}  // namespace platform
