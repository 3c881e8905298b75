// The main scene's stage as the player sees it: the camera rig, what each
// camera frames, the figure stands, the templates and the fade overlay.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/events.h"
#include "platform/kits.h"
#include "platform/scene_file.h"

using namespace platform;

namespace {

// Loads the shipped main scene and measures its stage by geometry, without running a frame. One
// scene is loaded for the whole suite and shared through a static pointer, so the tests must only
// read it: a change made in one would reach the next. Tests find objects by script name or by
// path, and the template lists by following a script's own JSON fields. Questions of framing go
// through a small camera projection, which turns world points into screen positions that are held
// against margins.
struct MainScene : testing::Test {
    static std::unique_ptr<Scene> scene;
    static void SetUpTestSuite() { scene = LoadSceneFile(std::string(CHIBI_SOURCE_DIR) + "/assets/scenes/Main.json"); }
    static void TearDownTestSuite() { scene.reset(); }

    // The first match in the scene's visiting order wins, and an empty name accepts any object
    // with the script. The result is null when nothing matches, so callers assert on it before
    // use.
    static Object* WithScript(const std::string& script, const std::string& name = "") {
        Object* found = nullptr;
        scene->ForEach([&](Object* o) {
            if (!found && o->scriptName == script && (name.empty() || o->name == name)) found = o;
        });
        return found;
    }
    // An empty string is not valid JSON, so an object without fields gets an empty object instead
    // of a parse error.
    static Json Fields(Object* o) { return o->scriptFields.empty() ? Json::object() : Json::parse(o->scriptFields); }
    static std::vector<Object*> Templates(Object* user) {
        std::string path = Fields(user)["modelTemplates"].get<std::string>();
        // A leading slash means a path from the scene's root; any other path starts at the object
        // that uses the templates.
        Object* box = path[0] == '/' ? scene->Find(path) : user->Find(path);
        std::vector<Object*> v;
        // A path that leads nowhere gives an empty list, which the callers' size checks then
        // report.
        if (box)
            for (size_t i = 0; i < box->ChildCount(); ++i) v.push_back(box->Child(i));
        return v;
    }
};
std::unique_ptr<Scene> MainScene::scene;

// The vector must not have zero length, as the division has no guard. {3, 0, 4} has length 5 and
// becomes {0.6, 0, 0.8}.
Vec3 Normal(Vec3 v) { return v * (1.0f / v.Length()); }

// Where a world point lands on a 16:9 screen through a camera: -1..1 across
// and up, or nullopt behind the camera. The field of view is vertical.
struct OnScreen {
    // Test this first: for a point behind the camera x and y are still filled in, but dividing by
    // a negative depth mirrors them, so they can look as if they were on the screen.
    bool ahead;
    float x, y;
};
OnScreen Project(Object* camObj, Vec3 p) {
    Vec3 eye = camObj->WorldPosition();
    Vec3 f = Normal(camObj->camera->lookAt - eye);
    // The camera must not look straight up or down: the cross product with the world's up would be
    // zero and could not be normalised.
    Vec3 r = Normal(Cross(f, {0, 1, 0}));
    Vec3 u = Cross(r, f);
    Vec3 d = p - eye;
    float z = Dot(d, f);
    float half = std::tan(camObj->camera->fov * kDeg2Rad / 2);
    // Dividing by depth gives the slope, and dividing by the half extent scales the screen's edge
    // to 1. With a 60 degree field, half is 0.577: at depth 10 the top edge is 5.77 up and the
    // side edge 10.26 across. Multiplying by 16 before dividing by 9 keeps the sum in floats; 16 /
    // 9 alone would be 1.
    return {z > 0, Dot(d, r) / z / (half * 16 / 9), Dot(d, u) / z / half};
}

// An object faces along its own +z axis, so this is the direction a figure looks in the world.
Vec3 Forward(Object* o) { return o->WorldRotation().Rotate({0, 0, 1}); }

}  // namespace

TEST_F(MainScene, TheRigHasTenCamerasInIndexOrder) {
    Object* rig = WithScript("CameraController");
    ASSERT_NE(rig, nullptr);
    ASSERT_GE(rig->ChildCount(), 10u);
    // The loop goes over the children actually there, so an eleventh child without a camera or a
    // look-at point fails too. Project needs that point for its direction.
    for (size_t i = 0; i < rig->ChildCount(); ++i) {
        ASSERT_NE(rig->Child(i)->camera, nullptr) << i;
        EXPECT_TRUE(rig->Child(i)->camera->hasLookAt) << i;
    }
}

