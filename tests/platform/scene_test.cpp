// The scene tree: children by position, show/hide through parents, clones
// at a position and orientation, removal, paths and scene files.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine.h"
#include "platform/scene_file.h"

using namespace platform;

namespace {

// Builds small scenes by hand or from JSON text and checks what the tree, the file reader and the
// engine make of them. The tree tests read state worked out through the parents: visibility, world
// position and paths. The file tests either walk a parsed scene or expect a SceneFileError that
// names the place. The engine tests hand their scene over with SetActiveScene and then advance
// time with StepSeconds, which is when queued presses and lid movement take effect.
bool Near(Vec3 a, Vec3 b, float eps = 1e-4f) {
    return std::fabs(a.x - b.x) < eps && std::fabs(a.y - b.y) < eps && std::fabs(a.z - b.z) < eps;
}

// The name given here is the one the error tests look for in the message. The caller owns the
// scene, so object pointers found in it last no longer than the returned pointer.
std::unique_ptr<Scene> Parse(const std::string& text) { return ParseSceneText(text, "test.json", "."); }

}  // namespace

TEST(SceneTree, HiddenParentsHideChildrenAndShowingRestoresThem) {
    Scene s("T");
    Object* screens = s.Root()->AddChild("Screens");
    Object* menu = screens->AddChild("Menu");
    Object* button = menu->AddChild("Play");
    EXPECT_TRUE(button->ActiveInHierarchy());
    screens->SetActive(false);
    EXPECT_TRUE(button->ActiveSelf());
    EXPECT_FALSE(button->ActiveInHierarchy());
    // Switched off while already hidden by its grandparent, so the next step can show that
    // reactivating Screens does not overwrite the button's own flag.
    button->SetActive(false);
    screens->SetActive(true);
    EXPECT_TRUE(menu->ActiveInHierarchy());
    EXPECT_FALSE(button->ActiveInHierarchy());  // its own flag still holds
}

TEST(SceneTree, ChildrenByPositionAndPaths) {
    auto s = Parse(R"({"objects": [
        {"name": "UI", "children": [
            {"name": "Box"}, {"name": "Box", "children": [{"name": "Text"}]}, {"name": "Other"}]}]})");
    Object* ui = s->Find("UI");
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(ui->ChildCount(), 3u);
    EXPECT_EQ(ui->Child(1)->Child(0)->name, "Text");
    // Three children take positions 0 to 2; one past the end gives null.
    EXPECT_EQ(ui->Child(3), nullptr);
    // The bracketed index counts from zero among siblings of the same name, so Box[1] is the
    // second Box. A plain name means the first.
    EXPECT_EQ(s->Find("UI/Box[1]/Text"), ui->Child(1)->Child(0));
    // The # form counts children whatever their names: position 2 is Other, after the two Boxes.
    EXPECT_EQ(s->Find("UI/#2"), ui->Child(2));
    EXPECT_EQ(s->Find("/UI/Box"), ui->Child(0));
    EXPECT_EQ(ui->Child(1)->Child(0)->Path(), "UI/Box[1]/Text");
    // A relative search starts at the object itself: from the second Box, up to UI, then down to
    // Other.
    EXPECT_EQ(ui->Child(1)->Find("../Other"), ui->Child(2));
    EXPECT_EQ(s->Find("UI/Missing"), nullptr);
    EXPECT_EQ(s->Find("UI/Box[7]"), nullptr);
}

TEST(SceneTree, CloneLandsAtThePositionAndOrientationAndIsFreeStanding) {
    Scene s("T");
    Object* templates = s.Root()->AddChild("Templates");
    templates->SetActive(false);
    // This offset is here to be left out: a clone that kept its old parent's position would land
    // about 100 units away from the stand.
    templates->localPosition = {100, 0, 0};
    Object* t = templates->AddChild("Figure");
    t->localScale = {1, 1, 1};
    t->AddChild("Head")->localPosition = {0, 1, 0};
    t->label = std::make_unique<Label>();
    t->label->text = "kept";

    Object* stand = s.Root()->AddChild("Stand");
    stand->localPosition = {2, 0, -3};
    stand->localRotation = Quat::Euler(0, 90, 0);

    Object* c = s.Clone(t, stand->WorldPosition(), stand->WorldRotation());
    EXPECT_EQ(c->Parent(), s.Root());  // at the scene root, not under the hidden list
    EXPECT_TRUE(c->ActiveInHierarchy());
    EXPECT_TRUE(Near(c->WorldPosition(), {2, 0, -3}));
    EXPECT_EQ(c->ChildCount(), 1u);
    EXPECT_EQ(c->label->text, "kept");
    // The child turned with its parent: +y stays +y under a turn about y...
    EXPECT_TRUE(Near(c->Child(0)->WorldPosition(), {2, 1, -3}));
    // The clone sits at (2, 0, -3), and the turned offset (1, 0, 0) puts the child at (3, 0, -3).
    c->Child(0)->localPosition = {0, 0, 1};
    // ...and +z turns to +x under a quarter turn about y.
    EXPECT_TRUE(Near(c->Child(0)->WorldPosition(), {3, 0, -3}));
    // The template is untouched.
    EXPECT_TRUE(Near(t->Child(0)->localPosition, {0, 1, 0}));

    // Scale applies to the child's offset before the clone's position is added: 1 becomes 2, so x
    // is 2 + 2 = 4.
    c->localScale = {2, 2, 2};
    EXPECT_TRUE(Near(c->Child(0)->WorldPosition(), {4, 0, -3}));

    s.Destroy(c);
    int count = 0;
    s.ForEach([&](Object*) { ++count; });
    // Destroying the clone takes its own Head with it, and ForEach does not visit the root, so
    // neither is counted.
    EXPECT_EQ(count, 4);  // Templates, Figure, Head, Stand
}

