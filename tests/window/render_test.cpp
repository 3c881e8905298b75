// The renderer's pixels: a hidden window on a private X server draws scenes,
// and the tests look at what came out where it should.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "display.h"
#include "platform/engine.h"
#include "platform/gl/renderer.h"
#include "platform/gl/window.h"
#include "platform/scene_file.h"

using namespace platform;
using namespace platform::gl;

namespace {

struct Px {
    int r, g, b;
};

class Frame {
public:
    Frame(std::vector<uint8_t> px, int w, int h) : px_(std::move(px)), w_(w), h_(h) {}
    Px At(int x, int y) const {
        const uint8_t* p = &px_[size_t((y * w_ + x) * 4)];
        return {p[0], p[1], p[2]};
    }
    // How many pixels of a rectangle are near a colour.
    int Count(int x0, int y0, int x1, int y1, const std::function<bool(Px)>& f) const {
        int n = 0;
        for (int y = std::max(0, y0); y < std::min(h_, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(w_, x1); ++x) n += f(At(x, y));
        return n;
    }
    int Distinct() const {
        std::set<int> c;
        for (size_t i = 0; i < px_.size(); i += 4 * 97) c.insert(px_[i] << 16 | px_[i + 1] << 8 | px_[i + 2]);
        return int(c.size());
    }

private:
    std::vector<uint8_t> px_;
    int w_, h_;
};

class Render : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_DISPLAY();
        std::string err;
        if (!win_.Open(1280, 720, "test", false, err)) GTEST_SKIP() << "no GL ES 3 window: " << err;
        ASSERT_TRUE(renderer_.Init(FindFontDir(std::string(CHIBI_SOURCE_DIR) + "/assets"), err)) << err;
    }
    Frame Draw(Scene& s, int w = 1280, int h = 720) {
        // hidden windows keep their size; draw into part of the framebuffer
        renderer_.Draw(s, w, h);
        return Frame(renderer_.ReadPixels(w, h), w, h);
    }
    Window win_;
    Renderer renderer_;
};

const char* kButtonScene = R"({
  "scene": "T", "reference": [1280, 720],
  "skies": [{"name": "s", "style": "day", "top": "#3060ff", "horizon": "#e0f0ff", "ground": "#40a040"}], "sky": "s",
  "objects": [
    {"name": "Cam", "position": [0, 1.4, 5], "camera": {"enabled": true, "lookAt": [0, 0.9, 0]}},
    {"name": "Canvas", "rect": {"stretch": true}, "children": [
      {"name": "Go", "rect": {"anchor": [0.25, 0.75], "size": [300, 100]}, "picture": {"image": "button", "color": "#ff3030"},
       "button": {"call": "X"}, "children": [{"name": "T", "rect": {"stretch": true}, "label": {"text": "GO GO", "size": 60, "color": "#101010"}}]},
      {"name": "Off", "rect": {"anchor": [0.75, 0.75], "size": [300, 100]}, "picture": {"image": "button", "color": "#ff3030"},
       "button": {"onClick": [{"call": "X"}], "interactable": false}},
      {"name": "Stars", "rect": {"anchor": [0.5, 0.1], "size": [400, 80]}, "label": {"text": "\u2605\u2605\u2605", "size": 60}}
    ]}
  ]})";

bool Reddish(Px p) { return p.r > 190 && p.g < 110 && p.b < 110; }
bool Dark(Px p) { return p.r < 70 && p.g < 70 && p.b < 70; }
bool Gold(Px p) { return p.r > 170 && p.g > 120 && p.r > p.g && p.g > p.b + 60; }

}  // namespace

TEST_F(Render, ButtonsTextStarsAndSkyLandWhereTheSceneSays) {
    auto s = ParseSceneText(kButtonScene, "t", ".");
    Frame f = Draw(*s);
    // the button's face is its colour; its label is drawn dark on it
    EXPECT_GT(f.Count(200, 510, 440, 540, Reddish), 3000);
    EXPECT_GT(f.Count(200, 500, 440, 580, Dark), 300);
    // the disabled twin is greyed, not red
    EXPECT_LT(f.Count(840, 510, 1080, 540, Reddish), 50);
    // stars are gold glyphs
    EXPECT_GT(f.Count(440, 32, 840, 112, Gold), 500);
    // sky above, ground below: the 3D view was drawn behind the UI
    Px sky = f.At(640, 200), ground = f.At(640, 700);
    EXPECT_GT(sky.b, sky.g - 10);
    EXPECT_GT(sky.b, sky.r);
    EXPECT_GT(ground.g, ground.b);
    EXPECT_GT(f.Distinct(), 50);
}

