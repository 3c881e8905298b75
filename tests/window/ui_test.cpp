// What a tap reaches and how the canvas scales, on a small scene and on the
// real main scene's layout.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/layout.h"
#include "platform/scene_file.h"

using namespace platform;
using namespace platform;

namespace {

// Checks how a window size becomes a canvas and which button a point on that canvas reaches.
// CanvasFor yields a root rectangle and a scale. The root goes with a parsed scene to ButtonAt,
// ReachableButtons or WalkUi, which lay the objects out inside it. Points and rectangles are in
// canvas units with y growing downwards, and multiplying by the scale gives backbuffer pixels.
// Tests switch objects on and off and scroll lists, so each one parses a scene of its own.
const char* kScene = R"({
  "scene": "T", "reference": [1280, 720],
  "objects": [
    {"name": "Canvas", "rect": {"stretch": true}, "children": [
      {"name": "Play", "rect": {"anchor": [0.5, 0.5], "size": [200, 60]}, "picture": {"image": "button"},
       "button": {"call": "Play"}, "children": [{"name": "Text", "rect": {"stretch": true}, "label": {"text": "Play"}}]},
      {"name": "Off", "rect": {"anchor": [0.1, 0.1], "size": [100, 60]}, "picture": {"image": "button"},
       "button": {"onClick": [{"call": "Play"}], "interactable": false}},
      {"name": "List", "rect": {"anchor": [0.8, 0.5], "size": [200, 200]}, "scroll": {"vertical": true}, "children": [
        {"name": "Content", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0], "size": [0, 600]}, "children": [
          {"name": "Top", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0], "pos": [0, 10], "size": [0, 50]},
           "button": {"call": "Play"}},
          {"name": "Far", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0], "pos": [0, 500], "size": [0, 50]},
           "button": {"call": "Play"}}]}]},
      {"name": "Popup", "active": false, "rect": {"stretch": true}, "picture": {"color": "#00000080"}},
      {"name": "Fade", "script": "FadeControl", "rect": {"stretch": true}, "picture": {"color": "#000000ff"}}
    ]}
  ]})";

// Fade is active, opaque, stretched over the canvas and last among its children. Without the
// overlay mark it would take every tap, as Popup does once it is shown.
std::unique_ptr<Scene> Small() {
    auto s = ParseSceneText(kScene, "test", ".");
    s->Find("Canvas/Fade")->overlay = true;  // as the fade's script marks it when the game builds the scene
    return s;
}

}  // namespace