TEST(SceneFile, MalformedFilesNameTheFileAndThePlace) {
    struct Case {
        const char* text;
        const char* where;
    };
    const Case cases[] = {
        {"{\"objects\": [\n  {\"name\": \"A\",}\n]}", "test.json:2:"},
        {R"({"objects": [{"name": "A", "position": [1, 2]}]})", "/objects/0/position"},
        {R"({"objects": [{"name": "A", "children": [{"colour": "#fff"}]}]})", "/objects/0/children/0"},
        {R"({"objects": [{"name": "A", "button": {"call": "X", "arg": "one"}}]})", "/objects/0/button/arg"},
        {R"({"objects": [{"include": "../../etc/passwd"}]})", "/objects/0/include"},
        {R"({"objects": [{"name": "A", "label": {"color": "red"}}]})", "/objects/0/label/color"},
        {R"({"objects": [{"name": "A", "button": {"call": "X", "key": "enter"}}]})", "/objects/0/button/key"},
        {R"({"objects": [{"name": "A", "button": {"call": "X", "key": ["main", 1]}}]})", "/objects/0/button/key/1"},
        {R"({"objects": [{"name": "A", "label": {"outline": {"width": -1}}}]})", "/objects/0/label/outline/width"},
        {R"({"objects": [{"name": "A", "label": {"outline": {"colour": "#000"}}}]})", "/objects/0/label/outline/colour"},
        {R"({"objects": [{"name": "A", "label": {"shadow": {"offset": [1]}}}]})", "/objects/0/label/shadow/offset"},
        {R"({"objects": [{"name": "A", "label": {"shadow": 2}}]})", "/objects/0/label/shadow"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            Parse(c.text);
            // Reached when the parser throws nothing. The failure is recorded without leaving the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const SceneFileError& e) {
            EXPECT_NE(std::string(e.what()).find("test.json"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.where), std::string::npos) << e.what();
        }
    }
}

TEST(SceneFile, ComponentsAndBindingsAreRead) {
    auto s = Parse(R"({"clips": [{"name": "menuSFX", "recipe": "click"}],
        "skies": [{"name": "skybox0", "style": "day"}], "sky": "skybox0",
        "objects": [
          {"name": "Cam", "camera": {"enabled": true, "fov": 40}},
          {"name": "Ok", "rect": {"anchor": [0.5, 1], "pivot": [0.5, 1], "pos": [0, -20], "size": [200, 60]},
           "button": {"call": "ConfirmBox", "arg": 3}, "label": {"text": "Buy", "size": 30}},
          {"name": "No", "button": {"onClick": [{"call": "Hide"}], "key": ["main", "back"]}},
          {"name": "Title", "label": {"text": "Cup", "outline": {"width": 3, "color": "#102030"},
           "shadow": {"offset": [0, 4], "blur": 2}}}]})");
    EXPECT_NE(s->Clip("menuSFX"), nullptr);
    ASSERT_NE(s->sky, nullptr);
    EXPECT_EQ(s->sky->name, "skybox0");
    Object* ok = s->Find("Ok");
    ASSERT_TRUE(ok->button);
    // The short form, with call and arg directly on the button, becomes a single onClick entry,
    // just as if it had been written as a list.
    ASSERT_EQ(ok->button->onClick.size(), 1u);
    EXPECT_EQ(ok->button->onClick[0].call, "ConfirmBox");
    EXPECT_EQ(ok->button->onClick[0].arg, 3);
    // Without a key entry neither flag is set; the No button below lists both names and gets both.
    EXPECT_FALSE(ok->button->mainKey || ok->button->backKey);
    EXPECT_TRUE(s->Find("No")->button->mainKey && s->Find("No")->button->backKey);
    // On a 1280 by 720 canvas the anchor (0.5, 1) is the point (640, 720), and pos moves it to
    // (640, 700). The pivot (0.5, 1) puts half the width and the full height before that point: x
    // = 640 - 100 = 540 and y = 700 - 60 = 640.
    Rect r = ok->ScreenRect({0, 0, 1280, 720});
    EXPECT_FLOAT_EQ(r.x, 540);
    EXPECT_FLOAT_EQ(r.y, 720 - 20 - 60);
    EXPECT_FLOAT_EQ(r.w, 200);
    EXPECT_TRUE(s->Find("Cam")->camera->enabled);
    // Text over the 3D scene: an outline and a shadow (a dark one when no colour is given).
    const Label& title = *s->Find("Title")->label;
    EXPECT_FLOAT_EQ(title.outline, 3);
    EXPECT_NEAR(title.outlineColor.b, 0x30 / 255.0f, 1e-6f);
    EXPECT_FLOAT_EQ(title.shadowOffset.y, 4);
    EXPECT_FLOAT_EQ(title.shadowBlur, 2);
    EXPECT_GT(title.shadowColor.a, 0);
    // A label that names neither effect keeps a zero outline width and a shadow of zero alpha.
    EXPECT_EQ(ok->label->outline, 0);
    EXPECT_EQ(ok->label->shadowColor.a, 0);
}

TEST(Engine, PressCallsTheBoundOperationAndHideTargetsRelativePaths) {
    Engine engine{1};
    engine.SetActiveScene(Parse(R"({"objects": [
        {"name": "Box", "children": [
            {"name": "Yes", "button": {"call": "Buy", "arg": 2}},
            {"name": "No", "button": {"onClick": [{"call": "Hide", "target": ".."}, {"call": "Buy", "arg": -1}]}}]}]})"));
    std::vector<int> calls;
    engine.operations.Add("Buy", -1, 5, [&](int a) { calls.push_back(a); });
    engine.StepSeconds(0);
    Scene* s = engine.ActiveScene();
    // Queuing alone calls nothing; the press is delivered by the StepSeconds that follows.
    engine.QueuePress(s->Find("Box/Yes"));
    engine.StepSeconds(1.0 / 60);
    engine.QueuePress(s->Find("Box/No"));
    engine.StepSeconds(1.0 / 60);
    // The -1 shows that both bindings of No ran, although one of them hides the button's own
    // parent. The target \"..\" is taken from the button, so it means Box.
    EXPECT_EQ(calls, (std::vector<int>{2, -1}));
    EXPECT_FALSE(s->Find("Box")->ActiveSelf());
}

