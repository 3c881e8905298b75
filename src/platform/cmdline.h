// Command lines: the one parser behind chibicup, the monkey player and
// chibicup-sim. It splits `--name VALUE`, `--name=VALUE` and flags by a
// table of known options and reports the first problem; each tool words
// its own messages, so their texts stay what scripts and people read.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace platform {

struct CmdOption {
    std::string name;        // without the dashes
    bool takesValue = true;
    bool repeatable = false;  // else a second one is an error
    std::vector<std::string> aliases;  // e.g. "-h"
    std::string valueName;   // what the value is, for messages ("a file")
};

struct CmdLine {
    // Every value given, by option name; a flag has one empty value a time.
    std::map<std::string, std::vector<std::string>> values;
    std::vector<std::string> positional;
    bool Has(const std::string& name) const { return values.count(name) > 0; }
    std::string Last(const std::string& name, const std::string& fallback = "") const;
};

struct CmdProblem {
    enum Kind { None, Unknown, NeedsValue, Twice, Unexpected, Invalid } kind = None;
    std::string arg;     // the argument as typed
    std::string option;  // the option's name, for NeedsValue, Twice and Invalid
    std::string message; // Invalid: what the value check said
    explicit operator bool() const { return kind != None; }
};

// Checks a value as it is read (in argument order); returns "" or an error.
using CmdCheck = std::function<std::string(const CmdOption&, const std::string& value)>;

// `allowPositional`: words that are not options are kept in order instead
// of being a problem. `check` sees every value before it is kept.
CmdProblem ParseCmdLine(const std::vector<std::string>& args, const std::vector<CmdOption>& known, CmdLine& out,
                        bool allowPositional = false, const CmdCheck& check = nullptr);

}  // namespace platform
