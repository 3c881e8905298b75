// The local game-services client's saved games: one folder (by default
// beside the save file; any folder works, also one a file-sync tool shares
// between computers) with one file a saved game, "<name>.savedgame":
//
//   {"name":"CLOUD_SAVE","revision":3,"playedTimeMs":7800000,
//    "description":"Saved game at 2026/12/23 12:10:00",
//    "modified":"2026/12/23 12:10:00","data":"<base64>"}
//
// Other files "<name>.<anything>.savedgame" or "<name> <anything>.savedgame"
// are further versions of the same saved game, as a sync tool leaves them
// after edits on two computers ("CLOUD_SAVE.sync-conflict-....savedgame",
// "CLOUD_SAVE (conflicted copy).savedgame"). Opening keeps the version with
// the longest total played time and moves the others aside (".replaced").
// A file that does not read as a saved game is never overwritten: it is
// moved aside (".damaged") before anything takes its place.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace platform::local {

struct SavedGameRecord {
    std::string name;
    int64_t revision = 0;
    int64_t playedTimeMs = 0;
    std::string description;
    std::string modified;
    std::vector<uint8_t> data;
};

// Names of 1 to 100 of A-Z a-z 0-9 - . _ ~, not starting with "." (so a
// name can never leave the folder); data up to 16 MiB (a roster of 10,000
// units is about 5 MB).
bool ValidSavedGameName(const std::string& name);
constexpr size_t kMaxSavedGameBytes = 16u << 20;
// Played times past this (about 30,000 years) are read as this, so that no
// sum of them can overflow.
constexpr int64_t kMaxPlayedTimeMs = int64_t(1) << 50;

std::string EncodeSavedGame(const SavedGameRecord& r);
std::optional<SavedGameRecord> DecodeSavedGame(const std::string& text);

std::string Base64Encode(const std::vector<uint8_t>& bytes);
std::optional<std::vector<uint8_t>> Base64Decode(std::string_view text);

class SavedGameStore {
public:
    explicit SavedGameStore(std::string folder) : folder_(std::move(folder)) {}
    const std::string& Folder() const { return folder_; }
    std::string MainPath(const std::string& name) const;

    // The saved game as it stands after conflict resolution; a new, empty
    // one when none is stored (or none of its versions reads). nullopt when
    // the name is bad or resolving could not write its winner.
    // `seen` (when given) is told which version of the main file the record
    // is, when it is that file's as it stands; else it is cleared.
    std::optional<SavedGameRecord> Open(const std::string& name, std::string& error,
                                        std::optional<FileVersion>* seen = nullptr);

    // Writes the saved game whole (atomically); a damaged file in the way is
    // moved aside first. The stored copy is first kept as a version
    // ("<name>.savedgame.kept-YYYYMMDD-HHMMSS") when `keep` asks for it, or
    // when `opened` is given and the stored data is no longer that (another
    // device wrote since it was opened); a copy that cannot be kept fails
    // the write, so it is never lost.
    // `seen`: the version of the main file `opened` came from (Open's): while
    // the file is still that version its data is `opened` and it is not read
    // again; any other version is read and checked as above.
    bool Write(const SavedGameRecord& r, std::string& error, bool keep = false,
               const std::vector<uint8_t>* opened = nullptr, const std::optional<FileVersion>* seen = nullptr);

    // The kept versions of a saved game, newest first: copies a commit
    // replaced ("....kept-...") and the versions conflict resolution passed
    // over ("....replaced"). For the settings screen's restore list.
    struct KeptVersion {
        std::string path;
        SavedGameRecord record;
    };
    std::vector<KeptVersion> KeptVersions(const std::string& name) const;

private:
    std::vector<std::string> VersionFiles(const std::string& name) const;
    bool MoveAside(const std::string& path, const std::string& suffix);
    std::string folder_;
};

}  // namespace platform::local
