// The game played as a scripted session in its window: screenshots of the
// title, the main menu, a box being opened, the roster and a battle turn,
// checked for the scene and screen the script expects (never against stored
// pictures).
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <fstream>

#include "common/run_game.h"
#include "display.h"
#include "platform/layout.h"
#include "platform/scene_file.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

using namespace testing_support;
using platform::Json;

namespace {

struct Image {
    int w = 0, h = 0;
    std::vector<uint8_t> px;
    bool Load(const std::string& path) {
        int n = 0;
        unsigned char* d = stbi_load(path.c_str(), &w, &h, &n, 3);
        if (!d) return false;
        px.assign(d, d + size_t(w) * h * 3);
        stbi_image_free(d);
        return true;
    }
    const uint8_t* At(int x, int y) const { return &px[size_t((y * w + x) * 3)]; }
    int Distinct() const {
        std::set<int> c;
        for (size_t i = 0; i + 2 < px.size(); i += 3 * 53) c.insert(px[i] << 16 | px[i + 1] << 8 | px[i + 2]);
        return int(c.size());
    }
    template <class F> int Count(platform::Rect r, F f) const {
        int n = 0;
        for (int y = std::max(0, int(r.y)); y < std::min(h, int(r.y + r.h)); ++y)
            for (int x = std::max(0, int(r.x)); x < std::min(w, int(r.x + r.w)); ++x) n += f(At(x, y));
        return n;
    }
};

// Where an element of the main scene lies on a 1280x720 window.
platform::Rect Place(const std::string& path) {
    static auto scene = platform::LoadSceneFile(std::string(CHIBI_SOURCE_DIR) + "/assets/scenes/Main.json");
    platform::Object* target = scene->Find(path);
    platform::Rect found{};
    platform::WalkUi(*scene, {0, 0, 1280, 720}, [&](platform::Object& o, const platform::UiBox& b) {
        if (&o == target) found = b.rect;
        return true;
    });
    return found;
}

bool Yellow(const uint8_t* p) { return p[0] > 200 && p[1] > 150 && p[2] < 120; }
bool Green(const uint8_t* p) { return p[1] > 150 && p[0] < 140 && p[2] < 140; }

}  // namespace

