// The error box that tells the player progress could not be saved (once a
// failure streak, kept due until read), for every way the game runs.
#pragma once

namespace app {

extern const char* const kSaveFailedNotice;
void RegisterSaveNotice();

}  // namespace app
