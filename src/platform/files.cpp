#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <typeinfo>
#include <utility>
#include <vector>

namespace platform {

namespace {
std::string Err(const char* what) { return std::string(what) + ": " + std::strerror(errno); }
}  // namespace

std::optional<FileVersion> PosixFileSystem::Version(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    FileVersion v;
    v.device = uint64_t(st.st_dev);
    v.inode = uint64_t(st.st_ino);
    v.size = int64_t(st.st_size);
    v.modifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    v.changedNs = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return v;
}

bool PosixFileSystem::Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool PosixFileSystem::IsRegularFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::string> PosixFileSystem::Read(const std::string& path, size_t limit) {
    // Non-blocking: opening a FIFO for reading would otherwise wait for a
    // writer for ever. Regular files ignore the flag.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || size_t(st.st_size) > limit) {
        ::close(fd);
        return std::nullopt;
    }
    std::string out;
    out.reserve(size_t(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        if (out.size() + size_t(n) > limit) {
            ::close(fd);
            return std::nullopt;
        }
        out.append(buf, size_t(n));
    }
    ::close(fd);
    return out;
}

int PosixFileSystem::CreateTemp(const std::string& tmpPath, std::string& error) {
    // Exclusive and never through a link: whatever stands at the name (a
    // planted link, a FIFO, another process's file) makes this fail.
    int fd = ::open(tmpPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) {
        int e = errno;
        error = Err("create");
        errno = e;
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = "create: not a regular file";
        errno = EEXIST;
        return -1;
    }
    return fd;
}

int PosixFileSystem::CreatePrivateTemp(const std::string& tmpPath, std::string& error) {
    // Exclusive and never through a link, as CreateTemp; a new file takes
    // the mode it is created with.
    int fd = ::open(tmpPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
        int e = errno;
        error = Err("create");
        errno = e;
        return -1;
    }
    if (::fchmod(fd, 0600) != 0) {  // whatever the umask did
        error = Err("chmod");
        ::close(fd);
        ::unlink(tmpPath.c_str());
        errno = EIO;
        return -1;
    }
    return fd;
}

bool FileSystem::WriteParts(int fd, TextParts& parts, std::string& error) {
    std::string all;
    for (std::string_view part = parts.Next(); !part.empty(); part = parts.Next()) all += part;
    return WriteAll(fd, all, error);
}

namespace {
bool WriteBytes(int fd, const char* data, size_t size, std::string& error) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = Err("write");
            return false;
        }
        done += size_t(n);
    }
    return true;
}
}  // namespace

bool PosixFileSystem::WriteAll(int fd, const std::string& data, std::string& error) {
    return WriteBytes(fd, data.data(), data.size(), error);
}

bool PosixFileSystem::WriteParts(int fd, TextParts& parts, std::string& error) {
    // A file system made from this one (a test's, failing at a step) gets
    // the whole text through its own WriteAll, as it always did. (The page
    // is built without RTTI, and has no such file system.)
#ifdef __cpp_rtti
    if (typeid(*this) != typeid(PosixFileSystem)) return FileSystem::WriteParts(fd, parts, error);
#endif
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    off_t at = 0, started = 0;
#endif
    for (std::string_view part = parts.Next(); !part.empty(); part = parts.Next()) {
        if (!WriteBytes(fd, part.data(), part.size(), error)) return false;
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
        // The disk starts on what is written while the rest is being made;
        // the fsync that follows still waits for every byte (and reports any
        // error of this early start).
        at += off_t(part.size());
        constexpr off_t kStartBytes = 256 * 1024;
        if (at - started >= kStartBytes) {
            ::sync_file_range(fd, started, at - started, SYNC_FILE_RANGE_WRITE);
            started = at;
        }
#endif
    }
    return true;
}

bool PosixFileSystem::Flush(int fd, std::string& error) {
    if (::fsync(fd) != 0) {
        error = Err("fsync");
        return false;
    }
    return true;
}

bool PosixFileSystem::Close(int fd, std::string& error) {
    if (::close(fd) != 0) {
        error = Err("close");
        return false;
    }
    return true;
}

bool PosixFileSystem::Rename(const std::string& from, const std::string& to, std::string& error) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        error = Err("rename");
        return false;
    }
    return true;
}

bool PosixFileSystem::SyncDir(const std::string& dir, std::string& error) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = Err("open folder");
        return false;
    }
    bool ok = ::fsync(fd) == 0 || errno == EINVAL;  // some file systems cannot sync folders
    if (!ok) error = Err("fsync folder");
    ::close(fd);
    return ok;
}