TEST(WindowSession, ScreenshotsShowTheScreensTheScriptReaches) {
    REQUIRE_DISPLAY();
    TempDir dir;
    std::string shot = dir.path + "/";
    std::string script = "wait 1.5\n"
                         "screenshot " + shot + "title.png\ndump\n"
                         "press Game/Screens/Title/Start\nwait 1.2\n"
                         "screenshot " + shot + "menu.png\ndump\n"
                         "press Game/Screens/ObtainBox/Panel/Okay\nwait 2.0\n"
                         "screenshot " + shot + "chest.png\ndump\n"
                         "wait 14.5\n"
                         "screenshot " + shot + "roster.png\ndump\n"
                         "press Game/Screens/UnitPreview/Detail/Slot1\n"
                         "press Game/Screens/UnitPreview/Detail/Close\n"
                         "press Game/Screens/Units/Back\nwait 1.2\n"
                         "press Game/Screens/MainMenu/Cups\nwait 1.2\n"
                         "press Game/Screens/BattleSelect/Cup0/Enter\n"
                         "press Game/Screens/ConfirmBox/Panel/Yes\nwait 1.0\n"
                         "screenshot " + shot + "intro.png\ndump\n"
                         "press Game/Screens/Battle/Intro/Start\nwait 0.3\n"
                         "screenshot " + shot + "battle.png\ndump\n";
    std::string file = dir.path + "/tour.txt";
    std::ofstream(file) << script;
    auto r = RunProgram({CHIBI_BINARY, "--script", file, "--data-dir", dir.path + "/data", "--seed", "7", "--date", "2026/03/07"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto shots = r.Of("screenshot");
    auto dumps = r.Of("dump");
    ASSERT_EQ(shots.size(), 6u) << r.err;
    ASSERT_EQ(dumps.size(), 6u);

    struct Expect {
        const char* name;
        int camera;
        const char* screen;
    } expect[] = {{"title", 0, "titleUI"}, {"menu", 0, "obtainBoxUI"}, {"chest", 5, nullptr},
                  {"roster", 1, "unitPreviewUI"}, {"intro", 7, "introUI"}, {"battle", 7, "battleUI"}};
    std::map<std::string, Image> img;
    for (size_t i = 0; i < std::size(expect); ++i) {
        const auto& e = expect[i];
        EXPECT_EQ(shots[i]["width"], 1280);
        Image& im = img[e.name];
        ASSERT_TRUE(im.Load(shot + e.name + ".png")) << e.name;
        ASSERT_EQ(im.w, 1280);
        ASSERT_EQ(im.h, 720);
        EXPECT_GT(im.Distinct(), 60) << e.name << " looks blank";
        EXPECT_EQ(dumps[i]["camera"], e.camera) << e.name;
        if (e.screen) {
            bool shown = false;
            for (auto& s : dumps[i]["screens"]) shown |= s == e.screen;
            EXPECT_TRUE(shown) << e.name << " should show " << e.screen << ": " << dumps[i]["screens"].dump();
        }
    }
    // the title's start button, yellow where the scene puts it
    platform::Rect start = Place("Game/Screens/Title/Start");
    ASSERT_GT(start.w, 0);
    EXPECT_GT(img["title"].Count(start, Yellow), int(start.w * start.h * 0.4f));
    // the daily box popup's button
    platform::Rect okay = Place("Game/Screens/ObtainBox/Panel/Okay");
    EXPECT_GT(img["menu"].Count(okay, Yellow), int(okay.w * okay.h * 0.3f));
    // the popup's dimmer covers the window evenly, up to its very edges: the
    // outermost pixels match those 3 px further in (no lighter frame)
    // (the version badge stands on the bottom edge, at its left end: that
    // edge is looked at right of it)
    const Image& menu = img["menu"];
    std::string frame;
    auto check = [&](int x, int y, int inX, int inY) {
        const uint8_t *a = menu.At(x, y), *b = menu.At(inX, inY);
        if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 12)
            frame += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
    };
    for (int k = 40; k < 1240; k += 40) {
        check(k, 0, k, 3);
        if (k > 200) check(k, 719, k, 716);
        if (k < 720) check(0, k, 3, k), check(1279, k, 1276, k);
    }
    EXPECT_EQ(frame, "") << "the dimmer's edge differs from its inside at";
    // the chest stands in the middle of the chest camera's view: not sky, not ground
    const Image& chest = img["chest"];
    const uint8_t* sky = chest.At(640, 20);
    int chestPixels = chest.Count({440, 200, 400, 400}, [sky](const uint8_t* p) {
        return std::abs(p[0] - sky[0]) + std::abs(p[1] - sky[1]) + std::abs(p[2] - sky[2]) > 120 && !Green(p);
    });
    EXPECT_GT(chestPixels, 8000);
    // in battle both health bars are full and green
    int green = img["battle"].Count({0, 0, 1280, 300}, Green);
    EXPECT_GT(green, 4000);
    // the round's intro leaves the opponent in view: where the fight shows
    // it (same camera, no HUD there yet), the intro shows the same pixels,
    // bar its idle motion
    int same = 0, seen = 0;
    for (int y = 250; y < 460; y += 3)
        for (int x = 790; x < 920; x += 3) {
            const uint8_t *a = img["intro"].At(x, y), *b = img["battle"].At(x, y);
            same += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) < 40;
            ++seen;
        }
    EXPECT_GT(same, seen * 7 / 10) << "the intro panel hides the opponent";
    // the roster shot differs from the chest shot a lot (a new screen over a new camera)
    int diff = 0;
    for (size_t i = 0; i < chest.px.size(); i += 3 * 31) diff += std::abs(chest.px[i] - img["roster"].px[i]) > 40;
    EXPECT_GT(diff, 3000);
}

TEST(WindowSession, HeadlessRunsSayScreenshotsNeedTheWindow) {
    TempDir dir;
    auto r = RunGame(dir, "wait 0.1\nscreenshot " + dir.path + "/x.png\n", {"--scene", "Sample"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("screenshot needs the window renderer"), std::string::npos) << r.err;
    std::ifstream png(dir.path + "/x.png");
    EXPECT_FALSE(png.good());
}

TEST(WindowSession, NoDisplayMeansAHintNotACrash) {
    TempDir dir;
    // without DISPLAY the game explains how to run on a virtual display
    auto r = RunProgram({"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", CHIBI_BINARY, "--data-dir", dir.path});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("xvfb-run"), std::string::npos) << r.err;
}

