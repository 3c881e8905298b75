// The presentation in the real main scene, through scripted sessions as the
// designers' tools run them: event lines and dumps.
#include <gtest/gtest.h>

#include <fstream>

#include "common/run_game.h"

using testing_support::RunGame;
using testing_support::RunResult;
using testing_support::TempDir;

namespace {

// Plays short command scripts in the real game and checks the event lines and state dumps that
// come back. Each run gets its own temporary folder and a fixed seed, date and frame time, so
// event times can be compared closely. A test picks events out by kind, asserts their count before
// indexing them, and then compares times, codes or whole dumps. The order of commands in a script
// matters, because game time moves on between them.
RunResult Play(const std::string& script, const std::string& frameTime = "0.0166666666666667") {
    TempDir dir;
    return RunGame(dir, script, {"--scene", "Main", "--seed", "7", "--frame-time", frameTime, "--date", "2026/12/23"});
}

// Event times are in seconds of game time, so a difference of two of them is a duration.
double T(const platform::Json& e) { return e["t"].get<double>(); }

}  // namespace

TEST(PresentationSession, SceneStartsOnCameraZeroAndFadesInFromBlack) {
    // The three dumps fall at the start, middle and end of a fade that lasts one second.
    RunResult r = Play("frames 1\ndump\nwait 0.5\ndump\nwait 0.5\ndump\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto cams = r.Of("camera");
    ASSERT_FALSE(cams.empty());
    EXPECT_EQ(cams[0]["index"], 0);
    EXPECT_EQ(T(cams[0]), 0);
    auto d = r.Of("dump");
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0]["camera"], 0);
    EXPECT_EQ(d[0]["overlay"]["grey"], 0);
    // The bound leaves room for the little that the first frame may already have taken off.
    EXPECT_GT(d[0]["overlay"]["opacity"].get<double>(), 0.95);
    // On a one-second fade, 0.04 is a little over two frames at 60 a second, which absorbs the
    // frames the commands themselves take.
    EXPECT_NEAR(d[1]["overlay"]["opacity"].get<double>(), 0.5, 0.04);
    EXPECT_EQ(d[2]["overlay"]["opacity"], 0);
    for (const char* stand : {"unitBox", "unitPreview", "unitPlayer", "unitEnemy"}) {
        // This tells a stand that is missing from the dump apart from one that is there but empty,
        // which reads as null.
        ASSERT_TRUE(d[0]["stands"].contains(stand)) << stand;
        EXPECT_TRUE(d[0]["stands"][stand].is_null()) << stand;
    }
    EXPECT_TRUE(d[0]["chest"].is_null());
}

TEST(PresentationSession, WhiteFlashFrameByFrameAtATenthOfASecond) {
    // The two seconds let the opening fade from black finish first, so that only the flash is
    // measured.
    RunResult r = Play("wait 2\nfade white\ndump\nframes 1\ndump\nframes 1\ndump\nframes 1\ndump\nframes 1\ndump\n"
                       "frames 1\ndump\n",
                       "0.1");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto fades = r.Of("fade");
    ASSERT_FALSE(fades.empty());
    // The last fade event is the one the command caused; earlier ones may belong to the scene's
    // start.
    EXPECT_EQ(fades.back()["kind"], "white");
    auto d = r.Of("dump");
    ASSERT_EQ(d.size(), 6u);
    // Opacity moves by 0.4 a frame but is held at 1: 0.4, 0.8, then 1.0 where another step would
    // make 1.2, and back through 0.8 and 0.4 to 0. The first dump already reads 0.4, with no
    // frames command between it and the fade.
    const double expected[] = {0.4, 0.8, 1.0, 0.8, 0.4, 0.0};
    for (size_t i = 0; i < d.size(); ++i) {
        EXPECT_NEAR(d[i]["overlay"]["opacity"].get<double>(), expected[i], 1e-5) << "frame " << i;
        // The overlay stays white down to the last frame, even when its opacity has reached 0.
        EXPECT_EQ(d[i]["overlay"]["grey"], 1);
    }
}