TEST(Canvas, ScalesFromTheReferenceGrowsAlongTheLongerSideAndIsCompactOnAPhone) {
    // A window of at least 0.82 of the reference (in points) keeps the
    // reference along its shorter side; a smaller one (a phone) gets the
    // compact canvas of at least 940x460; insets shrink the root, not the
    // window, and the density counts backbuffer pixels as points.
    struct Case {
        // Insets are listed left, top, right, bottom. With 40 at the top of 1280x720, 680 points
        // of height remain, so the scale is 680/720 = 0.944 and the root starts at 40/0.944 = 42.4
        // units. As 0.944 is above 0.82, the canvas is not compact.
        int w, h;
        Display d;
        float scale, rootX, rootY, rootW, rootH;
        bool compact;
    } cases[] = {
        {1280, 720, {}, 1, 0, 0, 1280, 720, false},
        {1920, 1080, {}, 1.5f, 0, 0, 1280, 720, false},
        {1280, 1024, {}, 1, 0, 0, 1280, 1024, false},
        {2560, 720, {}, 1, 0, 0, 2560, 720, false},
        {1280, 800, {}, 1, 0, 0, 1280, 800, false},
        {1088, 612, {}, 0.85f, 0, 0, 1280, 720, false},
        {1024, 768, {}, 1024.f / 940, 0, 0, 940, 768 * 940.f / 1024, true},  // a small tablet: a finger's layout
        {844, 390, {}, 390.f / 460, 0, 0, 844 * 460.f / 390, 460, true},
        {640, 360, {}, 640.f / 940, 0, 0, 940, 360 * 940.f / 640, true},
        {720, 1280, {}, 720.f / 940, 0, 0, 940, 1280 * 940.f / 720, true},
        {2532, 1170, {3, {}}, 3 * 390.f / 460, 0, 0, 844 * 460.f / 390, 460, true},
        {1280, 720, {1, {0, 40, 0, 0}}, 680.f / 720, 0, 40 * 720.f / 680, 1280 * 720.f / 680, 720, false},
        {844, 390, {1, {47, 0, 47, 21}}, 750.f / 940, 47 * 940.f / 750, 0, 940, 369 * 940.f / 750, true},
        {844, 390, {1, {400, 0, 400, 0}}, 390.f / 460, 0, 0, 844 * 460.f / 390, 460, true},  // insets that leave nothing: ignored
    };
    for (auto& c : cases) {
        // For 1024x768 the width ratio is 1024/1280 = 0.8, below 0.82, so the canvas is compact.
        // Its scale is the smaller of 1024/940 = 1.09 and 768/460 = 1.67, which leaves a root of
        // 940x705. 2532x1170 at density 3 is 844x390 points, so it gets the same root as that
        // phone at three times the scale.
        Canvas cv = CanvasFor(c.w, c.h, 1280, 720, c.d);
        std::string at = std::to_string(c.w) + "x" + std::to_string(c.h) + " at " + std::to_string(c.d.density);
        EXPECT_NEAR(cv.scale, c.scale, 1e-4) << at;
        EXPECT_NEAR(cv.root.x, c.rootX, 0.01) << at;
        EXPECT_NEAR(cv.root.y, c.rootY, 0.01) << at;
        EXPECT_NEAR(cv.root.w, c.rootW, 0.01) << at;
        EXPECT_NEAR(cv.root.h, c.rootH, 0.01) << at;
        // The window rectangle spans the full width even where insets narrow the root: with 47 on
        // both sides of 844 it is about 1058 units wide, the root 940.
        EXPECT_NEAR(cv.window.w, c.w / cv.scale, 0.01) << at;
        EXPECT_EQ(cv.compact, c.compact) << at;
        // The tap functions receive only a root, so its size alone must give the same compact
        // answer as CanvasFor.
        EXPECT_EQ(IsCompactRoot(cv.root, 1280, 720), c.compact) << at;
    }
    // A zero scale would break every conversion from pixels to canvas units, which divides by it.
    EXPECT_GT(CanvasFor(0, 0, 1280, 720).scale, 0);  // a minimised window
    Insets in;
    EXPECT_TRUE(ParseInsets("47,0,47,21", in));
    EXPECT_EQ(in.left, 47);
    EXPECT_EQ(in.bottom, 21);
    // Exactly four whole numbers are accepted. The list covers too few and too many fields, a
    // negative, a fraction, letters, a value that is too large and an empty field.
    for (const char* bad : {"", "1,2,3", "1,2,3,4,5", "-1,0,0,0", "1.5,0,0,0", "a,b,c,d", "5000,0,0,0", "1,,3,4"})
        EXPECT_FALSE(ParseInsets(bad, in)) << bad;
}

