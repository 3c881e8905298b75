// The app's log: one line at a time. Reported as a `log` event and, in the
// windowed game, printed to the standard error stream.
#pragma once
#include <functional>
#include <string>

namespace platform {

void Log(const std::string& line);
void SetLogToStderr(bool on);
// Sees every line (the journal keeps them for problem reports).
void SetLogObserver(std::function<void(const std::string&)> fn);

}  // namespace platform
