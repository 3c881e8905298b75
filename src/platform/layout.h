// UI layout: the one place that knows where UI elements are. The
// reference-resolution canvas scaled to the window, rectangles of visible
// elements (scrolling lists offset and clipped), what a tap at a point
// reaches, which buttons a player could tap at all, and the description of a
// screen that `dump` and the browser's test hook print. The renderer, the
// window's and the page's input, the monkey and scripted `press` all stand
// on it, so what a script may tap is what a player may tap.
#pragma once
#include <functional>
#include <vector>

#include "platform/events.h"
#include "platform/scene.h"

namespace platform {

class Font;

// What the window sits on: how many window pixels make one point (the
// page's backbuffer ratio; 1 on the desktop), and the edges a notch or a
// rounded corner covers, in window pixels, where nothing is put that a
// player must read or tap.
struct Insets {
    float left = 0, top = 0, right = 0, bottom = 0;
};
struct Display {
    float density = 1;
    Insets safe;
};
// The display every canvas is laid out for (set by the backend, or by
// `--safe-area` in scripted runs).
const Display& CurrentDisplay();
void SetDisplay(const Display& d);
// Reads "L,T,R,B" (window pixels, each 0..4096); false when malformed.
bool ParseInsets(const std::string& text, Insets& out);

// The canvas: one reference pixel is `scale` window pixels. Within the safe
// area it keeps the reference size along the shorter side and grows along
// the other, so 16:9 is as designed and 4:3 or a tall window gain room.
// A window under kCompactBelow of the reference (in points: a phone, a
// small tablet) gets the compact canvas instead: at least kCompactWidth x
// kCompactHeight reference pixels, so every button and text is drawn larger
// (a finger's 44 points), and objects with a compact rectangle use it.
constexpr float kCompactBelow = 0.82f;
constexpr float kCompactWidth = 940, kCompactHeight = 460;
struct Canvas {
    float scale = 1;
    Rect root;    // the safe area, in reference pixels
    Rect window;  // the whole window, in reference pixels
    bool compact = false;
};
Canvas CanvasFor(int windowW, int windowH, float refW, float refH, const Display& display);
Canvas CanvasFor(int windowW, int windowH, float refW, float refH);  // on CurrentDisplay()
// The 3D view's vertical field of view in a window of `aspect` (width over
// height): scenes are framed for the reference shape, so a window narrower
// than it widens the view to keep the same width of the world in sight (a
// tall window still shows both fighters); a wider one keeps the height.
float FramedFov(float fovY, float aspect, float refAspect);

// Whether a canvas root is the compact one (narrower or shorter than the
// reference size).
bool IsCompactRoot(const Rect& root, float refW, float refH);

// The laid-out rectangle of a UI element, in reference pixels, and the clip
// of the scrolling lists around it.
struct UiBox {
    Rect rect;
    Rect clip;
    bool clipped = false;
    bool compact = false;  // laid out on the compact canvas
    // Where the object's picture is drawn: its rectangle, except that what
    // stretches over the whole safe area (a screen's dimmer, the fade) also
    // covers the window's insets.
    Rect fill;
};

// Lays out `o` under the parent box `parent` (the canvas root at the top),
// with its compact rectangle where it has one and `compact` is set.
Rect LayoutRect(const Object& o, const Rect& parent, bool compact = false);
// How far a scrolling list's content is moved up, in reference pixels.
float ScrollOffset(const Object& list, const Rect& viewport, Rect* content = nullptr, bool compact = false);
// The fade overlay (Object::overlay, set by the presentation's factory):
// drawn last, never tapped.
bool IsOverlay(const Object& o);
// The overlap of two rectangles (empty, not negative, when they miss).
Rect Intersect(const Rect& a, const Rect& b);
// The part of a laid-out element that shows: its rectangle within its clip.
Rect VisiblePart(const UiBox& b);

// Visits visible UI objects in drawing order (tree order; the fade overlay
// last). The visitor returns false to skip an object's children. `window`
// is the whole window around the root (the safe area), for `UiBox::fill`.
void WalkUi(Scene& scene, const Rect& root, const std::function<bool(Object&, const UiBox&)>& visit,
            const Rect* window = nullptr);

// The button a tap at `p` (reference pixels) reaches: the topmost element
// that catches taps there, if it is (or sits in) an interactable button.
Object* ButtonAt(Scene& scene, const Rect& root, Vec2 p);
// The topmost scrolling list under `p`, or nullptr.
Object* ScrollListAt(Scene& scene, const Rect& root, Vec2 p);
// Scrolls a list by `dy` reference pixels (positive: content moves up,
// showing what is further down); clamped to its ends.
void ScrollBy(Scene& scene, Object& list, const Rect& root, float dy);

// A button a player could tap now, with the part of it that shows.
struct Reachable {
    Object* button;
    Rect rect;  // reference pixels
};
// Every button a player could tap, in drawing order: shown, enabled, with a
// part on the screen and inside its list's view, and on top at the centre of
// that part (a popup's panel or a full-screen picture covers what is under it).
std::vector<Reachable> ReachableButtons(Scene& scene, const Rect& root);
// Why a player could not tap `button` now ("" when they could): hidden,
// disabled, scrolled out of its list, off the screen, or covered.
std::string WhyNotTappable(Scene& scene, const Rect& root, Object& button);

// What the player sees: visible screens (tagged objects) and labels with
// text, in tree order, and the first enabled camera's sibling index.
struct ScreenView {
    Json screens = Json::array();
    Json labels = Json::array();  // {path, text}
    int camera = -1;
};
ScreenView Describe(Scene& scene);
// The reachable buttons as {path, call, interactable, x, y, w, h} in window
// pixels of a `windowW` x `windowH` window (the browser tests tap these).
Json DescribeButtons(Scene& scene, int windowW, int windowH);

// Where everything the player sees is, for testers (dump's `layout`): each
// visible button and label with text, in drawing order, as
//   {path, kind: "button"|"label", rect: [x, y, w, h], ...}
// in window pixels (the part that shows, within its list's view). Buttons
// add `reachable` (a player could tap it now); labels add `textHeight` (the
// font's pixel size as drawn), `textRect` (the block of lines, clipped like
// `rect`), and `plate` (the rectangle of the picture the text sits on: the
// label's own or its nearest ancestor's; absent over the 3D view).
Json DescribeLayout(Scene& scene, int windowW, int windowH);

// The UI font's metrics as the layout uses them (loaded once from the
// assets); nullptr when no font file can be read.
const Font* LayoutFont();

}  // namespace platform