TEST_F(Render, PressedButtonsSinkAndSmallWindowsScaleTheUi) {
    auto s = ParseSceneText(kButtonScene, "t", ".");
    Object* go = s->Find("Canvas/Go");
    Frame up = Draw(*s);
    renderer_.held = go;
    Frame down = Draw(*s);
    renderer_.held = nullptr;
    // pressed: the face moves down, so its top edge shows what is behind
    EXPECT_GT(up.Count(200, 487, 440, 491, Reddish), down.Count(200, 487, 440, 491, Reddish) + 200);
    // at half size everything sits at half the place
    Frame small = Draw(*s, 640, 360);
    EXPECT_GT(small.Count(100, 255, 220, 270, Reddish), 800);
    EXPECT_LT(small.Count(420, 255, 540, 270, Reddish), 30);
}

TEST_F(Render, FiguresAndChestsAreDrawnOnTheirSpots) {
    const char* scene = R"({
      "scene": "F", "reference": [1280, 720],
      "skies": [{"name": "s", "style": "night", "top": "#0d1640", "horizon": "#3a4c9c", "ground": "#2a3a5a"}], "sky": "s",
      "objects": [
        {"name": "Cam", "position": [0, 1.2, 5], "camera": {"enabled": true, "lookAt": [0, 0.8, 0], "fov": 40}},
        {"name": "Fig", "position": [-1, 0, 0], "scale": 2, "figure": {"model": 3, "face": 5, "animation": 4}},
        {"name": "GoldBox", "position": [1.2, 0, 0], "lid": {}}
      ]})";
    auto s = ParseSceneText(scene, "t", ".");
    Frame f = Draw(*s);
    Px bg = f.At(640, 60);
    auto differs = [bg](Px p) { return std::abs(p.r - bg.r) + std::abs(p.g - bg.g) + std::abs(p.b - bg.b) > 90; };
    // the figure covers a good part of the left half, the chest the right
    EXPECT_GT(f.Count(300, 150, 560, 620, differs), 20000);
    EXPECT_GT(f.Count(720, 350, 1000, 600, Gold), 3000);
    // taking the figure away leaves its place to the night sky and ground
    s->Find("Fig")->SetActive(false);
    Frame empty = Draw(*s);
    EXPECT_LT(empty.Count(300, 150, 560, 420, differs), 500);
}

TEST_F(Render, EverySkyStyleIsDrawnAndLightsTheGround) {
    // each style is a program of its own: one that failed to build would
    // leave the clear colour (the horizon's) where the sky should be; a
    // figure stands in the view, as in every set
    const char* styles[] = {"day", "sunset", "night", "storm", "chaos", "snow", "aurora", "dusk"};
    for (const char* style : styles) {
        std::string scene = std::string(R"({"scene": "S", "reference": [1280, 720], "skies": [{"name": "s", "style": ")") + style +
                            R"(", "top": "#2040c0", "horizon": "#f0e0d0", "ground": "#30a030"}], "sky": "s",
          "objects": [{"name": "Cam", "position": [0, 1.4, 5], "camera": {"enabled": true, "lookAt": [0, 0.9, 0]}},
            {"name": "Fig", "position": [0, 0, 0], "figure": {"model": 3, "face": 5, "animation": 4}}]})";
        auto s = ParseSceneText(scene, "t", ".");
        Frame f = Draw(*s);
        auto horizon = [](Px p) { return std::abs(p.r - 0xf0) + std::abs(p.g - 0xe0) + std::abs(p.b - 0xd0) < 12; };
        EXPECT_LT(f.Count(0, 0, 1280, 120, horizon), 1280 * 120 / 2) << style;
        // the ground below the horizon, green and lit, not the clear colour
        Px g = f.At(640, 700);
        EXPECT_GT(g.g, g.r + 20) << style;
        EXPECT_GT(g.g, g.b + 20) << style;
    }
}

