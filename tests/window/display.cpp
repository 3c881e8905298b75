#include "display.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace window_test {

namespace {
pid_t g_server = 0;

void StopServer() {
    if (g_server > 0) {
        kill(g_server, SIGTERM);
        waitpid(g_server, nullptr, 0);
        g_server = 0;
    }
}

bool Exists(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0;
}

std::string FindXvfb() {
    for (const char* p : {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"})
        if (Exists(p)) return p;
    return "";
}
}  // namespace

bool EnsureDisplay(std::string& why) {
    static int state = 0;  // 0 unknown, 1 ready, 2 none
    static std::string reason;
    if (state) {
        why = reason;
        return state == 1;
    }
    std::string xvfb = FindXvfb();
    if (xvfb.empty()) {
        const char* d = std::getenv("DISPLAY");
        if (d && *d) return state = 1, true;
        reason = why = "no X server: DISPLAY is unset and Xvfb is not installed (scripts/install-deps window)";
        state = 2;
        return false;
    }
    // A private server, so that tests never draw on someone's desktop and
    // run the same everywhere.
    for (int n = 90 + int(getpid() % 400); n < 1000; n += 7) {
        std::string sock = "/tmp/.X11-unix/X" + std::to_string(n);
        if (Exists(sock) || Exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
        std::string disp = ":" + std::to_string(n);
        pid_t pid = fork();
        if (pid == 0) {
            if (!freopen("/dev/null", "w", stderr)) _exit(126);
            execl(xvfb.c_str(), "Xvfb", disp.c_str(), "-screen", "0", "1600x1000x24", "-nolisten", "tcp", "-noreset", (char*)nullptr);
            _exit(127);
        }
        if (pid < 0) break;
        for (int i = 0; i < 100 && !Exists(sock); ++i) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) { pid = 0; break; }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (pid > 0 && Exists(sock)) {
            g_server = pid;
            std::atexit(StopServer);
            setenv("DISPLAY", disp.c_str(), 1);
            unsetenv("WAYLAND_DISPLAY");
            state = 1;
            return true;
        }
        if (pid > 0) kill(pid, SIGTERM), waitpid(pid, nullptr, 0);
    }
    reason = why = "could not start Xvfb";
    state = 2;
    return false;
}

}  // namespace window_test
