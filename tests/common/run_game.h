// Runs the game binary on a scripted session, for tests that check what a
// designer's tool would read: the event lines, stderr and the exit code.
#pragma once
#include <string>
#include <vector>

#include "platform/events.h"

namespace testing_support {

struct RunResult {
    int exitCode = -1;
    bool timedOut = false;  // killed after the time it was given
    std::string out, err;
    std::vector<platform::Json> events;  // stdout parsed line by line
    // Events of one kind, in order.
    std::vector<platform::Json> Of(const std::string& kind) const;
};

// A fresh temporary folder, removed with the object.
struct TempDir {
    std::string path;
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

// Writes `script` to a file in `dir` and runs `chibicup --headless --script
// FILE --data-dir DATA <args>`; `data` defaults to a folder in `dir`.
// With a timeout above 0 a run that hangs is killed after that many seconds.
RunResult RunGame(const TempDir& dir, const std::string& script, const std::vector<std::string>& args = {},
                  const std::string& data = "", double timeoutSeconds = 0);
// Runs any program with arguments (no shell), capturing both streams.
RunResult RunProgram(const std::vector<std::string>& argv, double timeoutSeconds = 0);

}  // namespace testing_support
