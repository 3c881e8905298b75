// The window's session commands: `screenshot FILE` (needs the window
// renderer, which the windowed backend installs on the host; a headless run
// says so plainly) and `sky NAME`.
#include "app/devcmd/devcmd.h"

namespace app {

// Both handlers check their word count before touching the session, and both start it before they
// act on it.
void RegisterWindowCommands() {
    auto& r = CommandRegistry::Get();
    r.commands.push_back({"screenshot", "screenshot FILE", "save what the window shows now as a PNG (window sessions)",
                          [](Session& s, const std::vector<std::string>& a) {
                              if (a.size() != 1) throw SessionError("screenshot takes one file name");
                              // Empty unless a window backend has installed it. Testing it before
                              // EnsureStarted makes a headless run fail here without starting the
                              // game first.
                              if (!s.screenshot)
                                  throw SessionError(
                                      "screenshot needs the window renderer: run the session without --headless "
                                      "(with no display: xvfb-run -a chibicup --script FILE)");
                              s.EnsureStarted();
                              s.screenshot(a[0]);
                          }});
    r.commands.push_back({"sky", "sky NAME", "show the scene's sky backdrop NAME (skybox1 ...); runs no frame",
                          [](Session& s, const std::vector<std::string>& a) {
                              if (a.size() != 1) throw SessionError("sky takes the name of a sky backdrop");
                              s.EnsureStarted();
                              platform::Scene* sc = s.scene();
                              // A missing scene and an unknown name both end as a null `sky`, so
                              // the one check below covers both, and `sc` cannot be null once
                              // SetSky is reached.
                              const platform::Sky* sky = sc ? sc->SkyByName(a[0]) : nullptr;
                              if (!sky) throw SessionError("sky: the scene has no sky " + a[0]);
                              sc->SetSky(sky);
                          }});
}

}  // namespace app
