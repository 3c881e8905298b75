// The window's additions to scripted sessions: the `screenshot FILE`
// command and the window options. The command needs the window renderer;
// the windowed backend installs it, and a headless run says so plainly.
#pragma once
#include <functional>
#include <string>

#include "app/session.h"

namespace app {

// Saves what the window shows now as a PNG at `path`; throws SessionError.
using ScreenshotHandler = std::function<void(Session&, const std::string& path)>;
void SetScreenshotHandler(ScreenshotHandler fn);

void RegisterWindowSession();

}  // namespace app
