#include "platform/log.h"

#include <cstdio>

#include "platform/events.h"

namespace platform {

namespace {
bool g_stderr = false;
}

void SetLogToStderr(bool on) { g_stderr = on; }

void Log(const std::string& line) {
    Emit("log", Json{{"text", line}});
    if (g_stderr) std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace platform