bool PosixFileSystem::Remove(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool PosixFileSystem::MakeDirs(const std::string& dir) {
    if (dir.empty()) return false;
    std::string cur;
    for (size_t i = 0; i <= dir.size(); ++i) {
        if (i == dir.size() || dir[i] == '/') {
            if (!cur.empty() && ::mkdir(cur.c_str(), 0755) != 0 && errno != EEXIST) return false;
        }
        if (i < dir.size()) cur += dir[i];
    }
    struct stat st;
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace files {

namespace {
PosixFileSystem g_posix;
FileSystem* g_fs = nullptr;
std::string g_dataPath;
void (*g_afterWrite)(const std::string&) = nullptr;
std::function<void(const std::string&, const WriteResult&)> g_observer;

std::string DirOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool IsLink(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}
}  // namespace

FileSystem& Fs() { return g_fs ? *g_fs : g_posix; }
void SetFileSystem(FileSystem* fs) { g_fs = fs; }
void SetAfterWriteHook(void (*hook)(const std::string&)) { g_afterWrite = hook; }
void SetWriteObserver(std::function<void(const std::string&, const WriteResult&)> observer) {
    g_observer = std::move(observer);
}

std::string DefaultDataPath() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg == '/') return std::string(xdg) + "/chibicup";
    const char* home = std::getenv("HOME");
    if (home && *home == '/') return std::string(home) + "/.local/share/chibicup";
    return "./chibicup-data";
}

const std::string& PersistentDataPath() {
    if (g_dataPath.empty()) SetPersistentDataPath(DefaultDataPath());
    return g_dataPath;
}

void SetPersistentDataPath(const std::string& dir) {
    g_dataPath = dir;
    while (g_dataPath.size() > 1 && g_dataPath.back() == '/') g_dataPath.pop_back();
    Fs().MakeDirs(g_dataPath);
}

bool Exists(const std::string& path) { return Fs().Exists(path); }

std::optional<std::string> ReadAllText(const std::string& path, size_t limit) { return Fs().Read(path, limit); }

namespace {
template <typename Write>
WriteResult WriteAtomic(const std::string& path, Write&& write, bool privateFile);
}  // namespace

void NotifyWrite(const std::string& path, const WriteResult& result) {
    if (g_observer) g_observer(path, result);
}

WriteResult WriteAllTextAtomic(const std::string& path, const std::string& text) {
    WriteResult r = WriteAtomic(path, [&](FileSystem& fs, int fd, std::string& e) { return fs.WriteAll(fd, text, e); }, false);
    if (g_observer) g_observer(path, r);
    return r;
}

WriteResult WriteAllTextAtomic(const std::string& path, TextParts& parts) {
    WriteResult r = WriteAtomic(path, [&](FileSystem& fs, int fd, std::string& e) { return fs.WriteParts(fd, parts, e); }, false);
    if (g_observer) g_observer(path, r);
    return r;
}

WriteResult WritePrivateTextAtomic(const std::string& path, const std::string& text) {
    WriteResult r = WriteAtomic(path, [&](FileSystem& fs, int fd, std::string& e) { return fs.WriteAll(fd, text, e); }, true);
    if (g_observer) g_observer(path, r);
    return r;
}

namespace {
constexpr const char* kTempMark = ".tmp-";

template <typename Write>
WriteResult WriteAtomic(const std::string& path, Write&& write, bool privateFile) {
    FileSystem& fs = Fs();
    WriteResult r;
    // A name of this process's own; a leftover of a dead process that had
    // the same pid is passed over.
    static std::atomic<uint64_t> counter{0};
    std::string tmp;
    int fd = -1;
    for (int tries = 0; tries < 8 && fd < 0; ++tries) {
        tmp = path + kTempMark + std::to_string(::getpid()) + "-" + std::to_string(++counter);
        errno = 0;
        fd = privateFile ? fs.CreatePrivateTemp(tmp, r.error) : fs.CreateTemp(tmp, r.error);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        r.ok = false;
        return r;
    }
    bool wrote;
    try {
        wrote = write(fs, fd, r.error) && fs.Flush(fd, r.error);
    } catch (...) {  // the text could not be made (no memory): nothing left behind
        std::string ignored;
        fs.Close(fd, ignored);
        fs.Remove(tmp);
        throw;
    }
    if (!wrote) {
        std::string ignored;
        fs.Close(fd, ignored);
        fs.Remove(tmp);
        r.ok = false;
        return r;
    }
    if (!fs.Close(fd, r.error) || !fs.Rename(tmp, path, r.error)) {
        fs.Remove(tmp);
        r.ok = false;
        return r;
    }
    // The new file is in place; a failed folder sync only weakens durability.
    std::string ignored;
    fs.SyncDir(DirOf(path), ignored);
    if (g_afterWrite) g_afterWrite(path);
    return r;
}
}  // namespace

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
namespace {

// A file on the disk, told apart from any other.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    bool Is(const struct stat& st) const { return st.st_dev == device && st.st_ino == inode; }
};
// The kept file: also its change time, so a file made later at its name that
// got its freed inode number is not taken for it.
struct SpareId : FileId {
    struct timespec changed = {};
    bool Is(const struct stat& st) const {
        return FileId::Is(st) && st.st_ctim.tv_sec == changed.tv_sec && st.st_ctim.tv_nsec == changed.tv_nsec;
    }
};

// Per target: what the last write put there, and the file it replaced, kept
// to be written over next time. Saves are made on the game's thread only.
struct Spares {
    struct Entry {
        std::optional<FileId> written;  // what stands at the target, as far as this run knows
        std::string spare;              // path of the kept file, or empty
        SpareId spareId;
    };
    std::map<std::string, Entry> of;
};
Spares& TheSpares() {
    static Spares* spares = [] {
        std::atexit(DropSpares);
        return new Spares;  // never destroyed: DropSpares runs at exit
    }();
    return *spares;
}

// The kept file opened for writing over, or -1 (then it is gone): only the
// very file this run kept, a regular file with no other name.
int OpenSpare(const Spares::Entry& e) {
    auto ours = [&](const struct stat& st) { return S_ISREG(st.st_mode) && st.st_nlink == 1 && e.spareId.Is(st); };
    struct stat st;
    // Looked at before it is opened: opening whatever else stands there
    // (a device, a FIFO) may do things of its own.
    int fd = ::lstat(e.spare.c_str(), &st) == 0 && ours(st)
                 ? ::open(e.spare.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)
                 : -1;
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !ours(st))) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) ::unlink(e.spare.c_str());  // whatever stands at our temporary name
    return fd;
}

}  // namespace

