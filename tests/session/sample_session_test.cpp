// Scripted sessions on the engine's sample scene, through the real binary:
// the event lines a tester's tool reads, and how script errors stop a run.
#include <gtest/gtest.h>

#include "common/run_game.h"
#include "platform/scene_file.h"

using namespace testing_support;

// Say has to be pressed while the panel is still open, and Close comes last, so the run's final
// screen event is panelUI being hidden.
TEST(SampleSession, PrintsTheEventsAPlayerWouldNotice) {
    TempDir d;
    // The script checks two uses of the number sign: #1 inside a path picks a child by position,
    // while one after a space starts a comment that runs to the end of the line.
    auto r = RunGame(d, R"(# a tap on Say, then Close
wait 0.3
press Canvas/#1/Say   # a child by position
dump
press Canvas/Panel/Close
)",
                     {"--scene", "Sample", "--seed", "1"});
    // Stops here on a failed run, because the checks below index into events that such a run may
    // never have printed.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (auto& e : r.events) {
        EXPECT_TRUE(e.contains("t") && e["t"].is_number()) << e.dump();
        EXPECT_TRUE(e.contains("event")) << e.dump();
    }
    auto screens = r.Of("screen");
    // Three is the least that keeps screens[1] and screens.back() two different events, so the
    // title and the panel are not checked on the same one.
    ASSERT_GE(screens.size(), 3u);
    EXPECT_EQ(screens[1]["name"], "titleUI");
    EXPECT_EQ(screens[1]["shown"], true);
    EXPECT_DOUBLE_EQ(screens[1]["t"].get<double>(), 0.2);  // the title's 0.2 s wait lands on a frame
    EXPECT_EQ(screens.back()["name"], "panelUI");
    EXPECT_EQ(screens.back()["shown"], false);

    auto labels = r.Of("label");
    // The count covers the whole run, so neither the start-up nor the press on Close may report a
    // label change of its own.
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0]["path"], "Canvas/Panel/Message");
    EXPECT_EQ(labels[0]["text"], "Pressed 1 time");
    auto sounds = r.Of("sound");
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0]["clip"], "click");
    EXPECT_EQ(sounds[0]["action"], "once");
    // at(0) throws when there is no such event, which fails the test instead of reading an element
    // that is not there.
    EXPECT_EQ(r.Of("camera").at(0)["index"], 1);
    EXPECT_EQ(r.Of("log").at(0)["text"], "sample pressed");

    auto dump = r.Of("dump").at(0);
    // JSON arrays compare in order, so the title must be listed before the panel. Both are still
    // open because the dump runs before Close is pressed.
    EXPECT_EQ(dump["screens"], platform::Json::parse(R"(["titleUI","panelUI"])"));
    EXPECT_EQ(dump["camera"], 1);
}