TEST(Canvas, ACompactRectangleRearrangesAPhoneScreenOnly) {
    auto s = ParseSceneText(R"({"scene": "T", "reference": [1280, 720], "objects": [
      {"name": "Canvas", "rect": {"stretch": true}, "children": [
        {"name": "Back", "rect": {"anchor": [0, 1], "pivot": [0, 1], "pos": [24, -24], "size": [180, 64],
                                  "compact": {"pos": [16, -16], "size": [160, 60]}},
         "picture": {"image": "button"}, "button": {"call": "Play"}}]}]})",
                            "test", ".");
    // The compact block gives only pos and size, so the anchor and pivot at the bottom left still
    // come from the main rectangle.
    Object* back = s->Find("Canvas/Back");
    Canvas desk = CanvasFor(1280, 720, 1280, 720, Display{});
    Canvas phone = CanvasFor(844, 390, 1280, 720, Display{});
    EXPECT_EQ(ButtonAt(*s, desk.root, {30, 690}), back);   // 24..204 x 632..696
    EXPECT_EQ(ButtonAt(*s, desk.root, {190, 640}), back);
    EXPECT_EQ(ButtonAt(*s, phone.root, {20, phone.root.h - 20}), back);  // 16..176 from 60 above the bottom
    // This point lies inside the desktop rectangle, which would span 24..204 here, but right of
    // the compact one, which ends at 176. A hit would mean that the desktop rectangle was still in
    // use.
    EXPECT_EQ(ButtonAt(*s, phone.root, {190, phone.root.h - 40}), nullptr);
    auto reach = ReachableButtons(*s, phone.root);
    ASSERT_EQ(reach.size(), 1u);
    EXPECT_FLOAT_EQ(reach[0].rect.w * phone.scale, 160 * phone.scale);
    // The phone's scale is 390/460 = 0.848, so 60 units come to about 51 pixels. At density 1
    // these are also points.
    EXPECT_GE(reach[0].rect.h * phone.scale, 44);
    // A compact rectangle that is not an object is refused with its place.
    EXPECT_THROW(ParseSceneText(R"({"scene": "T", "objects": [{"name": "A", "rect": {"compact": 3}}]})", "test", "."),
                 SceneFileError);
    // An unknown key is an error too, so a misspelt one cannot silently leave the desktop value in
    // place.
    EXPECT_THROW(ParseSceneText(R"({"scene": "T", "objects": [{"name": "A", "rect": {"compact": {"sise": [1, 2]}}}]})",
                                "test", "."),
                 SceneFileError);
}

TEST(Canvas, TheThreeDViewKeepsTheReferenceWidthOfTheWorldInANarrowerWindow) {
    const float ref = 1280.f / 720;
    // Half the width seen at distance 1. Dividing by 360 rather than 180 turns the full vertical
    // angle in degrees into half of it in radians.
    auto halfWidth = [](float fovY, float aspect) { return std::tan(fovY * 3.14159265f / 360) * aspect; };
    EXPECT_FLOAT_EQ(FramedFov(50, ref, ref), 50);
    EXPECT_FLOAT_EQ(FramedFov(50, 2560.f / 720, ref), 50);  // wider: the same height of the world
    for (float aspect : {1024.f / 768, 720.f / 1280, 1080.f / 1920}) {
        // At 1024/768 the angle must satisfy tan(fov/2) = tan(25°) * 1.778 / 1.333 = 0.622, which
        // makes it about 63.7 degrees instead of 50.
        float fov = FramedFov(50, aspect, ref);
        EXPECT_GT(fov, 50) << aspect;
        EXPECT_NEAR(halfWidth(fov, aspect), halfWidth(50, ref), 1e-4) << aspect;
    }
    // Keeping the width here would take about 176 degrees, so the limit of 150 wins and the width
    // is no longer kept.
    EXPECT_LE(FramedFov(120, 0.1f, ref), 150);
}

TEST(Taps, ReachTheTopmostInteractableButtonOnly) {
    auto s = Small();
    Rect root{0, 0, 1280, 720};
    Object* play = s->Find("Canvas/Play");
    // the label inside the button passes the tap to it; the fade overlay never catches taps
    EXPECT_EQ(ButtonAt(*s, root, {640, 360}), play);
    // Play spans x 540..740 and y 330..390, so this point just inside a corner shows that the
    // whole rectangle counts, not only the label's middle.
    EXPECT_EQ(ButtonAt(*s, root, {545, 335}), play);
    EXPECT_EQ(ButtonAt(*s, root, {500, 360}), nullptr);           // beside it
    EXPECT_EQ(ButtonAt(*s, root, {128, 72}), nullptr);            // disabled
    play->SetActive(false);
    EXPECT_EQ(ButtonAt(*s, root, {640, 360}), nullptr);           // hidden
    play->SetActive(true);
    // Popup has a picture but no button. It comes after Play and covers the canvas, so it stops
    // the tap and the answer is null rather than the button beneath.
    s->Find("Canvas/Popup")->SetActive(true);
    EXPECT_EQ(ButtonAt(*s, root, {640, 360}), nullptr);           // under a shown popup
}

