// Session options of the monkey player (app/monkey.h).
#include <cmath>
#include <cstdlib>

#include "app/session.h"

namespace app {

// An empty value name makes an option a flag, so monkey, quiet and faults need no check; only
// minutes takes a value.
void RegisterReliabilitySession() {
    auto& r = SessionRegistry::Get();
    r.options.push_back({"monkey", "", "with --headless: random taps with restarts and days passing, checking the game's invariants after every frame (see docs/reliability.md)", false, nullptr});
    r.options.push_back({"minutes", "M", "with --monkey: simulated minutes of play (default 10)", false,
                         [](const std::string& v) -> std::string {
                             char* end = nullptr;
                             double d = std::strtod(v.c_str(), &end);
                             // The whole text must be a number: for "10x" parsing stops at the x,
                             // so *end is not zero and the value is refused. NaN would pass both
                             // range comparisons, hence isfinite. The upper bound is inclusive, so
                             // "1e6" is accepted.
                             if (v.empty() || !end || *end || !std::isfinite(d) || d <= 0 || d > 1e6)
                                 return "takes minutes above 0, up to 1000000";
                             return "";
                         }});
    r.options.push_back({"quiet", "", "with --monkey: no event lines, only the summary on stderr", false, nullptr});
    r.options.push_back({"faults", "", "with --monkey: the disk fails now and then (full, I/O error, read-only)", false, nullptr});
}

}  // namespace app