TEST(PresentationSession, LootBoxChestTimeline) {
    // The waits place one dump shortly before the chest is removed at 7 s and the other just after
    // it.
    RunResult r = Play("wait 1.5\ncamera 5\nchest -1\nwait 6.9\ndump\nwait 0.2\ndump\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.Of("camera").back()["index"], 5);
    auto ev = r.Of("chest");
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(ev[0]["action"], "show");
    EXPECT_EQ(ev[0]["index"], 0);  // the daily box shows the Bargain Box chest
    EXPECT_EQ(ev[1]["action"], "open");
    EXPECT_EQ(ev[2]["action"], "remove");
    // Three seconds are 180 whole frames and seven are 420, so the events land on frame times and
    // the tolerance only covers rounding.
    EXPECT_NEAR(T(ev[1]) - T(ev[0]), 3.0, 1e-6);
    EXPECT_NEAR(T(ev[2]) - T(ev[0]), 7.0, 1e-6);
    auto d = r.Of("dump");
    ASSERT_EQ(d.size(), 2u);
    ASSERT_FALSE(d[0]["chest"].is_null());
    EXPECT_TRUE(d[0]["chest"]["sinking"].get<bool>());
    EXPECT_GT(d[0]["chest"]["lidDegrees"].get<double>(), 105);
    // Index 1 is the height: about a tenth of a second before its removal the chest has sunk to
    // nearly 2.9 below zero.
    EXPECT_NEAR(d[0]["chest"]["position"][1].get<double>(), -2.9, 0.05);
    EXPECT_TRUE(d[1]["chest"].is_null());
}

TEST(PresentationSession, TwoDemonstrationsTwoSecondsApartReturnToIdleAtFive) {
    // The numbers after the stand are the model, the idle animation, the face and then the moves.
    // Move 0 therefore plays 106 and move 1 plays 107.
    RunResult r = Play("wait 1\nfigure unitPreview 10 4 2 106 107\nfigure unitPreview move 0\nwait 2\n"
                       "figure unitPreview move 1\nwait 4\ndump\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::pair<double, int>> codes;
    for (auto& e : r.Of("figure")) {
        EXPECT_EQ(e["stand"], "unitPreview");
        if (e["action"] == "animate") codes.push_back({T(e), e["code"].get<int>()});
        if (e["action"] == "face") {
            EXPECT_EQ(e["code"], 2);
        }
    }
    // Four codes and not five: the second move starts before the first has returned to idle, and
    // that cancels the first return. Only one idle follows, 3 s after the second move, which makes
    // 5 s in all.
    ASSERT_EQ(codes.size(), 4u);
    EXPECT_EQ(codes[0].second, 4);
    EXPECT_EQ(codes[1].second, 106);
    EXPECT_EQ(codes[2].second, 107);
    EXPECT_EQ(codes[3].second, 4);
    // Each command runs a frame of its own: the second request comes a frame after 2 s.
    EXPECT_NEAR(codes[2].first - codes[1].first, 2.0, 0.02);
    EXPECT_NEAR(codes[3].first - codes[2].first, 3.0, 1e-6);
    auto d = r.Of("dump");
    ASSERT_EQ(d.size(), 1u);
    // Comparing the whole object also fails on an extra or missing key.
    EXPECT_EQ(d[0]["stands"]["unitPreview"], (platform::Json{{"model", 10}, {"animation", 4}, {"face", 2}}));
}

TEST(PresentationSession, CommandsRefuseWhatTheSceneDoesNotHave) {
    // These sit just past the limits or leave something out: cameras end at 9, chests at 6 and
    // models at 54. Chest -1 is valid elsewhere while camera -1 is not. The last two scripts ask
    // for a move on an empty stand and for move 1 of a figure that was given a single move.
    const char* scripts[] = {"camera 10\n", "camera -1\n", "chest 7\n", "chest x\n", "fade grey\n",
                             "show Game/Nowhere off\n", "show Game/Screens\n", "show Game/Screens maybe\n",
                             "figure unitPreview 55 4 0\n", "figure nowhere remove\n", "figure unitBox move 0\n",
                             "figure unitPreview 3 4 0 106\nfigure unitPreview move 1\n"};
    for (const char* s : scripts) {
        RunResult r = Play(s);
        EXPECT_EQ(r.exitCode, 2) << s;
        EXPECT_FALSE(r.err.empty()) << s;
    }
}

// The gallery's pictures need the stage without the screens over it: show
// takes them away and puts them back as they were.
TEST(PresentationSession, ShowHidesAndRestoresTheScreens) {
    RunResult r = Play("wait 1\ndump\nshow Game/Screens off\nframes 1\ndump\nshow Game/Screens on\nframes 1\ndump\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<platform::Json> dumps;
    for (const auto& e : r.events)
        if (e["event"] == "dump") dumps.push_back(e);
    ASSERT_EQ(dumps.size(), 3u);
    // With no screens at the start, the comparison after restoring them would prove nothing.
    EXPECT_FALSE(dumps[0]["screens"].empty());
    EXPECT_TRUE(dumps[1]["labels"].empty()) << dumps[1]["labels"].dump();
    // Whole lists are compared, so a screen that comes back in another order fails as well.
    EXPECT_EQ(dumps[2]["screens"], dumps[0]["screens"]);
    EXPECT_EQ(dumps[2]["labels"], dumps[0]["labels"]);
}

// A scene whose presentation objects are set up wrongly stops at load with a
// message naming the object, instead of failing later in play.
TEST(PresentationSession, BadScriptFieldsStopTheSceneNamingTheObject) {
    // The first member is the JSON of the only object in the scene; the second is text that the
    // error output must contain.
    struct Case {
        const char* object;
        const char* says;
    };
    // The cases run from a missing field and a path to nowhere to values of the wrong type. In the
    // list of two templates it is the number 4 that is refused, and entries count from 0, hence
    // entry 1.
    const Case cases[] = {
        {R"({"name": "Stand", "script": "QueryMaker"})", "Stand"},
        {R"({"name": "Stand", "script": "QueryMaker", "fields": {"modelTemplates": "/Nowhere"}})", "/Nowhere"},
        {R"({"name": "Stand", "script": "QueryMaker", "fields": {"modelTemplates": ["/Stand", 4]}})", "entry 1"},
        {R"({"name": "Chests", "script": "ChestMaker", "fields": {"modelTemplates": 7}})", "Chests"},
        {R"({"name": "Fade", "script": "FadeControl"})", "picture"},
        {R"({"name": "Spin", "script": "SpriteRotator", "fields": {"speed": "fast"}})", "speed"},
        {R"({"name": "Pose", "script": "QueryController", "fields": {"myFace": "smile"}})", "myFace"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        TempDir dir;
        std::string scene = dir.path + "/bad.json";
        // The unnamed stream is destroyed at the end of this statement, which writes out and
        // closes the file before the game opens it.
        std::ofstream(scene) << R"({"scene": "Bad", "objects": [)" << c.object << "]}";
        RunResult r = RunGame(dir, "frames 1\n", {"--scene", scene});
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_TRUE(r.Of("camera").empty());
    }
}