TEST_F(Render, OpaquePanelsHideTheViewOnlyWhereTheyArePainted) {
    // The 3D view is not drawn under opaque UI; round corners, soft edges,
    // see-through, turned and pressed pictures still show what is behind.
    const char* scene = R"({
      "scene": "P", "reference": [1280, 720],
      "skies": [{"name": "s", "style": "day", "top": "#3060ff", "horizon": "#e0f0ff", "ground": "#40a040"}], "sky": "s",
      "objects": [
        {"name": "Cam", "position": [0, 1.2, 5], "camera": {"enabled": true, "lookAt": [0, 0.8, 0], "fov": 40}},
        {"name": "Fig", "position": [0, 0, 0], "scale": 2, "figure": {"model": 7, "face": 2, "animation": 4}},
        {"name": "Canvas", "rect": {"stretch": true}, "children": [
          {"name": "Plate", "rect": {"anchor": [0.5, 0.45], "size": [700, 300]}, "picture": {"image": "panel", "color": "#202840", "corner": 90}},
          {"name": "Bar", "rect": {"anchor": [0.5, 0.9], "size": [900, 40]}, "picture": {"image": "bar", "color": "#40c040", "corner": 20}},
          {"name": "Turned", "rect": {"anchor": [0.15, 0.2], "size": [200, 200]}, "rotation": [0, 0, 30], "picture": {"color": "#ffffff"}},
          {"name": "Go", "rect": {"anchor": [0.85, 0.2], "size": [200, 90]}, "picture": {"image": "button", "color": "#ff3030"}, "button": {"call": "X"}}]}
      ]})";
    auto s = ParseSceneText(scene, "t", ".");
    renderer_.held = s->Find("Canvas/Go");
    Frame covered = Draw(*s);
    // all but invisibly see-through: nothing is left out, and the frames agree
    for (const char* name : {"Canvas/Plate", "Canvas/Bar", "Canvas/Turned", "Canvas/Go"}) s->Find(name)->picture->color.a = 0.996f;
    Frame seen = Draw(*s);
    renderer_.held = nullptr;
    int off = 0;
    for (int y = 0; y < 720; ++y)
        for (int x = 0; x < 1280; ++x) {
            Px a = covered.At(x, y), b = seen.At(x, y);
            off += std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)}) > 3;
        }
    EXPECT_EQ(off, 0);
    // and the plate is the plate where the figure stands behind it
    Px mid = covered.At(640, 324);
    EXPECT_LT(std::abs(mid.r - 0x20) + std::abs(mid.g - 0x28) + std::abs(mid.b - 0x40), 12);
}

TEST_F(Render, AViewUnderAnOpaquePictureOverTheWholeWindowIsNotDrawn) {
    // The title opens with a fade from black: its first frames show
    // nothing of the view, so the view is not drawn under them, but for
    // once on a frame after the first, which builds its programs.
    const char* scene = R"({
      "scene": "F", "reference": [1280, 720],
      "skies": [{"name": "s", "style": "day", "top": "#3060ff", "horizon": "#e0f0ff", "ground": "#40a040"}], "sky": "s",
      "objects": [
        {"name": "Fade", "script": "FadeControl", "rect": {"stretch": true}, "picture": {"color": "#000000ff", "corner": 0}},
        {"name": "Cam", "position": [0, 1.2, 5], "camera": {"enabled": true, "lookAt": [0, 0.8, 0], "fov": 40}},
        {"name": "Fig", "position": [0, 0, 0], "scale": 2, "figure": {"model": 7, "face": 2, "animation": 4}},
        {"name": "Canvas", "rect": {"stretch": true}, "children": [
          {"name": "Title", "rect": {"anchor": [0.5, 0.3], "size": [600, 100]}, "label": {"text": "Chibi Cup", "size": 60}}]}
      ]})";
    auto s = ParseSceneText(scene, "t", ".");
    s->Find("Fade")->overlay = true;
    Object* fade = s->Find("Fade");
    struct Case {
        const char* what;
        float alpha, corner, width;  // the fade's; width in reference pixels
        bool viewDrawn;
    };
    for (const Case& c : {Case{"opaque over all of it", 1, 0, 1280, false}, Case{"the next frame: built once", 1, 0, 1280, true},
                          Case{"and not again", 1, 0, 1280, false}, Case{"nearly opaque", 0.996f, 0, 1280, true},
                          Case{"round corners", 1, 12, 1280, true}, Case{"a pixel short of the right edge", 1, 0, 1279, true}}) {
        fade->picture->color.a = c.alpha, fade->picture->corner = c.corner;
        fade->rect.anchorMin = {0, 0}, fade->rect.anchorMax = {0, 1}, fade->rect.pivot = {0, 0.5f};
        fade->rect.size = {c.width, 0};
        Frame f = Draw(*s);
        EXPECT_EQ(renderer_.Stats().figures > 0, c.viewDrawn) << c.what;
        if (c.alpha == 1 && c.corner == 0 && c.width >= 1280) {
            EXPECT_EQ(f.Count(0, 0, 1280, 720, [](Px p) { return p.r || p.g || p.b; }), 0) << c.what;
        }
    }
}

