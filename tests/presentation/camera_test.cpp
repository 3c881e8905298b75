// The camera rig: one camera draws at a time, chosen by child position.
#include "stage.h"

using namespace platform;
using stage::Stage;

namespace {

std::vector<int> Enabled(const CameraController* c) {
    std::vector<int> on;
    for (size_t i = 0; i < c->cameras.size(); ++i)
        if (c->cameras[i]->camera->enabled) on.push_back(int(i));
    return on;
}

}  // namespace

TEST(CameraController, OnlyCameraZeroDrawsAfterSceneStart) {
    Stage s;
    CameraController* rig = s.AddRig();
    // The scene file may leave other cameras switched on.
    rig->gameObject->Child(3)->camera->enabled = true;
    rig->gameObject->Child(9)->camera->enabled = true;
    s.Frame();
    EXPECT_EQ(CameraController::singleton, rig);
    ASSERT_EQ(rig->cameras.size(), 10u);
    EXPECT_EQ(Enabled(rig), std::vector<int>{0});
    auto ev = s.Events("camera");
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0]["index"], 0);
}

TEST(CameraController, ChangeCameraLeavesExactlyThatCamera) {
    Stage s;
    CameraController* rig = s.AddRig();
    s.Frame();
    // A camera event is reported when a camera is switched on, so calling
    // for the camera already drawing reports nothing.
    struct Case {
        int cam;
        std::vector<int> drawing;
        bool reported;
    };
    const Case cases[] = {{5, {5}, true}, {5, {5}, false}, {9, {9}, true}, {0, {0}, true}, {7, {7}, true},
                          {8, {8}, true},
                          // outside the rig: nothing draws, as the rig has no such camera
                          {10, {}, false}, {-1, {}, false}, {2, {2}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cam);
        size_t before = s.Events("camera").size();
        rig->ChangeCamera(c.cam);
        EXPECT_EQ(Enabled(rig), c.drawing);
        EXPECT_EQ(rig->Current(), c.drawing.empty() ? -1 : c.drawing[0]);
        auto ev = s.Events("camera");
        ASSERT_EQ(ev.size(), before + (c.reported ? 1 : 0));
        if (c.reported) {
            EXPECT_EQ(ev.back()["index"], c.cam);
        }
    }
}

TEST(CameraController, IndicesFollowChildOrderNotNames) {
    Stage s;
    CameraController* rig = s.AddRig(3);
    rig->gameObject->Child(0)->Rename("Zulu");
    rig->gameObject->Child(2)->Rename("Alpha");
    s.Frame();
    rig->ChangeCamera(2);
    EXPECT_TRUE(rig->gameObject->Find("Alpha")->camera->enabled);
    EXPECT_FALSE(rig->gameObject->Find("Zulu")->camera->enabled);
}
