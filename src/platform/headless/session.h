// Scripted sessions: the game driven by a script at a fixed frame time,
// printing one JSON event line per event (platform/events.h). The headless
// runner is this over a host; the window runs the same sessions drawn.
//
// Script: one command per line; "#" at the start of a line or as a word of
// its own starts a comment ("UI/#2" is a path). Built-in commands:
//   press PATH          tap the button at that scene path as a player could
//                       (refused when hidden, disabled, absent, covered or
//                       scrolled out of view); runs one frame
//   call OP [ARG]       call a button operation by name; runs one frame
//   wait SECONDS        run frames until that much game time has passed
//   frames N            run N frames
//   date YYYY/MM/DD     set the local date (the time of day goes on)
//   rig int N...        queue the next integer draws of the shared random source
//   rig real X...       queue the next real draws
//   dump                print a `dump` event: visible screens, visible labels,
//                       the enabled camera, and what subsystems add (gold, ...)
// Subsystems add commands through the registry below, and options, dump
// fields and setup hooks through the host's (platform/host.h).
// The first frame (game time 0) runs with the first command that needs one.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/host.h"

namespace platform::headless {

class Session;

struct CommandSpec {
    std::string name, usage, help;
    std::function<void(Session&, const std::vector<std::string>& args)> fn;
};

struct CommandRegistry {
    std::vector<CommandSpec> commands;
    static CommandRegistry& Get();
};

// Registers the built-in commands and, once, the game's extensions.
void EnsureRegistered(const Game& game);

// argv -> options; throws SessionError with a message for bad arguments.
Options ParseOptions(const Game& game, int argc, char** argv);
std::string HelpText(const Game& game);

class Session : public Host {
public:
    Session(Options opts, const Game& game);

    // Runs a script file; returns the process exit code (0, or 2 on a script
    // error, with the message on stderr; 3 on a scene-file error).
    int RunScriptFile(const std::string& path);
    // Runs one command line; throws SessionError.
    void RunLine(const std::string& line);
};

// The headless entry: the script of --script at a fixed step. Exit code as
// RunScriptFile's.
int RunHeadless(const Options& opts, const Game& game);

}  // namespace platform::headless