TEST_F(Render, AStillViewKeepsItsSetAndGroundAndEveryFrameIsAsIfDrawnAnew) {
    // While the camera, the sky and the window stay as they are, the set
    // dressing and the ground are drawn once and copied in with their
    // depths: each frame must be what a renderer drawing everything anew
    // gives, with the figures in front of the ground and behind nothing, and
    // whatever changes the set (the camera, the sky, the size) redraws it.
    const char* scene = R"({
      "scene": "K", "reference": [1280, 720],
      "skies": [{"name": "s", "style": "day", "top": "#3060ff", "horizon": "#e0f0ff", "ground": "#40a040"}], "sky": "s",
      "objects": [
        {"name": "Cam", "position": [0, 1.6, 6], "camera": {"enabled": true, "lookAt": [0, 0.8, 0], "fov": 45}},
        {"name": "Fig", "position": [-0.8, 0, 0], "scale": 2, "figure": {"model": 12, "face": 1, "animation": 4}},
        {"name": "GoldBox", "position": [1.3, 0, 0.5], "lid": {}}
      ]})";
    auto s = ParseSceneText(scene, "t", ".");
    // pixels more than 3 levels apart (a tie of depths between a figure and
    // the ground may go the other way: a pixel or two on an edge)
    auto apart = [](const Frame& a, const Frame& b, int w, int h) {
        int n = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                Px p = a.At(x, y), q = b.At(x, y);
                n += std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)}) > 3;
            }
        return n;
    };
    const std::string fonts = FindFontDir(std::string(CHIBI_SOURCE_DIR) + "/assets");
    auto anew = [&](int w, int h) {
        Renderer fresh;
        std::string err;
        EXPECT_TRUE(fresh.Init(fonts, err)) << err;
        fresh.Draw(*s, w, h);
        return Frame(fresh.ReadPixels(w, h), w, h);
    };
    Frame first = Draw(*s);
    int drawnCalls = renderer_.Stats().drawCalls;
    Frame made = Draw(*s);  // the view stayed: the set is kept from here on
    Frame kept = Draw(*s);
    EXPECT_LT(renderer_.Stats().drawCalls, drawnCalls) << "the set's and the ground's calls are not made again";
    EXPECT_LE(apart(first, made, 1280, 720), 4);
    EXPECT_LE(apart(first, kept, 1280, 720), 4);
    // what does not change the set is drawn over the kept one
    s->Find("Fig")->localPosition.x += 0.7f;
    s->Find("GoldBox")->SetActive(false);
    Frame moved = Draw(*s);
    EXPECT_LT(renderer_.Stats().drawCalls, drawnCalls);
    EXPECT_LE(apart(moved, anew(1280, 720), 1280, 720), 4);
    EXPECT_GT(apart(moved, kept, 1280, 720), 2000);
    struct Change {
        const char* what;
        std::function<void()> make;
        int w, h;
    };
    Sky dusk = *s->sky;
    dusk.ground = {0.6f, 0.3f, 0.5f, 1};
    Object* cam = s->Find("Cam");
    for (const Change& c : {Change{"the camera moved", [&] { cam->localPosition = {2, 2.2f, 5}; }, 1280, 720},
                            Change{"the camera turned", [&] { cam->camera->lookAt = {1, 0.5f, -1}; }, 1280, 720},
                            Change{"the sky changed", [&] { s->sky = &dusk; }, 1280, 720},
                            Change{"the window shrank", [] {}, 640, 360}}) {
        c.make();
        Frame once = Draw(*s, c.w, c.h), again = Draw(*s, c.w, c.h), still = Draw(*s, c.w, c.h);
        Frame truth = anew(c.w, c.h);
        EXPECT_LE(apart(once, truth, c.w, c.h), 4) << c.what;
        EXPECT_LE(apart(again, truth, c.w, c.h), 4) << c.what;
        EXPECT_LE(apart(still, truth, c.w, c.h), 4) << c.what;
        EXPECT_GT(apart(still, kept, c.w, c.h), 2000) << c.what;
    }
}