// Played in the window with real taps (xdotool on the test's display), then
// replayed headless from its journal: the same event lines, byte for byte.
TEST(WindowSession, APlayedSessionsJournalReplaysHeadlessToTheSameEventLines) {
    REQUIRE_DISPLAY();
    if (RunProgram({"/bin/sh", "-c", "command -v xdotool"}).exitCode != 0) GTEST_SKIP() << "xdotool is missing (scripts/install-deps window)";
    TempDir dir;
    std::string data = dir.path + "/data", again = dir.path + "/again";
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(again);
    const std::string save =
        R"({"gold":500,"rarity":3,"date":"2026/03/06","units":[{"selected":1,"name":"Aiko","model":12,)"
        R"("animation":105,"face":5,"rarity":3,"hp":200,"moves":[{"name":"SwiftKick","type":0,"amount":100,)"
        R"("rate":50,"animation":16}]}]})";
    std::ofstream(data + "/Save.data") << save;
    std::ofstream(again + "/Save.data") << save;
    // Title's Start, then the daily box's Okay, then a tap on no button
    // during the opening; the game is asked to stop as a session end would.
    std::string play = std::string(CHIBI_BINARY) + " --data-dir " + data + " --date 2026/03/07 --window-size 1280x720 >" +
                       dir.path + "/play.txt 2>" + dir.path + "/play.err & pid=$!; sleep 4; "
                       "xdotool mousemove 640 618 click 1; sleep 2.5; xdotool mousemove 640 458 click 1; sleep 1; "
                       "xdotool mousemove 60 60 click 1; sleep 3; kill -TERM $pid; wait $pid";
    auto r = RunProgram({"/usr/bin/timeout", "60", "/bin/sh", "-c", play});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> journals;
    for (auto& e : std::filesystem::directory_iterator(data + "/Journal")) journals.push_back(e.path().string());
    ASSERT_EQ(journals.size(), 1u);
    std::ifstream jf(journals[0]);
    std::string jt((std::istreambuf_iterator<char>(jf)), std::istreambuf_iterator<char>());
    EXPECT_NE(jt.find("\np "), std::string::npos) << "no tap reached the game:\n" << jt.substr(0, 2000);
    auto rep = RunProgram({CHIBI_BINARY, "--replay", journals[0], "--headless", "--data-dir", again});
    ASSERT_EQ(rep.exitCode, 0) << rep.err;
    std::ifstream pf(dir.path + "/play.txt");
    std::string played((std::istreambuf_iterator<char>(pf)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(played.empty());
    EXPECT_EQ(rep.out, played);
}

// A start with everything at hand shows the title as its first frame; when
// the title keeps it waiting (slow game services here), the splash is drawn
// meanwhile, and the game goes on to the title.
TEST(WindowSession, TheSplashShowsWhileTheTitleKeepsItWaiting) {
    REQUIRE_DISPLAY();
    TempDir dir;
    std::string err = dir.path + "/start.err";
    std::string play = "CHIBI_STARTUP_TRACE=1 " + std::string(CHIBI_BINARY) + " --data-dir " + dir.path +
                       "/data --date 2026/03/07 --services-latency 0.4 >/dev/null 2>" + err +
                       " & pid=$!; for i in $(seq 200); do grep -q 'title drawn' " + err +
                       " && break; sleep 0.1; done; kill -TERM $pid; wait $pid";
    auto r = RunProgram({"/usr/bin/timeout", "60", "/bin/sh", "-c", play});
    std::ifstream f(err);
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_EQ(r.exitCode, 0) << r.err << text;
    size_t splash = text.find("first frame (Boot) drawn"), title = text.find("title drawn");
    ASSERT_NE(splash, std::string::npos) << text;
    ASSERT_NE(title, std::string::npos) << text;
    EXPECT_LT(splash, title);
    EXPECT_EQ(text.find("first frame", splash + 1), std::string::npos) << "one first frame: " << text;
}
