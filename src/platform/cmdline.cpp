/*
 * Walks the arguments from left to right, matching each against the option table, and returns at
 * the first problem. Values accepted before it stay in `out`, which is not cleared on entry
 * either.
 */
#include "platform/cmdline.h"

namespace platform {

std::string CmdLine::Last(const std::string& name, const std::string& fallback) const {
    auto it = values.find(name);
    return it == values.end() || it->second.empty() ? fallback : it->second.back();
}

CmdProblem ParseCmdLine(const std::vector<std::string>& args, const std::vector<CmdOption>& known, CmdLine& out,
                        bool allowPositional, const CmdCheck& check) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const CmdOption* opt = nullptr;
        std::string value;
        bool inlineValue = false;
        // Aliases match the whole argument, dashes included, and are tried before the `--name`
        // form.
        for (const CmdOption& k : known)
            for (const std::string& alias : k.aliases)
                if (a == alias) opt = &k;
        // A bare "--" is too short to be an option and is treated as a plain word.
        if (!opt && a.size() > 2 && a.compare(0, 2, "--") == 0) {
            std::string name = a.substr(2);
            if (auto eq = name.find('='); eq != std::string::npos) {
                value = name.substr(eq + 1);
                name.resize(eq);
                inlineValue = true;
            }
            for (const CmdOption& k : known)
                if (k.name == name) opt = &k;
            if (!opt) return {CmdProblem::Unknown, a, name, ""};
        }
        if (!opt) {
            if (allowPositional) {
                out.positional.push_back(a);
                continue;
            }
            return {CmdProblem::Unexpected, a, "", ""};
        }
        if (opt->takesValue && !inlineValue) {
            if (i + 1 >= args.size()) return {CmdProblem::NeedsValue, a, opt->name, ""};
            // The next argument is taken whatever it looks like, so a value may itself begin with
            // dashes.
            value = args[++i];
        }
        if (check) {
            std::string error = check(*opt, value);
            if (!error.empty()) return {CmdProblem::Invalid, a, opt->name, error};
        }
        auto& vals = out.values[opt->name];
        // Runs after the check, so a repeated option with a bad value is reported as Invalid, not
        // Twice.
        if (!opt->repeatable && !vals.empty()) return {CmdProblem::Twice, a, opt->name, ""};
        vals.push_back(value);
    }
    return {};
}

}  // namespace platform