TEST(Engine, ChestLidsTurnOnClonesAndStopWithTheirObjects) {
    Engine engine{1};
    auto scene = std::make_unique<Scene>("T");
    Object* templ = scene->Root()->AddChild("Chest");
    // Here the template itself is switched off, not a parent of it, and its clones are still
    // expected to turn their lids.
    templ->SetActive(false);
    templ->AddChild("Lid")->lid = std::make_unique<ChestLid>();
    // Taken before the move, which leaves the unique_ptr empty; the engine then owns the scene
    // this points to.
    Scene* s = scene.get();
    engine.SetActiveScene(std::move(scene));
    engine.StepSeconds(0);

    Object* a = s->Clone(templ, {0, 0, 0}, Quat{});
    a->Child(0)->lid->open = true;
    // Sixty steps of a sixtieth make one second, enough for the lid to pass 108 degrees.
    for (int i = 0; i < 60; ++i) engine.StepSeconds(1.0 / 60);
    EXPECT_GT(a->Child(0)->lid->OpenDegrees(), 108);
    // The clone has a lid of its own, so opening it leaves the template's closed for the next
    // clone.
    EXPECT_EQ(templ->Child(0)->lid->OpenDegrees(), 0);  // hidden template left alone

    // Removing one chest and showing the next in the same frame is safe and
    // the new lid turns from closed.
    s->Destroy(a);
    Object* b = s->Clone(templ, {0, 0, 0}, Quat{});
    b->Child(0)->lid->open = true;
    engine.StepSeconds(1.0 / 60);
    float first = b->Child(0)->lid->OpenDegrees();
    EXPECT_GT(first, 0);
    // One frame moves the lid a little. An angle carried over from the destroyed chest would be
    // above 108, far over this limit.
    EXPECT_LT(first, 20);
}
