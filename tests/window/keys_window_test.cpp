// The window played with the keyboard alone (xdotool on the test's display):
// from the title to a cup's first turn, F11 into fullscreen and back, and the
// run's journal replayed headless to the same event lines, since a key's
// press goes the way of a tap.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "common/run_game.h"
#include "display.h"

using namespace testing_support;
using platform::Json;

TEST(KeysWindow, TheTitleToABattleTurnWithKeysAloneAndF11ToFullscreenAndBack) {
    REQUIRE_DISPLAY();
    if (RunProgram({"/bin/sh", "-c", "command -v xdotool"}).exitCode != 0)
        GTEST_SKIP() << "xdotool is missing (scripts/install-deps window)";
    TempDir dir;
    std::string data = dir.path + "/data", again = dir.path + "/again";
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(again);
    // Today's box already taken: the title leads straight to the menu.
    const std::string save =
        R"({"gold":0,"rarity":3,"date":"2026/03/07","units":[{"selected":1,"name":"Aiko","model":12,)"
        R"("animation":105,"face":5,"rarity":3,"hp":200,"moves":[{"name":"SwiftKick","type":0,"amount":100,)"
        R"("rate":50,"animation":16}]}]})";
    std::ofstream(data + "/Save.data") << save;
    std::ofstream(again + "/Save.data") << save;
    // Start; Down Down to Cups; the first cup; Yes; the intro's Start; the
    // move; Confirm; then F11 twice. The pointer never presses. Each key
    // waits for what the last one showed (the event lines, line-buffered by
    // stdbuf, whose preload an ASan build is told to accept), so a slow
    // machine only makes it slower.
    std::string out = dir.path + "/play.txt";
    std::string play =
        "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\" stdbuf -oL " + std::string(CHIBI_BINARY) + " --data-dir " + data +
        " --seed 3 --date 2026/03/07 --window-size 1280x720 >" + out + " 2>" + dir.path + "/play.err & pid=$!; "
        "saw() { n=0; until grep -q \"$1\" " + out + "; do n=$((n+1)); [ $n -gt 150 ] && return 1; sleep 0.2; done; sleep 0.4; }; "
        "saw '\"titleUI\",\"shown\":true' || exit 9; "
        "w=$(xdotool search --name '^Chibi Cup$' | head -1); xdotool windowfocus $w; sleep 0.3; "
        "k() { xdotool key --window $w \"$1\"; }; "
        "k Return; saw '\"mainMenuUI\",\"shown\":true' || exit 10; "
        "k Down; sleep 0.2; k Down; sleep 0.2; k Return; saw '\"battleSelectUI\",\"shown\":true' || exit 11; "
        "k Return; saw '\"confirmBoxUI\",\"shown\":true' || exit 12; "
        "k Return; saw '\"introUI\",\"shown\":true' || exit 13; "
        "k Return; saw '\"buttonsUI\",\"shown\":true' || exit 14; "
        "k Return; saw 'hit rate' || exit 15; "
        "k Return; saw 'Aiko used SwiftKick' || exit 16; sleep 2; "
        "k F11; sleep 2; k F11; sleep 2; kill -TERM $pid; wait $pid";
    auto r = RunProgram({"/usr/bin/timeout", "90", "/bin/sh", "-c", play});
    ASSERT_EQ(r.exitCode, 0) << "stopped at step " << r.exitCode << ": " << r.err;

    std::ifstream pf(out);
    std::string played((std::istreambuf_iterator<char>(pf)), std::istreambuf_iterator<char>());
    std::vector<Json> events;
    std::istringstream lines(played);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) events.push_back(Json::parse(line));
    std::string said;
    bool intro = false;
    for (auto& e : events) {
        if (e["event"] == "label" && e["path"] == "Game/Screens/Battle/Hud/Message") said += e["text"].get<std::string>() + "|";
        if (e["event"] == "screen" && e["name"] == "introUI" && e["shown"] == true) intro = true;
    }
    EXPECT_TRUE(intro) << played.substr(0, 3000);
    EXPECT_NE(said.find("Aiko used SwiftKick!"), std::string::npos) << said;

    std::vector<std::string> journals;
    for (auto& e : std::filesystem::directory_iterator(data + "/Journal")) journals.push_back(e.path().string());
    ASSERT_EQ(journals.size(), 1u);
    std::ifstream jf(journals[0]);
    std::string jt((std::istreambuf_iterator<char>(jf)), std::istreambuf_iterator<char>());
    // The keys' presses, in order, as taps on the buttons they focused.
    size_t at = 0;
    for (const char* path : {"Game/Screens/Title/Start", "Game/Screens/MainMenu/Cups", "Game/Screens/BattleSelect/Cup0/Enter",
                             "Game/Screens/ConfirmBox/Panel/Yes", "Game/Screens/Battle/Intro/Start",
                             "Game/Screens/Battle/Buttons/Group0/Move0", "Game/Screens/Battle/Buttons/Confirm"}) {
        at = jt.find(std::string(" ") + path + "\n", at);
        ASSERT_NE(at, std::string::npos) << path << " was not pressed:\n" << jt.substr(0, 3000);
    }
    // F11: the window took the whole screen (the test's display is
    // 1600x1000 when it is our own Xvfb), then its old size again.
    size_t full = jt.find(" 1280 720\n");
    ASSERT_NE(full, std::string::npos) << jt.substr(0, 3000);
    size_t grown = std::string::npos;
    for (size_t p = jt.find("\nv ", full); p != std::string::npos; p = jt.find("\nv ", p + 1)) {
        std::istringstream v(jt.substr(p + 3, 40));
        long frame = 0, w = 0, h = 0;
        v >> frame >> w >> h;
        if (grown == std::string::npos && w > 1280 && h > 720) grown = p;
        else if (grown != std::string::npos && w == 1280 && h == 720) {
            full = p;
            break;
        }
    }
    EXPECT_NE(grown, std::string::npos) << "F11 did not make the window fullscreen:\n" << jt.substr(0, 3000);
    EXPECT_GT(full, grown) << "the second F11 did not bring back the 1280x720 window";

    auto rep = RunProgram({CHIBI_BINARY, "--replay", journals[0], "--headless", "--data-dir", again});
    ASSERT_EQ(rep.exitCode, 0) << rep.err;
    EXPECT_EQ(rep.out, played);
}