// Each shot frames what the flow and the battle show through it: the whole
// figure (feet to head), with a margin, and facing the camera.
TEST_F(MainScene, EachCameraFramesItsFigures) {
    Object* rig = WithScript("CameraController");
    ASSERT_NE(rig, nullptr);
    struct Case {
        int camera;
        const char* stand;
        bool facing;
    };
    // Camera 7 shows both fighters from the side as they face each other, so it is not asked to
    // see their fronts; cameras 8 and 9 are.
    const Case cases[] = {{1, "unitPreview", true}, {5, "ChestMaker", true}, {6, "unitBox", true},
                          {7, "unitPlayer", false}, {7, "unitEnemy", false}, {8, "unitPlayer", true},
                          {9, "unitEnemy", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "camera " << c.camera << " " << c.stand);
        Object* target = scene->Find(std::string("Stage/") + c.stand);
        ASSERT_NE(target, nullptr);
        Vec3 base = target->WorldPosition();
        float height = std::string(c.stand) == "ChestMaker" ? 1.0f : 2.2f;  // a figure is doubled
        for (float h : {0.05f, height}) {
            OnScreen s = Project(rig->Child(size_t(c.camera)), base + Vec3{0, h, 0});
            EXPECT_TRUE(s.ahead);
            // Screen positions span 2 units, so 0.85 leaves 7.5% of the width free at either side,
            // and 0.9 below leaves 5% of the height.
            EXPECT_LT(std::fabs(s.x), 0.85f) << "at height " << h;
            EXPECT_LT(std::fabs(s.y), 0.9f) << "at height " << h;
        }
        if (c.facing) {
            Vec3 toCamera = rig->Child(size_t(c.camera))->WorldPosition() - base;
            // The product of two unit vectors is the cosine of the angle between them: above 0.3
            // means turned less than about 72 degrees away from the camera.
            EXPECT_GT(Dot(Forward(target), Normal(toCamera)), 0.3f);
        }
    }
    // The preview opens between the roster list (the left third) and the
    // unit's details (the right half, top and bottom), and the box reveal
    // writes the name and stars over the lower third: the figures keep clear.
    struct Clear {
        int camera;
        const char* stand;
        float left, right, bottom, top;  // -1..1 across and up
    };
    // As shares of the screen, the preview figure must stay between 37.5% and 61% of the width,
    // and between 27.5% and 87.5% of the height counted from the bottom.
    const Clear clear[] = {{1, "unitPreview", -0.25f, 0.22f, -0.45f, 0.75f}, {6, "unitBox", -0.5f, 0.5f, -0.35f, 0.75f}};
    for (const Clear& c : clear) {
        SCOPED_TRACE(c.stand);
        // Both stands were asserted to exist in the first loop, which would have ended the test
        // otherwise.
        Object* stand = scene->Find(std::string("Stage/") + c.stand);
        for (float h : {0.0f, 2.2f}) {
            // With the two heights this gives the corners of an upright card 0.7 wide. Its width
            // runs along the world's x axis, whichever way the stand is turned.
            for (float side : {-0.35f, 0.35f}) {
                OnScreen s = Project(rig->Child(size_t(c.camera)), stand->WorldPosition() + Vec3{side, h, 0});
                EXPECT_GT(s.x, c.left);
                EXPECT_LT(s.x, c.right);
                EXPECT_GT(s.y, c.bottom);
                EXPECT_LT(s.y, c.top);
            }
        }
    }
    // The fighters face each other.
    Object* player = scene->Find("Stage/unitPlayer");
    Object* enemy = scene->Find("Stage/unitEnemy");
    Vec3 across = Normal(enemy->WorldPosition() - player->WorldPosition());
    EXPECT_GT(Dot(Forward(player), across), 0.3f);
    EXPECT_GT(Dot(Forward(enemy), across * -1.0f), 0.3f);
}