TEST_F(Render, TheFadeOverlayCoversEverythingDrawnBeforeIt) {
    const char* scene = R"({
      "scene": "O", "reference": [1280, 720],
      "objects": [
        {"name": "Fade", "script": "FadeControl", "rect": {"stretch": true}, "picture": {"color": "#000000ff", "corner": 0}},
        {"name": "Canvas", "rect": {"stretch": true}, "children": [
          {"name": "Go", "rect": {"anchor": [0.5, 0.5], "size": [300, 100]}, "picture": {"image": "button", "color": "#ff3030"}}]}
      ]})";
    auto s = ParseSceneText(scene, "t", ".");
    s->Find("Fade")->overlay = true;  // as the fade's script marks it when the game builds the scene
    Frame f = Draw(*s);
    // listed first, drawn last: all black
    EXPECT_EQ(f.Count(0, 0, 1280, 720, [](Px p) { return !Dark(p); }), 0);
    s->Find("Fade")->picture->color.a = 0;
    Frame clear = Draw(*s);
    EXPECT_GT(clear.Count(500, 320, 780, 400, Reddish), 10000);
}

TEST_F(Render, ATapPressesTheButtonUnderItAndADragScrollsInstead) {
    const char* scene = R"({
      "scene": "I", "reference": [1280, 720],
      "objects": [
        {"name": "Canvas", "rect": {"stretch": true}, "children": [
          {"name": "Go", "rect": {"anchor": [0.25, 0.5], "size": [200, 80]}, "picture": {"image": "button"}, "button": {"call": "Go"}},
          {"name": "List", "rect": {"anchor": [0.75, 0.5], "size": [300, 300]}, "scroll": {}, "children": [
            {"name": "Content", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0], "size": [0, 1200]}, "children": [
              {"name": "Item", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0], "size": [0, 100]},
               "picture": {"image": "button"}, "button": {"call": "Item"}}]}]}
        ]}
      ]})";
    Engine engine(1);
    int go = 0, item = 0;
    engine.operations.Add("Go", [&] { ++go; });
    engine.operations.Add("Item", [&] { ++item; });
    engine.SetActiveScene(ParseSceneText(scene, "t", "."));
    engine.StepSeconds(1.0 / 60);
    win_.Attach(&engine, &renderer_);
    // the hidden window is 1280x720: canvas pixels are window pixels
    win_.PointerDown(320, 360);
    EXPECT_EQ(renderer_.held, engine.ActiveScene()->Find("Canvas/Go"));  // drawn pressed at once
    win_.PointerUp(322, 361);
    engine.StepSeconds(1.0 / 60);
    EXPECT_EQ(go, 1);
    // pressed on the button, released beside it: no tap
    win_.PointerDown(320, 360);
    win_.PointerUp(600, 360);
    engine.StepSeconds(1.0 / 60);
    EXPECT_EQ(go, 1);
    // a drag over the list scrolls it and taps nothing
    Object* list = engine.ActiveScene()->Find("Canvas/List");
    win_.PointerDown(960, 260);
    for (int y = 250; y >= 60; y -= 10) win_.PointerMove(960, y);
    win_.PointerUp(960, 60);
    engine.StepSeconds(1.0 / 60);
    EXPECT_EQ(item, 0);
    EXPECT_NEAR(list->scroll->position, 1 - 200.0f / 900.0f, 0.02f);
    // a tap on the first entry after scrolling back to the top
    list->scroll->position = 1;
    win_.PointerDown(960, 260);
    win_.PointerUp(960, 260);
    engine.StepSeconds(1.0 / 60);
    EXPECT_EQ(item, 1);
    win_.Attach(nullptr, nullptr);
}

