// The host: one object that builds the game the same way for every backend.
// It makes the engine (seeded random source, clock), hands it to the game's
// composition (scripts and operations, scene building), runs the setup hooks
// that subsystems register, loads the start scene and steps frames. The
// backends are thin entries over it that differ only in how they drive
// frames: headless/ at a fixed step from a script, gl/ from the window's
// clock, web/ from the browser's animation frames.
//
// The host knows nothing of the game: app/ fills in a `Game`, and subsystems
// add options, dump fields and setup hooks through `HostRegistry`.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/events.h"
#include "platform/focus.h"
#include "platform/journal.h"

namespace platform {

// A command line, parsed (options.cpp). Options added by subsystems are kept
// by name without dashes, with every value given.
struct Options {
    bool headless = false;
    bool help = false;
    bool version = false;
    std::string script;
    std::string dataDir;
    std::optional<uint64_t> seed;
    double frameTime = 1.0 / 60.0;
    std::string scene;  // start scene; default: the boot scene
    std::string date;   // YYYY/MM/DD for the set clock
    bool journal = true;  // record this run in the data folder's Journal/
    std::string replay;   // --replay FILE: play a journal again
    std::string report;   // --report FILE: write a problem report and exit
    std::map<std::string, std::vector<std::string>> extra;
    bool Has(const std::string& name) const { return extra.count(name) > 0; }
    // The last value of an added option, or `fallback`.
    std::string Value(const std::string& name, const std::string& fallback = "") const;
};

// A bad command line, or a script command that cannot run.
class SessionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct OptionSpec {
    std::string name;       // without the leading dashes
    std::string valueName;  // empty: a flag
    std::string help;
    bool repeatable = false;
    // Checks a value at parse time; returns an error text or "".
    std::function<std::string(const std::string&)> check;
};

class Host;

// What subsystems add to every host: options, fields of the `dump` event,
// and hooks run once the engine exists, before the first frame (set up
// clients from options, ...), and again when the game is started anew.
struct HostRegistry {
    std::vector<OptionSpec> options;
    std::map<std::string, std::function<Json(Host&)>> dumpFields;
    std::vector<std::function<void(Host&)>> onSetup;
    // Run when a backend starts playing on the wall clock (the window's and
    // the page's play, not a scripted run): clients stop waiting in lockstep.
    std::vector<std::function<void(Host&)>> onRealTime;
    static HostRegistry& Get();
};

// The game a host runs: filled in by the composition root.
struct Game {
    // Registers the scripts and the operations buttons call.
    std::function<void(Engine&)> compose;
    // Builds a scene by name (or a path ending in .json).
    std::function<std::unique_ptr<Scene>(const std::string&)> buildScene;
    // Adds the game's options, dump fields, setup hooks and session
    // commands; called once, before the first command line is parsed.
    std::function<void()> registerExtensions;
    // The build's version, for journals and problem reports.
    std::string version;
};

// Runs the game's registerExtensions, once a process.
void RegisterGameOnce(const Game& game);

// Where the scene files and fonts are (platform/assets.h: $CHIBICUP_ASSETS,
// else the installed copy beside the executable, else the build tree's);
// a SceneFileError saying where it looked when there are none.
std::string AssetsDir();
void SetAssetsDir(const std::string& dir);
// The start scene by default: the boot scene when the assets have one.
std::string DefaultStartScene();

class Host {
public:
    Host(Options opts, const Game& game);
    virtual ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    const Options& options() const { return opts_; }
    Engine& engine() { return *engine_; }
    Scene* scene() { return engine_->ActiveScene(); }
    Flicks FrameFlicks() const { return frameFlicks_; }

    // Loads the start scene and runs frame 0 (game time 0), once.
    void EnsureStarted();
    bool Started() const { return started_; }
    void RunFrames(uint64_t n);
    // Runs frames until `s` seconds of game time have passed.
    void WaitSeconds(double s);

    // What the player sees now, as the `dump` event holds it.
    Json Dump();
    // The button at `path` as a player could tap it now, or a SessionError
    // saying why not (hidden, disabled, covered, scrolled out of view).
    Object* TappableButton(const std::string& path);
    // The window size the UI is laid out for (--window-size, else 1280x720).
    int WindowWidth() const { return windowW_; }
    int WindowHeight() const { return windowH_; }
    void SetWindowSize(int w, int h) { windowW_ = w, windowH_ = h; }

    // The keys' and the gamepad's focus (focus.h) on the UI as laid out for
    // the window size. PressKey shows the ring and acts: a press goes the
    // way of a tap on the focused button (queued for the next frame, refused
    // where a tap would be), Enter with nothing to press is a tap on nothing.
    KeyFocus& Focus() { return focus_; }
    Object* FocusedButton();
    KeyFocus::Action PressKey(NavKey key);

    // The backend plays on the wall clock from now on (HostRegistry::onRealTime).
    void PlayInRealTime();
    // One frame of play on the wall clock: `seconds` since the last one, in
    // whole milliseconds (what is left over goes into the next frame), so
    // the journal keeps each frame's length in a byte and a replay steps the
    // very same frames.
    void StepPlay(double seconds);

    // Ends this run of the game and starts it again on the same data folder:
    // a fresh engine, the record read back from disk.
    void Restart();

    // The journal of this run (null when it is not recorded).
    JournalWriter* Journal() { return journal_.get(); }
    // Entries the backends add: the window's size, the page hidden or shown.
    void NoteWindowSize(int w, int h);
    void NoteVisible(bool visible);
    // Script commands and tester actions are journaled as themselves, not as
    // the taps and readings they cause: true while one runs.
    bool inCommand = false;
    // The options as the journal's header holds them (seed: the one in use).
    Json OptionsJson() const;

    // Where event lines go (stdout by default; nothing when empty).
    std::function<void(const std::string&)> out;
    // Saves what the window shows as a PNG; set by the window backend.
    std::function<void(const std::string& path)> screenshot;

private:
    void Setup();
    void StartJournal();
    void WatchEngine();
    Options opts_;
    std::unique_ptr<JournalWriter> journal_;
    void Note(char kind, const std::string& text = "");
    void FlushFrameTimes();
    std::string frameTimes_;      // frame lengths not yet written (a `D` block)
    uint64_t frameTimesFrom_ = 0;
    double playCarry_ = 0;
    uint64_t seed_ = 0;
    Flicks lastDt_ = -1;
    int noteW_ = 0, noteH_ = 0;
    const Game& game_;
    std::unique_ptr<Engine> engine_;
    bool started_ = false;
    Flicks frameFlicks_ = 0;
    int windowW_ = 1280, windowH_ = 720;
    KeyFocus focus_;
};

// Parses `--window-size` style "WxH"; false when malformed or out of range.
bool ParseSize(const std::string& v, int& w, int& h);

}  // namespace platform
