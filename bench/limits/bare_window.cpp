// The desktop limits: a bare GLFW window like the game's (GLES 3.0, the same
// hints, 1280x720), time from process start to its first cleared and swapped
// frame, then N frames that only clear, finish and swap. Prints one JSON line:
//   {"first_frame_ms":..,"frames":N,"p50_ms":..,"p99_ms":..}
//   chibi-bare-window [FRAMES]     (needs a display: xvfb-run -a)
#include <GLES3/gl3.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
using Wall = std::chrono::steady_clock;
const Wall::time_point g_processStart = Wall::now();

double Ms(Wall::time_point a, Wall::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t i = size_t(std::min<double>(double(v.size() - 1), p / 100.0 * double(v.size() - 1) + 0.5));
    return v[i];
}
}  // namespace

int main(int argc, char** argv) {
    long frames = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 300;
    if (!glfwInit()) {
        std::fprintf(stderr, "chibi-bare-window: no display\n");
        return 1;
    }
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_ES_API);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    glfwWindowHint(GLFW_SAMPLES, 0);
    glfwWindowHint(GLFW_ALPHA_BITS, 8);
    glfwWindowHint(GLFW_DEPTH_BITS, 24);
    GLFWwindow* win = glfwCreateWindow(1280, 720, "bare", nullptr, nullptr);
    if (!win) {
        std::fprintf(stderr, "chibi-bare-window: no window\n");
        glfwTerminate();
        return 1;
    }
    glfwMakeContextCurrent(win);
    glfwSwapInterval(0);  // the frame's own cost, not the display's pace
    glClearColor(0.4f, 0.6f, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glfwSwapBuffers(win);
    glfwPollEvents();
    double first = Ms(g_processStart, Wall::now());
    std::vector<double> ms;
    for (long i = 0; i < frames; ++i) {
        auto t0 = Wall::now();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glFinish();
        ms.push_back(Ms(t0, Wall::now()));
        glfwSwapBuffers(win);
        glfwPollEvents();
    }
    std::printf("{\"first_frame_ms\":%.2f,\"frames\":%ld,\"p50_ms\":%.3f,\"p99_ms\":%.3f}\n", first, frames,
                Percentile(ms, 50), Percentile(ms, 99));
    glfwDestroyWindow(win);
    glfwTerminate();
    return 0;
}
