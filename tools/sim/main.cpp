// chibicup-sim: dispatches to the registered commands.
#include <charconv>
#include <cstdio>
#include <cstring>

#include "platform/cmdline.h"
#include "sim.h"

namespace {

// The map is built on first use, because commands register from static objects in other source
// files, whose construction order is not fixed.
std::map<std::string, const SimCommand*>& Registry() {
    static std::map<std::string, const SimCommand*> commands;
    return commands;
}

void PrintHelp(FILE* out) {
    std::fprintf(out,
                 "chibicup-sim: designers' tool for Chibi Cup's game data and rules.\n"
                 "\n"
                 "Usage: chibicup-sim <command> [options]\n"
                 "       chibicup-sim --help | --version | <command> --help\n"
                 "\n"
                 "Commands:\n");
    for (const auto& [name, cmd] : Registry()) {
        std::fprintf(out, "\n  chibicup-sim %s\n", cmd->usage);
        // Indent every line of the help text.
        const char* p = cmd->help;
        // Each pass prints one line by length, since the text is not cut up. For "ab\ncd" it
        // prints two characters, steps over the newline, then prints "cd" up to the terminator.
        while (*p) {
            const char* end = std::strchr(p, '\n');
            size_t len = end ? static_cast<size_t>(end - p) : std::strlen(p);
            std::fprintf(out, "      %.*s\n", static_cast<int>(len), p);
            p += len;
            if (*p == '\n') ++p;
        }
    }
}

}  // namespace

// The registry keeps the address of the command, so the object must live as long as the program
// looks commands up. A second command of the same name replaces the first.
SimCommand::SimCommand(const char* n, const char* u, const char* h, int (*r)(const std::vector<std::string>&))
    : name(n), usage(u), help(h), run(r) {
    Registry()[name] = this;
}

namespace sim {

const std::map<std::string, const SimCommand*>& Commands() { return Registry(); }

// Problems come back in the error field rather than as exceptions; the caller must check it before
// using the values.
Options ParseOptions(const std::vector<std::string>& args, const std::vector<std::string>& known) {
    // The game's own command-line parser; the messages are the tool's.
    std::vector<platform::CmdOption> table;
    for (const auto& k : known) table.push_back({k, true, false, {}, "a value"});
    platform::CmdLine line;
    platform::CmdProblem p = platform::ParseCmdLine(args, table, line);
    Options o;
    switch (p.kind) {
        case platform::CmdProblem::None: break;
        case platform::CmdProblem::Unexpected: o.error = "unexpected argument '" + p.arg + "'"; return o;
        case platform::CmdProblem::Unknown: o.error = "unknown option '" + p.arg + "'"; return o;
        case platform::CmdProblem::NeedsValue: o.error = "option '" + p.arg + "' needs a value"; return o;
        case platform::CmdProblem::Twice: o.error = "option '" + p.arg + "' given twice"; return o;
        case platform::CmdProblem::Invalid: o.error = p.message; return o;
    }
    for (auto& [key, vals] : line.values) o.values[key] = vals.back();
    return o;
}

// A missing key returns the fallback without a range check. With no fallback, or on a bad value,
// the result is empty and error is set.
std::optional<int64_t> Options::Int(const std::string& key, int64_t lo, int64_t hi, std::optional<int64_t> fallback) {
    auto it = values.find(key);
    if (it == values.end()) {
        if (!fallback) error = "option '--" + key + "' is required";
        return fallback;
    }
    const std::string& s = it->second;
    int64_t v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be used up: "-1" passes, while "12x" stops at the x and is refused. A
    // number too big for 64 bits also gets this message.
    if (ec != std::errc() || ptr != s.data() + s.size() || s.empty()) {
        error = "option '--" + key + "' wants a whole number, not '" + s + "'";
        return std::nullopt;
    }
    if (v < lo || v > hi) {
        error = "option '--" + key + "' must be from " + std::to_string(lo) + " to " + std::to_string(hi);
        return std::nullopt;
    }
    return v;
}

// Status 2 marks a wrong command line, as in main(); a command that throws ends with 1.
int UsageError(const SimCommand& cmd, const std::string& message) {
    std::fprintf(stderr, "chibicup-sim: %s: %s\nusage: chibicup-sim %s\n", cmd.name, message.c_str(), cmd.usage);
    return 2;
}

}  // namespace sim

int main(int argc, char** argv) {
    if (argc < 2) {
        PrintHelp(stderr);
        return 2;
    }
    std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        PrintHelp(stdout);
        return 0;
    }
    if (name == "--version") {
        std::puts("chibicup-sim " CHIBI_VERSION);
        return 0;
    }
    auto it = Registry().find(name);
    if (it == Registry().end()) {
        std::fprintf(stderr, "chibicup-sim: unknown command '%s' (try --help)\n", name.c_str());
        return 2;
    }
    std::vector<std::string> args(argv + 2, argv + argc);
    // Looked for before the command runs, so help works at any position and even beside options
    // that would be refused.
    for (const auto& a : args) {
        if (a == "--help" || a == "-h") {
            std::printf("usage: chibicup-sim %s\n\n%s\n", it->second->usage, it->second->help);
            return 0;
        }
    }
    // Exceptions from a command end here as one line on stderr instead of aborting the program.
    try {
        return it->second->run(args);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "chibicup-sim: %s: %s\n", name.c_str(), e.what());
        return 1;
    }
}