// Nothing of another shot's set shows in the background of a shot.
TEST_F(MainScene, NoCameraSeesAnotherSet) {
    Object* rig = WithScript("CameraController");
    ASSERT_NE(rig, nullptr);
    std::vector<Object*> props;  // everything a player could see on the stage
    // The predicate collects and then answers false, so no object ends the search and it serves as
    // a walk over the whole stage.
    scene->Find("Stage")->FindInDescendants([&](Object* o) {
        if (o->figure || o->lid || o->scriptName == "QueryMaker" || o->scriptName == "ChestMaker") props.push_back(o);
        return false;
    });
    // Too short a list would let the loops below pass without checking much.
    ASSERT_GE(props.size(), 6u);
    for (size_t i = 0; i < 10; ++i) {
        Object* cam = rig->Child(i);
        for (Object* p : props) {
            Vec3 d = p->WorldPosition() - cam->camera->lookAt;
            // Squared distances save a root. A prop 9 and 12 units off along two axes gives 81 +
            // 144 = 225, which is not below 15 * 15, so it is checked.
            if (Dot(d, d) < 15 * 15) continue;  // its own set
            for (float h : {0.0f, 2.2f}) {
                OnScreen s = Project(cam, p->WorldPosition() + Vec3{0, h, 0});
                // The limit of 1.1 reaches 5% of the screen's size past the edges, so a prop just
                // outside the picture also fails.
                EXPECT_FALSE(s.ahead && std::fabs(s.x) < 1.1f && std::fabs(s.y) < 1.1f)
                    << "camera " << i << " sees " << p->Path();
            }
        }
    }
}

TEST_F(MainScene, FourStandsShareTheFiftyFiveFigureTemplatesInModelOrder) {
    std::vector<Object*> first;
    for (const char* name : {"unitBox", "unitPreview", "unitPlayer", "unitEnemy"}) {
        SCOPED_TRACE(name);
        Object* stand = scene->Find(std::string("Stage/") + name);
        ASSERT_NE(stand, nullptr);
        EXPECT_EQ(stand->scriptName, "QueryMaker");
        std::vector<Object*> t = Templates(stand);
        ASSERT_EQ(t.size(), size_t(figure_kit::kTemplateCount));
        for (size_t i = 0; i < t.size(); ++i) {
            ASSERT_NE(t[i]->figure, nullptr) << i;
            // A template's position in the list must equal its model number, so reordering the
            // children in the scene file breaks this.
            EXPECT_EQ(t[i]->figure->model, int(i));
            EXPECT_FALSE(t[i]->ActiveInHierarchy()) << "a template must not stand in the scene itself";
        }
        // The first stand's list becomes the reference. Comparing pointers proves that the stands
        // use the very same objects and not equal copies.
        if (first.empty()) first = t;
        EXPECT_EQ(t, first);
    }
}

TEST_F(MainScene, SevenChestTemplatesInBoxOrder) {
    Object* maker = WithScript("ChestMaker");
    ASSERT_NE(maker, nullptr);
    std::vector<Object*> t = Templates(maker);
    ASSERT_EQ(t.size(), size_t(chest_kit::kTemplateCount));
    // The loop indexes this list by the template count, so a new chest kind needs its word added
    // here at the matching position.
    const char* kinds[] = {"Bargain", "Basic", "Advanced", "Elite", "Bronze", "Silver", "Gold"};
    for (size_t i = 0; i < t.size(); ++i) {
        EXPECT_NE(t[i]->name.find(kinds[i]), std::string::npos) << t[i]->name;
        ASSERT_NE(t[i]->lid, nullptr) << t[i]->name;
        EXPECT_FALSE(t[i]->lid->open);
        EXPECT_EQ(t[i]->lid->turningRate, 5);
        EXPECT_FALSE(t[i]->ActiveInHierarchy());
    }
}

TEST_F(MainScene, FadeOverlayCoversTheWholeUiAndLetsTapsThrough) {
    Object* fade = WithScript("FadeControl");
    ASSERT_NE(fade, nullptr);
    Object* ui = fade->Parent();
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(fade->SiblingIndex(), ui->ChildCount() - 1) << "drawn last, over every screen";
    // Finding the screens under the same parent shows that the overlay is last among the right
    // siblings.
    EXPECT_NE(ui->Find("Screens"), nullptr);
    EXPECT_TRUE(fade->isUI);
    EXPECT_EQ(fade->rect.anchorMin, (Vec2{0, 0}));
    EXPECT_EQ(fade->rect.anchorMax, (Vec2{1, 1}));
    // The anchors already span the parent from corner to corner, so the size must add nothing to
    // it.
    EXPECT_EQ(fade->rect.size, (Vec2{0, 0}));
    ASSERT_NE(fade->picture, nullptr);
    EXPECT_FALSE(fade->picture->raycast);
    // The file itself stores opaque black, which matches the scene opening from black.
    EXPECT_EQ(fade->picture->color, (Color{0, 0, 0, 1}));
}