TEST_F(Render, PicturesTurnWithTheirObject) {
    const char* scene = R"({
      "scene": "R", "reference": [1280, 720],
      "objects": [
        {"name": "Canvas", "rect": {"stretch": true}, "children": [
          {"name": "Bar", "rect": {"anchor": [0.5, 0.5], "size": [400, 60]}, "picture": {"color": "#ff3030", "corner": 0}}]}
      ]})";
    auto s = ParseSceneText(scene, "t", ".");
    Frame flat = Draw(*s);
    EXPECT_GT(flat.Count(450, 340, 830, 380, Reddish), 15000);
    EXPECT_LT(flat.Count(610, 180, 670, 320, Reddish), 10);
    // a quarter turn about z (as a rocking logo or a spinning picture sets it)
    s->Find("Canvas/Bar")->SetWorldRotation(Quat::AngleAxis(90, {0, 0, 1}));
    Frame turned = Draw(*s);
    EXPECT_GT(turned.Count(615, 170, 665, 320, Reddish), 6000);
    EXPECT_LT(turned.Count(450, 345, 580, 375, Reddish), 10);
}

TEST_F(Render, TextAndPanelsKeepTheirOrderAndAListOfThousandsIsDrawnInAFewCalls) {
    // Shapes and letters are drawn by programs of their own, gathered into
    // batches: a panel over a label must still hide it, a label over the
    // panel still show, and a long list is drawn in a few calls, the
    // entries out of sight not at all.
    std::string entries;
    for (int k = 0; k < 2000; ++k) {
        if (k) entries += ",";
        entries += R"({"name": "E)" + std::to_string(k) +
                   R"(", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0], "pos": [0, )" +
                   std::to_string(k * 70) + R"(], "size": [-20, 60]}, "picture": {"image": "button", "color": "#3050e0"},
            "button": {"call": "X"}, "children": [{"name": "T", "rect": {"stretch": true},
            "label": {"text": "Entry )" + std::to_string(k) + R"(", "size": 30, "color": "#ffffff", "outline": {"width": 2, "color": "#000000"}}}]})";
    }
    std::string scene = R"({
      "scene": "L", "reference": [1280, 720],
      "objects": [
        {"name": "Canvas", "rect": {"stretch": true}, "children": [
          {"name": "Under", "rect": {"anchor": [0.25, 0.3], "size": [400, 120]}, "label": {"text": "HIDDEN", "size": 90, "color": "#000000"}},
          {"name": "Cover", "rect": {"anchor": [0.25, 0.5], "size": [500, 600]}, "picture": {"color": "#f0f0f0", "corner": 0}},
          {"name": "Over", "rect": {"anchor": [0.25, 0.7], "size": [400, 120]}, "label": {"text": "SHOWN", "size": 90, "color": "#e02020", "shadow": {"color": "#00000080", "offset": [4, 4], "blur": 2}}},
          {"name": "List", "rect": {"anchor": [0.75, 0.5], "size": [400, 600]}, "picture": {"color": "#203040", "corner": 12}, "scroll": {}, "children": [
            {"name": "Content", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0], "size": [0, 140000]}, "children": [)" +
                        entries + R"(]}]}]}
      ]})";
    auto s = ParseSceneText(scene, "t", ".");
    Frame f = Draw(*s);
    // the cover hides the black label; the red one is drawn over the cover
    EXPECT_EQ(f.Count(120, 160, 520, 280, Dark), 0);
    EXPECT_GT(f.Count(120, 440, 520, 560, Reddish), 2000);
    // the first eight entries show, blue with white letters, inside the list
    EXPECT_GT(f.Count(780, 80, 1140, 120, [](Px p) { return p.b > 180 && p.r < 110; }), 5000);
    EXPECT_GT(f.Count(780, 70, 1140, 640, [](Px p) { return p.r > 230 && p.g > 230 && p.b > 230; }), 1000);
    EXPECT_EQ(f.Count(1160, 40, 1280, 680, [](Px p) { return p.b > 180 && p.r < 110; }), 0);
    const DrawStats& st = renderer_.Stats();
    EXPECT_LE(st.drawCalls, 12);
    EXPECT_LT(st.quads, 1000);  // about 10 entries' plates, shadows and letters
    // scrolled to its end: the last entries, still in a few calls
    s->Find("Canvas/List")->scroll->position = 0;
    Frame end = Draw(*s);
    EXPECT_GT(end.Count(780, 80, 1140, 640, [](Px p) { return p.b > 180 && p.r < 110; }), 20000);
    EXPECT_LE(renderer_.Stats().drawCalls, 12);
}
