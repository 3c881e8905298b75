// The browser entry: runs `game` in the page, driven by its animation frames.
#pragma once
#include <functional>
#include <optional>
#include <string>

#include "platform/host.h"

namespace platform::web {

// Returns at once with the page's frame loop running (0), or an exit code
// when the game cannot start (1, or 3 for a broken scene file).
int RunPage(const Game& game);

// Hands the player a file as a download (a backup, a problem report).
void DownloadFile(const std::string& name, const std::string& bytes);
// Opens the page's file picker; `done` gets the chosen file's bytes, or
// nothing when the player picked none. At most one picker at a time.
void PickFile(std::function<void(std::optional<std::string>)> done);

}  // namespace platform::web