WriteResult WriteAllTextAtomicOverSpare(const std::string& path, TextParts& parts) {
    if (&Fs() != &g_posix) return WriteAllTextAtomic(path, parts);
    Spares::Entry& e = TheSpares().of[path];
    WriteResult r;
    // Two names of this process's own, taken in turn: the one written to,
    // and the one the replaced file is kept under.
    const std::string base = path + kTempMark + std::to_string(::getpid()) + "-0";
    std::string tmp;
    int fd = -1;
    if (!e.spare.empty()) {
        tmp = std::exchange(e.spare, std::string());
        fd = OpenSpare({std::nullopt, tmp, e.spareId});
    }
    if (fd < 0) {
        tmp = base;
        ::unlink(tmp.c_str());  // a leftover of a dead process that had our pid
        fd = g_posix.CreateTemp(tmp, r.error);
        if (fd < 0) {
            r.ok = false;
            if (g_observer) g_observer(path, r);
            return r;
        }
    }
    const std::string keep = tmp == base ? base + "0" : base;
    auto fail = [&] {
        std::string ignored;
        g_posix.Close(fd, ignored);
        ::unlink(tmp.c_str());
        r.ok = false;
    };
    bool wrote;
    struct stat st;
    try {
        wrote = g_posix.WriteParts(fd, parts, r.error);
        // Over a longer old text: its end goes.
        const off_t size = wrote ? ::lseek(fd, 0, SEEK_CUR) : -1;
        if (wrote && (size < 0 || ::ftruncate(fd, size) != 0)) {
            r.error = Err("truncate");
            wrote = false;
        }
        wrote = wrote && g_posix.Flush(fd, r.error);
        if (wrote && ::fstat(fd, &st) != 0) {
            r.error = Err("stat");
            wrote = false;
        }
    } catch (...) {  // the text could not be made (no memory): nothing left behind
        fail();
        throw;
    }
    if (!wrote) {
        fail();
        if (g_observer) g_observer(path, r);
        return r;
    }
    if (!g_posix.Close(fd, r.error)) {
        ::unlink(tmp.c_str());
        r.ok = false;
        if (g_observer) g_observer(path, r);
        return r;
    }
    // The file in place is kept only when it is the one this run wrote there
    // (not one another program put in its place) and has no other name.
    struct stat old;
    bool kept = false;
    if (e.written && ::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode) && old.st_nlink == 1 &&
        e.written->Is(old)) {
        ::unlink(keep.c_str());
        kept = ::link(path.c_str(), keep.c_str()) == 0;
    }
    if (!g_posix.Rename(tmp, path, r.error)) {
        ::unlink(tmp.c_str());
        if (kept) ::unlink(keep.c_str());
        e.written.reset();
        r.ok = false;
        if (g_observer) g_observer(path, r);
        return r;
    }
    e.written = FileId{st.st_dev, st.st_ino};
    // (As it stands after the rename took its other name away.)
    if (kept && ::lstat(keep.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        e.spare = keep;
        e.spareId.device = old.st_dev;
        e.spareId.inode = old.st_ino;
        e.spareId.changed = old.st_ctim;
    } else if (kept) {
        ::unlink(keep.c_str());
    }
    // The new file is in place (and the kept one named); a failed folder
    // sync only weakens durability.
    std::string ignored;
    g_posix.SyncDir(DirOf(path), ignored);
    if (g_afterWrite) g_afterWrite(path);
    if (g_observer) g_observer(path, r);
    return r;
}

