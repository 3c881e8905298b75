/*
 * Hands each line to the event stream first, then to the observer and to stderr where these are
 * set, from two settings shared process-wide.
 */
#include "platform/log.h"

#include <cstdio>

#include "platform/events.h"

namespace platform {

namespace {
bool g_stderr = false;
std::function<void(const std::string&)> g_observer;
}

void SetLogObserver(std::function<void(const std::string&)> fn) { g_observer = std::move(fn); }

void SetLogToStderr(bool on) { g_stderr = on; }

void Log(const std::string& line) {
    Emit("log", Json{{"text", line}});
    if (g_observer) g_observer(line);
    if (g_stderr) std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace platform
