// The browser entry: runs `game` in the page, driven by its animation frames.
#pragma once
#include "platform/host.h"

namespace platform::web {

// Returns at once with the page's frame loop running (0), or an exit code
// when the game cannot start (1, or 3 for a broken scene file).
int RunPage(const Game& game);

}  // namespace platform::web
