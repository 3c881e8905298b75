// Where the game's assets folder is, so the binary runs wherever it is put:
// an installed copy, the build tree, or a folder named by the environment.
#pragma once
#include <string>
#include <vector>

namespace platform {

// The folder holding the running executable ("" when the system cannot say).
std::string ExecutableDir();

// The first of these that holds a scenes/ folder:
//   $CHIBICUP_ASSETS, when set (then nothing else is tried);
//   the installed copy, <exe dir>/../share/chibicup/assets (the path from the
//   install's bin/ to its data folder, fixed when the game is configured);
//   the build tree's, <exe dir>/assets (a link the build makes to the sources).
// "" when none does; `tried` then lists the folders looked in.
std::string FindAssetsDir(std::vector<std::string>* tried = nullptr);

}  // namespace platform
