/*
 * Adds the screenshot and sky commands and two window options to the session registry. The option
 * values are checked while the command line is parsed, the command arguments when the command
 * runs. Screenshots go through one process-wide handler that the window renderer installs; until
 * then the command ends in a SessionError. The sky command needs no handler, since it only changes
 * the scene.
 */
#include "app/session_window.h"

#include <cstdio>
#include <cstdlib>

namespace app {

namespace {
// Being a function-local static, the handler is built on first use, so it can be set at any point
// of startup.
ScreenshotHandler& Handler() {
    static ScreenshotHandler h;
    return h;
}

std::string CheckCount(const std::string& v) {
    char* end = nullptr;
    long n = std::strtol(v.c_str(), &end, 10);
    // Text after the digits leaves *end nonzero, and a number too large for long is clamped by
    // strtol and then fails the upper bound.
    if (v.empty() || !end || *end || n < 1 || n > 1000000) return "takes a number of frames from 1 to 1000000";
    return "";
}

std::string CheckSize(const std::string& v) {
    int w = 0, h = 0;
    char x = 0, extra = 0;
    // The fourth conversion exists to catch trailing text: "1280x720" yields exactly 3
    // conversions, "1280x720p" yields 4 and is refused.
    if (std::sscanf(v.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || x != 'x' || w < 160 || h < 120 || w > 7680 || h > 4320)
        return "takes a size such as 1280x720 (160x120 up to 7680x4320)";
    return "";
}
}  // namespace

void SetScreenshotHandler(ScreenshotHandler fn) { Handler() = std::move(fn); }

void RegisterWindowSession() {
    auto& r = SessionRegistry::Get();
    r.commands.push_back({"screenshot", "screenshot FILE", "save what the window shows now as a PNG (window sessions)",
                          [](Session& s, const std::vector<std::string>& a) {
                              if (a.size() != 1) throw SessionError("screenshot takes one file name");
                              if (!Handler())
                                  throw SessionError(
                                      "screenshot needs the window renderer: run the session without --headless "
                                      "(with no display: xvfb-run -a chibicup --script FILE)");
                              // Starts the game first, so the handler has a running scene even
                              // when this is the script's first command.
                              s.EnsureStarted();
                              Handler()(s, a[0]);
                          }});
    r.commands.push_back({"sky", "sky NAME", "show the scene's sky backdrop NAME (skybox1 ...); runs no frame",
                          [](Session& s, const std::vector<std::string>& a) {
                              if (a.size() != 1) throw SessionError("sky takes the name of a sky backdrop");
                              s.EnsureStarted();
                              platform::Scene* sc = s.scene();
                              const platform::Sky* sky = sc ? sc->SkyByName(a[0]) : nullptr;
                              // A missing scene also ends here, so sc is known to be non-null
                              // below.
                              if (!sky) throw SessionError("sky: the scene has no sky " + a[0]);
                              sc->SetSky(sky);
                          }});
    r.options.push_back({"window-size", "WxH", "size of the window (default 1280x720)", false, CheckSize});
    r.options.push_back({"bench-frames", "N",
                         "after the script (if any), draw N frames and print frame-time percentiles", false, CheckCount});
}

}  // namespace app