TEST(Taps, ScrollingListsClipAndScrollWithinTheirEnds) {
    auto s = Small();
    Rect root{0, 0, 1280, 720};
    Object* list = s->Find("Canvas/List");
    Object* top = s->Find("Canvas/List/Content/Top");
    Object* far = s->Find("Canvas/List/Content/Far");
    // the list spans x 924..1124, y 260..460
    EXPECT_EQ(ButtonAt(*s, root, {1000, 290}), top);
    // Content starts at y 260, which puts Far at 760..810. The point is on Far, and only the
    // list's clipping rejects it.
    EXPECT_EQ(ButtonAt(*s, root, {1000, 785}), nullptr);  // Far lies below the list's window: clipped
    EXPECT_EQ(ScrollListAt(*s, root, {1000, 300}), list);
    // Position 1 is the top of the list and 0 the bottom. Moving up by 400 puts Far at y 360..410
    // and Top at -130..-80.
    ScrollBy(*s, *list, root, 400);                       // to the bottom (600 - 200)
    EXPECT_FLOAT_EQ(list->scroll->position, 0);
    EXPECT_EQ(ButtonAt(*s, root, {1000, 385}), far);
    EXPECT_EQ(ButtonAt(*s, root, {1000, 290}), nullptr);  // Top scrolled out
    ScrollBy(*s, *list, root, 5000);
    EXPECT_FLOAT_EQ(list->scroll->position, 0);
    // 200 of the 400 units of travel lead back to 0.5. The overshoot of 5000 before it must not
    // have been stored, or this step would still end at 0.
    ScrollBy(*s, *list, root, -200);
    EXPECT_FLOAT_EQ(list->scroll->position, 0.5f);
    ScrollBy(*s, *list, root, -5000);
    EXPECT_FLOAT_EQ(list->scroll->position, 1);
}

TEST(Taps, TheMainSceneTitleStartsFromItsButtonAtEverySize) {
    auto s = LoadSceneFile(std::string(CHIBI_SOURCE_DIR) + "/assets/scenes/Main.json");
    Object* screens = s->Find("Game/Screens");
    ASSERT_TRUE(screens);
    // Only Title stays active, so no sibling screen can cover its button or take the tap.
    for (size_t i = 0; i < screens->ChildCount(); ++i) screens->Child(i)->SetActive(screens->Child(i)->name == "Title");
    Object* start = s->Find("Game/Screens/Title/Start");
    ASSERT_TRUE(start);
    // 640x360 and 960x720 fall below 0.82 of the reference and use the compact canvas, while the
    // other two keep the reference one.
    for (auto [w, h] : {std::pair{1280, 720}, {640, 360}, {1920, 1080}, {960, 720}}) {
        Canvas cv = CanvasFor(w, h, s->refWidth, s->refHeight);
        // Starts empty, so a walk that never meets the start button fails the width check below
        // instead of testing a stale rectangle.
        Rect r{};
        WalkUi(*s, cv.root, [&](Object& o, const UiBox& b) {
            if (&o == start) r = b.rect;
            return true;
        });
        ASSERT_GT(r.w, 0);
        EXPECT_GE(r.h, 48) << "buttons stay thumb-sized";
        EXPECT_EQ(ButtonAt(*s, cv.root, {r.x + r.w / 2, r.y + r.h / 2}), start) << w << "x" << h;
        // within the window
        EXPECT_GE(r.x * cv.scale, 0);
        EXPECT_LE((r.x + r.w) * cv.scale, w);
        EXPECT_LE((r.y + r.h) * cv.scale, h);
    }
}
