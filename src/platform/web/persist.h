// The browser build's save folder: an IndexedDB-backed folder (web/persist.js
// mounts and reads it before main). Every atomic write into it asks the page
// to copy the folder back to IndexedDB in the background.
#pragma once
#include <string>

namespace platform::web {

// The folder mounted on IndexedDB; the game's data folder lies inside it.
const char* PersistRoot();
// Points the game's data folder into the mount and hooks every write.
void UsePersistentFolder();
// Asks for a background copy to IndexedDB now (the write hook calls it).
void RequestSync(const std::string& path);

}  // namespace platform::web
