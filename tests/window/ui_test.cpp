// What a tap reaches and how the canvas scales, on a small scene and on the
// real main scene's layout.
#include <gtest/gtest.h>

#include "platform/layout.h"
#include "platform/scene_file.h"

using namespace platform;
using namespace platform;

namespace {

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

std::unique_ptr<Scene> Small() {
    auto s = ParseSceneText(kScene, "test", ".");
    s->Find("Canvas/Fade")->overlay = true;  // as the fade's script marks it when the game builds the scene
    return s;
}

}  // namespace

TEST(Canvas, ScalesFromTheReferenceAndGrowsAlongTheLongerSide) {
    struct Case {
        int w, h;
        float scale, rootW, rootH;
    } cases[] = {{1280, 720, 1, 1280, 720}, {640, 360, 0.5f, 1280, 720}, {1920, 1080, 1.5f, 1280, 720},
                 {1280, 1024, 1, 1280, 1024}, {2560, 720, 1, 2560, 720}, {800, 360, 0.5f, 1600, 720}};
    for (auto& c : cases) {
        Canvas cv = CanvasFor(c.w, c.h, 1280, 720);
        EXPECT_FLOAT_EQ(cv.scale, c.scale) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(cv.root.w, c.rootW) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(cv.root.h, c.rootH) << c.w << "x" << c.h;
    }
    EXPECT_GT(CanvasFor(0, 0, 1280, 720).scale, 0);  // a minimised window
}

TEST(Taps, ReachTheTopmostInteractableButtonOnly) {
    auto s = Small();
    Rect root{0, 0, 1280, 720};
    Object* play = s->Find("Canvas/Play");
    // the label inside the button passes the tap to it; the fade overlay never catches taps
    EXPECT_EQ(ButtonAt(*s, root, {640, 360}), play);
    EXPECT_EQ(ButtonAt(*s, root, {545, 335}), play);
    EXPECT_EQ(ButtonAt(*s, root, {500, 360}), nullptr);           // beside it
    EXPECT_EQ(ButtonAt(*s, root, {128, 72}), nullptr);            // disabled
    play->SetActive(false);
    EXPECT_EQ(ButtonAt(*s, root, {640, 360}), nullptr);           // hidden
    play->SetActive(true);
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
    EXPECT_EQ(ButtonAt(*s, root, {1000, 785}), nullptr);  // Far lies below the list's window: clipped
    EXPECT_EQ(ScrollListAt(*s, root, {1000, 300}), list);
    ScrollBy(*s, *list, root, 400);                       // to the bottom (600 - 200)
    EXPECT_FLOAT_EQ(list->scroll->position, 0);
    EXPECT_EQ(ButtonAt(*s, root, {1000, 385}), far);
    EXPECT_EQ(ButtonAt(*s, root, {1000, 290}), nullptr);  // Top scrolled out
    ScrollBy(*s, *list, root, 5000);
    EXPECT_FLOAT_EQ(list->scroll->position, 0);
    ScrollBy(*s, *list, root, -200);
    EXPECT_FLOAT_EQ(list->scroll->position, 0.5f);
    ScrollBy(*s, *list, root, -5000);
    EXPECT_FLOAT_EQ(list->scroll->position, 1);
}

TEST(Taps, TheMainSceneTitleStartsFromItsButtonAtEverySize) {
    auto s = LoadSceneFile(std::string(CHIBI_SOURCE_DIR) + "/assets/scenes/Main.json");
    Object* screens = s->Find("Game/Screens");
    ASSERT_TRUE(screens);
    for (size_t i = 0; i < screens->ChildCount(); ++i) screens->Child(i)->SetActive(screens->Child(i)->name == "Title");
    Object* start = s->Find("Game/Screens/Title/Start");
    ASSERT_TRUE(start);
    for (auto [w, h] : {std::pair{1280, 720}, {640, 360}, {1920, 1080}, {960, 720}}) {
        Canvas cv = CanvasFor(w, h, s->refWidth, s->refHeight);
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
