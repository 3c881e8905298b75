// The desktop entry: the game in its window, with real frame times, the
// renderer, pointer input and sound; a `--script` run draws every frame of
// the scripted session in the window (so `screenshot` can save any moment).
#pragma once
#include "platform/host.h"

namespace platform::gl {

// Exit code: 0, 1 when there is no display or the window cannot open, or
// the script's code for a `--script` run.
int RunWindow(const Options& opts, const Game& game);

}  // namespace platform::gl
