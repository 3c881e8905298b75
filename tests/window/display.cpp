#include "display.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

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
    // run the same everywhere. The server picks a free display itself and
    // writes its number once it takes connections: test programs running
    // side by side never pick the same one (each looking for a free number
    // first could both take it, and one would draw on the other's server
    // until that one stopped).
    int fds[2];
    if (pipe(fds) == 0) {
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            if (!freopen("/dev/null", "w", stderr)) _exit(126);
            std::string fd = std::to_string(fds[1]);
            execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1000x24", "-nolisten", "tcp",
                  "-noreset", (char*)nullptr);
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        if (pid > 0) {
            // The number and a line end, within 10 s.
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
                pollfd p{fds[0], POLLIN, 0};
                if (poll(&p, 1, 100) <= 0) continue;
                char buf[32];
                ssize_t n = read(fds[0], buf, sizeof buf);
                if (n <= 0) break;  // the server ended without a display
                number.append(buf, size_t(n));
            }
        }
        close(fds[0]);
        while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
        bool ok = !number.empty() && number.size() < 8 && number.find_first_not_of("0123456789") == std::string::npos;
        if (pid > 0 && ok) {
            g_server = pid;
            std::atexit(StopServer);
            setenv("DISPLAY", (":" + number).c_str(), 1);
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