std::string SpareOf(const std::string& path) {
    auto it = TheSpares().of.find(path);
    return it == TheSpares().of.end() ? std::string() : it->second.spare;
}

void DropSpares() {
    for (auto& [path, e] : TheSpares().of) {
        if (!e.spare.empty()) ::unlink(e.spare.c_str());
        e.spare.clear();
    }
}
#else
WriteResult WriteAllTextAtomicOverSpare(const std::string& path, TextParts& parts) {
    return WriteAllTextAtomic(path, parts);
}
std::string SpareOf(const std::string&) { return std::string(); }
void DropSpares() {}
#endif

bool Rename(const std::string& from, const std::string& to) {
    std::string ignored;
    return Fs().Rename(from, to, ignored);
}

std::string FreeName(const std::string& base) {
    if (!Fs().Exists(base) && !IsLink(base)) return base;
    for (int n = 2; n <= 1000000; ++n) {
        std::string p = base + "-" + std::to_string(n);
        if (!Fs().Exists(p) && !IsLink(p)) return p;
    }
    return "";
}

bool IsTempName(const std::string& name) {
    // "<file>.tmp-<pid>-<n>", or the single ".tmp" name older builds used.
    auto at = name.rfind(kTempMark);
    if (at != std::string::npos && at > 0) {
        std::string tail = name.substr(at + std::strlen(kTempMark));
        auto dash = tail.find('-');
        bool digits = dash != std::string::npos && dash > 0 && dash + 1 < tail.size();
        for (size_t i = 0; digits && i < tail.size(); ++i)
            digits = i == dash || (tail[i] >= '0' && tail[i] <= '9');
        if (digits) return true;
    }
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0;
}

void RemoveStaleTemps(const std::string& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    std::vector<std::string> stale;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == ".." || !IsTempName(name)) continue;
        struct stat st;
        std::string p = dir + "/" + name;
        // Files and links only (unlink never follows a link).
        if (::lstat(p.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) stale.push_back(p);
    }
    ::closedir(d);
    for (auto& p : stale) ::unlink(p.c_str());
}

namespace {
std::map<std::string, int> g_locks;  // folder -> fd holding its lock

int OpenLockFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
    // A folder we may not write to can still be held through a file that is
    // already there.
    if (fd < 0 && (errno == EACCES || errno == EROFS))
        fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}
}  // namespace

LockResult LockDataFolder(const std::string& dir, std::string& error) {
    if (g_locks.count(dir)) return LockResult::Held;
    Fs().MakeDirs(dir);
    const std::string path = dir + "/" + kLockFileName;
    int fd = OpenLockFile(path);
    if (fd < 0) {
        error = Err(("cannot open " + path).c_str());
        return LockResult::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int e = errno;
        ::close(fd);
        if (e == EWOULDBLOCK) return LockResult::Busy;
        errno = e;
        error = Err(("cannot lock " + path).c_str());
        return LockResult::Failed;
    }
    g_locks[dir] = fd;
    return LockResult::Held;
}

void UnlockDataFolder(const std::string& dir) {
    auto it = g_locks.find(dir);
    if (it == g_locks.end()) return;
    ::close(it->second);  // closing the only descriptor lets the lock go
    g_locks.erase(it);
}

bool DataFolderBusy(const std::string& dir) {
    int fd = OpenLockFile(dir + "/" + kLockFileName);
    if (fd < 0) return false;
    bool busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return busy;
}

}  // namespace files

}  // namespace platform
