// The app's persistent data folder and whole-file text I/O.
//
// WriteAllTextAtomic writes a temporary file beside the target, flushes it to
// disk, renames it over the target and syncs the folder, so a crash at any
// moment leaves either the old file or the new one, never a torn one. The
// temporary file has a name of its own ("Save.data.tmp-<pid>-<n>") and is
// created exclusively without following links, so neither a second process
// nor a link planted in the folder can take its place.
//
// Every read opens without blocking and takes only a regular file: a FIFO,
// a device or a folder where a file belongs reads as unreadable, never hangs.
// Every primitive goes through a FileSystem, which tests swap for one that
// fails or "crashes" at a chosen step.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct WriteResult {
    bool ok = true;
    std::string error;  // what failed, for the log and the player's notice
    explicit operator bool() const { return ok; }
};

// A text handed over a part at a time while the rest is still being made
// (a big save is written to the file while it is serialised). Next() gives
// the next part, or an empty view once the text is whole; a part stays valid
// until the next call.
class TextParts {
public:
    virtual ~TextParts() = default;
    virtual std::string_view Next() = 0;
};

// What tells one version of a file from another without reading it: any
// write changes the change time (which no program can set back) and a
// replacement is another file. Equal versions: the same bytes.
struct FileVersion {
    uint64_t device = 0, inode = 0;
    int64_t size = 0, modifiedNs = 0, changedNs = 0;
    bool operator==(const FileVersion&) const = default;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // Nothing where it cannot tell (then whoever asks reads the file).
    virtual std::optional<FileVersion> Version(const std::string&) { return std::nullopt; }
    virtual bool Exists(const std::string& path) = 0;
    virtual bool IsRegularFile(const std::string& path) = 0;
    // Whole file, or nothing when missing, unreadable or larger than limit.
    virtual std::optional<std::string> Read(const std::string& path, size_t limit) = 0;
    // Atomic write steps, in order; each returns false (with errno kept in
    // `error`) on failure.
    // fd or -1; fails (errno EEXIST) when anything stands at tmpPath.
    virtual int CreateTemp(const std::string& tmpPath, std::string& error) = 0;
    // The same for a file only its owner may read (secrets): a file system
    // without owners makes an ordinary one.
    virtual int CreatePrivateTemp(const std::string& tmpPath, std::string& error) { return CreateTemp(tmpPath, error); }
    virtual bool WriteAll(int fd, const std::string& data, std::string& error) = 0;
    // Every part in order. By default the parts are joined and written by one
    // WriteAll (a disk that counts the steps of a write sees the same steps);
    // the real one writes each part as it comes and starts the disk on it.
    virtual bool WriteParts(int fd, TextParts& parts, std::string& error);
    virtual bool Flush(int fd, std::string& error) = 0;
    virtual bool Close(int fd, std::string& error) = 0;
    virtual bool Rename(const std::string& from, const std::string& to, std::string& error) = 0;
    virtual bool SyncDir(const std::string& dir, std::string& error) = 0;
    virtual bool Remove(const std::string& path) = 0;
    virtual bool MakeDirs(const std::string& dir) = 0;
};

class PosixFileSystem : public FileSystem {
public:
    std::optional<FileVersion> Version(const std::string& path) override;
    bool Exists(const std::string& path) override;
    bool IsRegularFile(const std::string& path) override;
    std::optional<std::string> Read(const std::string& path, size_t limit) override;
    int CreateTemp(const std::string& tmpPath, std::string& error) override;
    int CreatePrivateTemp(const std::string& tmpPath, std::string& error) override;
    bool WriteAll(int fd, const std::string& data, std::string& error) override;
    bool WriteParts(int fd, TextParts& parts, std::string& error) override;
    bool Flush(int fd, std::string& error) override;
    bool Close(int fd, std::string& error) override;
    bool Rename(const std::string& from, const std::string& to, std::string& error) override;
    bool SyncDir(const std::string& dir, std::string& error) override;
    bool Remove(const std::string& path) override;
    bool MakeDirs(const std::string& dir) override;
};

namespace files {

// Files larger than this are refused on read: a save is a few kilobytes, and a
// hostile or broken one must not eat the memory.
constexpr size_t kReadLimit = 64u << 20;

// The persistent data folder (no trailing slash).
const std::string& PersistentDataPath();
void SetPersistentDataPath(const std::string& dir);  // creates it
// The platform's default: $XDG_DATA_HOME/chibicup, else ~/.local/share/chibicup.
std::string DefaultDataPath();

bool Exists(const std::string& path);
std::optional<std::string> ReadAllText(const std::string& path, size_t limit = kReadLimit);
WriteResult WriteAllTextAtomic(const std::string& path, const std::string& text);
// The same for a text written while it is made, with the same safety (the
// old file stays whole until the new one is on the disk). On a failure the
// parts not yet asked for are left to the caller.
WriteResult WriteAllTextAtomic(const std::string& path, TextParts& parts);
// The same for a big file rewritten often (the save). On the real file
// system the file it replaces is kept, linked under a temporary name of this
// process (its "spare"), and the next write goes over the spare's blocks
// before it is renamed into place: no write frees a file's blocks (on a disk
// mounted with discard, freeing a 3.5 MB save's blocks held the rename for
// about 2 ms) or allocates new ones. The steps and their safety are the
// same: the new text is flushed to a temporary file, renamed over the
// target and the folder synced; a spare that is not exactly the file this
// process kept (another file, a link, a second name) is never written to.
// Any other file system gets the write above.
WriteResult WriteAllTextAtomicOverSpare(const std::string& path, TextParts& parts);
// The spare kept for `path` (its full path), or empty.
std::string SpareOf(const std::string& path);
// Removes every spare (done at exit; a killed run's spares are stale
// temporary files, removed by RemoveStaleTemps at the next start).
void DropSpares();
// The same, for a file readable by its owner only (mode 0600 from its first byte).
WriteResult WritePrivateTextAtomic(const std::string& path, const std::string& text);
// Moves a file aside within its folder; false when it could not.
bool Rename(const std::string& from, const std::string& to);
// `base`, else "base-2", "base-3", ...: the first name nothing stands at, so
// a kept-aside file is never overwritten; empty when a million are taken.
std::string FreeName(const std::string& base);
// Whether `name` is one of the temporary names WriteAllTextAtomic uses.
bool IsTempName(const std::string& name);
// Removes what killed writers left in `dir` (temporary files and links at
// temporary names). Only safe while this process holds the folder.
void RemoveStaleTemps(const std::string& dir);

// One game per data folder: an advisory lock on "<dir>/chibicup.lock" held
// for the whole run and let go by the system however the process ends. A
// second Open in the same process on the same folder shares the hold.
enum class LockResult { Held, Busy, Failed };
LockResult LockDataFolder(const std::string& dir, std::string& error);
void UnlockDataFolder(const std::string& dir);
// True when someone holds the folder, this process included (a probe as a
// second start would make it).
bool DataFolderBusy(const std::string& dir);
constexpr const char* kLockFileName = "chibicup.lock";

FileSystem& Fs();
void SetFileSystem(FileSystem* fs);  // nullptr: the real one

// Called after every successful atomic write (the browser build syncs its
// folder to lasting storage from here).
void SetAfterWriteHook(void (*hook)(const std::string& path));
// Told of every atomic write and how it went (the game tells the player when
// progress could not be saved); none by default.
void SetWriteObserver(std::function<void(const std::string& path, const WriteResult& result)> observer);
// Tells the observer of a write that was refused before it reached the disk.
void NotifyWrite(const std::string& path, const WriteResult& result);

}  // namespace files

}  // namespace platform
