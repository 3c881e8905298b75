#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {
std::string Err(const char* what) { return std::string(what) + ": " + std::strerror(errno); }
}  // namespace

bool PosixFileSystem::Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool PosixFileSystem::IsRegularFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::string> PosixFileSystem::Read(const std::string& path, size_t limit) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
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
    int fd = ::open(tmpPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) error = Err("create");
    return fd;
}

int PosixFileSystem::CreatePrivateTemp(const std::string& tmpPath, std::string& error) {
    // A leftover temporary file keeps its old mode through O_TRUNC: start anew.
    ::unlink(tmpPath.c_str());
    int fd = ::open(tmpPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = Err("create");
        return -1;
    }
    if (::fchmod(fd, 0600) != 0) {  // whatever the umask did
        error = Err("chmod");
        ::close(fd);
        ::unlink(tmpPath.c_str());
        return -1;
    }
    return fd;
}

bool PosixFileSystem::WriteAll(int fd, const std::string& data, std::string& error) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = Err("write");
            return false;
        }
        done += size_t(n);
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
WriteResult WriteAtomic(const std::string& path, const std::string& text, bool privateFile);
}  // namespace

WriteResult WriteAllTextAtomic(const std::string& path, const std::string& text) {
    WriteResult r = WriteAtomic(path, text, false);
    if (g_observer) g_observer(path, r);
    return r;
}

WriteResult WritePrivateTextAtomic(const std::string& path, const std::string& text) {
    WriteResult r = WriteAtomic(path, text, true);
    if (g_observer) g_observer(path, r);
    return r;
}

namespace {
WriteResult WriteAtomic(const std::string& path, const std::string& text, bool privateFile) {
    FileSystem& fs = Fs();
    WriteResult r;
    std::string tmp = path + ".tmp";
    int fd = privateFile ? fs.CreatePrivateTemp(tmp, r.error) : fs.CreateTemp(tmp, r.error);
    if (fd < 0) {
        r.ok = false;
        return r;
    }
    if (!fs.WriteAll(fd, text, r.error) || !fs.Flush(fd, r.error)) {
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

bool Rename(const std::string& from, const std::string& to) {
    std::string ignored;
    return Fs().Rename(from, to, ignored);
}

}  // namespace files

}  // namespace platform
