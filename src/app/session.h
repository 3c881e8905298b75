// Scripted sessions: the game without a window, driven by a script at a
// fixed frame time, printing one JSON event line per event (platform/events.h).
//
// Script: one command per line; "#" at the start of a line or as a word of
// its own starts a comment ("UI/#2" is a path). Built-in commands:
//   press PATH          tap the button at that scene path (refused when hidden,
//                       disabled or absent); runs one frame
//   call OP [ARG]       call a button operation by name; runs one frame
//   wait SECONDS        run frames until that much game time has passed
//   frames N            run N frames
//   date YYYY/MM/DD     set the local date (the time of day goes on)
//   rig int N...        queue the next integer draws of the shared random source
//   rig real X...       queue the next real draws
//   dump                print a `dump` event: visible screens, visible labels,
//                       the enabled camera, and what subsystems add (gold, ...)
// Subsystems add commands, options and dump fields through the registry below.
// The first frame (game time 0) runs with the first command that needs one.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace app {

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
    // Options added by subsystems, by name without dashes: every value given.
    std::map<std::string, std::vector<std::string>> extra;
};

class SessionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Session;

struct CommandSpec {
    std::string name, usage, help;
    std::function<void(Session&, const std::vector<std::string>& args)> fn;
};

struct OptionSpec {
    std::string name;       // without the leading dashes
    std::string valueName;  // empty: a flag
    std::string help;
    bool repeatable = false;
    // Checks a value at parse time; returns an error text or "".
    std::function<std::string(const std::string&)> check;
};

struct SessionRegistry {
    std::vector<CommandSpec> commands;
    std::vector<OptionSpec> options;
    std::map<std::string, std::function<platform::Json(Session&)>> dumpFields;
    // Run once the engine exists and before the first frame (set up clients
    // from options, ...), and when the game is started again on the same data.
    std::vector<std::function<void(Session&)>> onSetup;
    static SessionRegistry& Get();
};

// Subsystems' additions to sessions (commands, options, dump fields).
void RegisterSessionExtensions();

// argv -> options; throws SessionError with a message for bad arguments.
Options ParseOptions(int argc, char** argv);
std::string HelpText();

class Session {
public:
    explicit Session(Options opts);
    ~Session();

    const Options& options() const { return opts_; }
    platform::Engine& engine() { return *engine_; }
    platform::Scene* scene() { return engine_->ActiveScene(); }

    // Runs a script file; returns the process exit code (0, or 2 on a script
    // error, with the message on stderr).
    int RunScriptFile(const std::string& path);
    // Runs one command line; throws SessionError.
    void RunLine(const std::string& line);

    void EnsureStarted();
    void RunFrames(uint64_t n);
    void WaitSeconds(double s);
    platform::Json Dump();

    // The button at `path` as a player could tap it, or a SessionError.
    platform::Object* TappableButton(const std::string& path);

    // Where event lines go (stdout by default).
    std::function<void(const std::string&)> out;

    // Ends this run of the game and starts it again on the same data folder:
    // a fresh engine, the record read back from disk.
    void Restart();

private:
    void Setup();
    Options opts_;
    std::unique_ptr<platform::Engine> engine_;
    bool started_ = false;
    platform::Flicks frameFlicks_ = 0;
};

// The start scene by default: the boot scene when the assets have one.
std::string DefaultStartScene();

}  // namespace app
