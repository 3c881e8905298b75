// The browser limit: a bare page like the game's (one canvas, Emscripten's
// GLFW over WebGL 2, the same window hints, a main loop on the browser's
// animation frames) that only clears. The page (bare_page.html) notes when
// the first frame is done, in ms after the page started loading, as the
// game's page does: Module.chibiPage.firstFrameMs.
#include <emscripten.h>
#include <emscripten/html5.h>
#include <GLES3/gl3.h>
#include <GLFW/glfw3.h>

#include <cstdio>

namespace {

GLFWwindow* g_window = nullptr;

void Frame() {
    int w = 0, h = 0;
    glfwGetFramebufferSize(g_window, &w, &h);
    glViewport(0, 0, w, h);
    glClearColor(0.36f, 0.62f, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glfwSwapBuffers(g_window);
}

}  // namespace

int main() {
    if (!glfwInit()) {
        std::fprintf(stderr, "chibi-bare-page: no GLFW\n");
        return 1;
    }
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_ES_API);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    glfwWindowHint(GLFW_ALPHA_BITS, 8);
    glfwWindowHint(GLFW_DEPTH_BITS, 24);
    // The backbuffer at the canvas's CSS size times the pixel ratio (at most
    // 2), as the game's page sizes its own.
    double cssW = 1280, cssH = 720;
    emscripten_get_element_css_size("#canvas", &cssW, &cssH);
    double ratio = emscripten_get_device_pixel_ratio();
    ratio = ratio > 2 ? 2 : ratio;
    int w = int(cssW * ratio + 0.5), h = int(cssH * ratio + 0.5);
    g_window = glfwCreateWindow(w > 0 ? w : 1, h > 0 ? h : 1, "bare", nullptr, nullptr);
    if (!g_window) {
        std::fprintf(stderr, "chibi-bare-page: no WebGL 2\n");
        return 1;
    }
    glfwMakeContextCurrent(g_window);
    emscripten_set_main_loop(Frame, 0, 0);
    return 0;
}