TEST(SampleSession, ScriptErrorsStopTheRunWithTheLineAndAReason) {
    struct Case {
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        {"wait 0.1\npress Canvas/Panel/Close\npress Canvas/Panel/Say\n", ":3: press Canvas/Panel/Say: the button is hidden"},
        {"press Canvas/Nothing\n", ":1: press Canvas/Nothing:"},
        {"jump 3\n", ":1:"},
        {"wait soon\n", ":1:"},
        {"rig int 1.5\n", ":1:"},
        {"call NoSuchOperation\n", ":1:"},
        {"date 2026/13/40\n", ":1:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        TempDir d;
        auto r = RunGame(d, c.script, {"--scene", "Sample"});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // rfind with position 0 can only match at the very start, so this is a prefix test:
        // nothing may be printed to the error stream ahead of the message.
        EXPECT_EQ(r.err.rfind("chibicup: ", 0), 0u) << r.err;
    }
}

// Both runs use the same folder, so whatever the first leaves there must not change the second.
// The whole output is compared as text, times and order included.
TEST(SampleSession, SameSeedSameEventStream) {
    TempDir d;
    const char* script = "wait 0.5\npress Canvas/Panel/Say\npress Canvas/Panel/Say\ndump\n";
    auto a = RunGame(d, script, {"--scene", "Sample", "--seed", "9"});
    auto b = RunGame(d, script, {"--scene", "Sample", "--seed", "9"});
    // Without this, two runs that failed in the same way would count as equal.
    ASSERT_EQ(a.exitCode, 0) << a.err;
    EXPECT_EQ(a.out, b.out);
}

TEST(SampleSession, BadOptionsAndMalformedScenesAreReported) {
    TempDir d;
    // Headless play needs a script, so the error has to name the option that is absent.
    auto r = RunProgram({CHIBI_BINARY, "--headless"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("--script"), std::string::npos);
    r = RunProgram({CHIBI_BINARY, "--frame-time", "-1"});
    EXPECT_EQ(r.exitCode, 2);
    auto help = RunProgram({CHIBI_BINARY, "--help"});
    EXPECT_EQ(help.exitCode, 0);
    // The words mix command-line options with script commands, so the help text must cover both.
    for (const char* word : {"--headless", "--script", "--data-dir", "--seed", "--frame-time", "press", "call",
                             "wait", "frames", "date", "rig", "dump"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;

    std::string scene = d.path + "/Broken.json";
    FILE* f = std::fopen(scene.c_str(), "w");
    // This is well-formed JSON, but the size has one number instead of two. The error therefore
    // comes from reading the scene, and it gives the place as a path of keys and indexes.
    std::fputs("{\"objects\": [\n  {\"name\": \"A\", \"rect\": {\"size\": [1]}}\n]}\n", f);
    // Closing flushes the text to disk before the other process opens the file.
    std::fclose(f);
    r = RunGame(d, "frames 1\n", {"--scene", scene});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.err.find("Broken.json"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("/objects/0/rect/size"), std::string::npos) << r.err;
}

// A button bound to something the game cannot do is a broken scene file: the
// start-up stops with exit 3 and the file and place of the binding, before
// any tap (an include names its own file).
TEST(SampleSession, BrokenBindingsStopTheStartUpNamingThePlace) {
    // button is the JSON value pasted in after the "button" key. The other three are joined into
    // one string that must appear unbroken in the error output.
    struct Case {
        const char* button;
        const char* file;
        const char* place;
        const char* why;
    };
    // A bad value is reported at its own key, while a number that is absent is reported at the
    // button itself. In the second case the first onClick entry is valid, so the place must say
    // onClick/1.
    const Case cases[] = {
        {R"({"call": "NoSuchOperation"})", "Bad.json", ": /objects/0/children/1/button/call: ", "unknown operation NoSuchOperation"},
        {R"({"onClick": [{"call": "Hide", "target": ".."}, {"call": "ChangeMenu", "arg": 7}]})", "Bad.json",
         ": /objects/0/children/1/button/onClick/1/arg: ", "ChangeMenu takes 0 to 6, not 7"},
        {R"({"call": "ChangeMenu"})", "Bad.json", ": /objects/0/children/1/button: ", "ChangeMenu needs a number"},
        {R"({"call": "StartGame", "arg": 1})", "Bad.json", ": /objects/0/children/1/button/arg: ", "StartGame takes no number"},
        {R"({"onClick": [{"call": "Show", "target": "../Nowhere"}]})", "Bad.json",
         ": /objects/0/children/1/button/onClick/0/target: ", "Show finds no object at ../Nowhere"},
        {R"({"call": "Hide", "arg": 2})", "Bad.json", ": /objects/0/children/1/button/arg: ", "Hide takes no number"},
        {R"({"call": "Nope"})", "part.json", ": /objects/0/button/call: ", "unknown operation Nope"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        TempDir d;
        auto write = [&](const std::string& name, const std::string& text) {
            FILE* f = std::fopen((d.path + "/" + name).c_str(), "w");
            std::fputs(text.c_str(), f);
            std::fclose(f);
        };
        // The file expected in the message also decides where the broken button goes: straight
        // into Bad.json, or into part.json, which Bad.json then includes.
        const bool included = std::string(c.file) == "part.json";
        std::string button = std::string(R"({"name": "B", "rect": {"size": [100, 40]}, "button": )") + c.button + "}";
        write("part.json", R"({"objects": [)" + button + "]}");
        // The valid button Ok is child 0, so the broken one is child 1 in Bad.json. Inside
        // part.json the same button is the first object, which gives /objects/0.
        write("Bad.json", std::string(R"({"objects": [{"name": "Canvas", "rect": {"stretch": true}, "children": [)") +
                              R"({"name": "Ok", "rect": {"size": [100, 40]}, "button": {"call": "MenuSound"}}, )" +
                              (included ? std::string(R"({"include": "part.json"})") : button) + "]}]}");
        auto r = RunGame(d, "frames 1\n", {"--scene", d.path + "/Bad.json"});
        EXPECT_EQ(r.exitCode, 3) << r.err;
        EXPECT_NE(r.err.find(std::string(c.file) + c.place + c.why), std::string::npos) << r.err;
        // No screen or sound event may appear, which shows that bindings are checked before the
        // scene starts to play.
        EXPECT_TRUE(r.Of("screen").empty() && r.Of("sound").empty()) << r.out;
    }
}

TEST(SampleSession, VersionComesFromTheBuild) {
    auto r = RunProgram({CHIBI_BINARY, "--version"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, std::string("chibicup ") + CHIBI_VERSION + "\n");
    EXPECT_NE(RunProgram({CHIBI_BINARY, "--help"}).out.find("--version"), std::string::npos);
#ifdef CHIBI_SIM_BINARY
    r = RunProgram({CHIBI_SIM_BINARY, "--version"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, std::string("chibicup-sim ") + CHIBI_VERSION + "\n");
#endif
    // The corner label a player reads says the same major.minor.
    auto scene = platform::LoadSceneFile(CHIBI_SOURCE_DIR "/assets/scenes/Main.json");
    platform::Object* label = scene->Find("Game/Screens/Version");
    // Both the object and its label part can be null, and the text is read through both below.
    ASSERT_TRUE(label && label->label);
    std::string version = CHIBI_VERSION;
    // The inner find gives the first dot and the outer one the second, so 1.4.2 is cut to 1.4.
    // With fewer than two dots find returns npos, and substr keeps the whole version.
    EXPECT_EQ(label->label->text, "Chibi Cup " + version.substr(0, version.find('.', version.find('.') + 1)));
}
