// chibicup-sim: designers' command-line tool. Each command lives in its own
// tools/sim/<name>.cpp and registers itself with a static SimCommand:
//
//   static SimCommand units{"units", "units --rarity R --count N --seed S",
//                           "Prints N generated units ...", RunUnits};
//
// `run` gets the arguments after the command name and returns the exit code
// (0 ok, 2 bad usage). Output goes to stdout, errors to stderr.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct SimCommand {
    const char* name;
    const char* usage;  // the command line, without the program name
    const char* help;   // a sentence or two; may hold newlines
    int (*run)(const std::vector<std::string>& args);

    SimCommand(const char* name, const char* usage, const char* help,
               int (*run)(const std::vector<std::string>& args));
};

namespace sim {

// Every registered command, sorted by name.
const std::map<std::string, const SimCommand*>& Commands();

// `--key value` options. Unknown keys, a missing value or a repeated key are
// errors (message in `error`).
struct Options {
    std::map<std::string, std::string> values;
    std::string error;
    bool ok() const { return error.empty(); }
    bool Has(const std::string& key) const { return values.count(key) != 0; }
    // The integer of `key`; nullopt (and `error` set) when absent and
    // required, not a whole number, or outside lo..hi.
    std::optional<int64_t> Int(const std::string& key, int64_t lo, int64_t hi, std::optional<int64_t> fallback = {});
};
Options ParseOptions(const std::vector<std::string>& args, const std::vector<std::string>& known);

// Prints "chibicup-sim: <command>: <message>" and the usage; returns 2.
int UsageError(const SimCommand& cmd, const std::string& message);

}  // namespace sim
