/*
 * Wraps the real file system and breaks a chosen step of an atomic write, to run callers against
 * crashes, power loss and I/O errors. The step methods share one pattern: return at once when
 * stopped, let Step() count the step and perhaps fail it, do the real work, then stop the disk if
 * CrashHere() matches. Meanwhile a file's record passes from open_ to durable_ to renames_, and
 * Reboot() reads those three to decide what a power loss takes.
 */
#include "monkey/monkey_disk.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace monkey {

const char* ToString(DiskStep s) {
    switch (s) {
        case DiskStep::Create: return "temporary file created";
        case DiskStep::PartWrite: return "partly written";
        case DiskStep::Write: return "written";
        case DiskStep::Flush: return "flushed";
        case DiskStep::Close: return "closed";
        case DiskStep::Rename: return "renamed";
        case DiskStep::SyncDir: return "folder synced";
    }
    return "?";
}

namespace {

// "save.txt" gives ".", "/save.txt" gives "/" and "/a/save.txt" gives "/a". SyncDir() compares
// this text with its argument, so the spelling matters.
std::string DirOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Plain writes for putting back what a power loss restores; they bypass the
// fault layer on purpose.
void Overwrite(const std::string& path, const std::string& text) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    ::close(fd);
}

}  // namespace

// The number is matched against the running total in steps_, not counted from this call. On a new
// disk, 3 stops after the whole text is written but before the flush; 0 disarms the crash.
void FaultyDisk::CrashAfter(uint64_t n, Stop how) {
    crashAt_ = n;
    how_ = how;
}

void FaultyDisk::FailAt(uint64_t n, int err, bool sticky) {
    failAt_ = n;
    failErr_ = err;
    sticky_ = sticky;
}

void FaultyDisk::FailEvery(DiskStep s, int err) { failEvery_[s] = err; }

void FaultyDisk::Heal() {
    failAt_ = 0;
    failErr_ = 0;
    sticky_ = failing_ = false;
    failEvery_.clear();
}

// A sticky failure already running wins over the single chosen step, which wins over a failure set
// for the kind of step. An error code of 0 lets the step pass.
bool FaultyDisk::Step(DiskStep s, const std::string& what, std::string& error) {
    ++steps_;
    log_.emplace_back(s, what);
    // The 257th entry pushes out the oldest 128, so a long run keeps the newest 129 to 256 steps.
    if (log_.size() > 256) log_.erase(log_.begin(), log_.begin() + 128);
    int err = 0;
    if (failing_) {
        err = failErr_;
    } else if (failAt_ != 0 && steps_ == failAt_) {
        err = failErr_;
        if (sticky_) failing_ = true;
    } else if (auto it = failEvery_.find(s); it != failEvery_.end()) {
        err = it->second;
    }
    if (err == 0) return false;
    ++failures_;
    error = what + ": " + std::strerror(err);
    return true;
}

// The entries of open_ stay, because Reboot() still needs their paths and flushed flags.
void FaultyDisk::StopNow() {
    stopped_ = true;
    powerLost_ = how_ == Stop::PowerLoss;
    // The process is gone: the kernel closes its files (without flushing).
    for (auto& [fd, f] : open_)
        if (fd >= 0 && fd < 1000000) ::close(fd);
}

void FaultyDisk::Reboot(bool keepUnsyncedRenames) {
    if (powerLost_) {
        for (auto& [fd, f] : open_)
            if (!f.flushed && real_.IsRegularFile(f.path)) Overwrite(f.path, "");
        for (auto& [path, flushed] : durable_)
            if (!flushed && real_.IsRegularFile(path)) Overwrite(path, "");
        // Newest first, so that repeated renames onto one path unwind fully: if A was replaced by
        // B and B by C, this writes B and then A.
        for (auto it = renames_.rbegin(); it != renames_.rend(); ++it) {
            if (!keepUnsyncedRenames) {
                if (it->hadOld)
                    Overwrite(it->to, it->old);
                else
                    ::unlink(it->to.c_str());
            } else if (!it->newDurable) {
                Overwrite(it->to, "");  // the name survived, the data did not
            }
        }
    }
    stopped_ = powerLost_ = false;
    crashAt_ = 0;
    how_ = Stop::None;
    open_.clear();
    durable_.clear();
    renames_.clear();
}

bool FaultyDisk::Exists(const std::string& path) { return real_.Exists(path); }
bool FaultyDisk::IsRegularFile(const std::string& path) { return real_.IsRegularFile(path); }
std::optional<std::string> FaultyDisk::Read(const std::string& path, size_t limit) { return real_.Read(path, limit); }

int FaultyDisk::CreateTemp(const std::string& tmpPath, std::string& error) {
    // A stopped disk still hands out descriptors, so the caller carries on unaware. They count up
    // from 1000000, the bound StopNow() uses to leave them unclosed.
    if (stopped_) return fakeFd_++;
    if (Step(DiskStep::Create, "create", error)) return -1;
    int fd = real_.CreateTemp(tmpPath, error);
    if (fd < 0) return -1;
    open_[fd] = OpenFile{tmpPath, false};
    if (CrashHere()) StopNow();
    return fd;
}

bool FaultyDisk::WriteAll(int fd, const std::string& data, std::string& error) {
    if (stopped_) return true;
    // A write that is cut short leaves its first half behind.
    size_t half = data.size() / 2;
    // The half is a step of its own, so one call counts two. Five bytes go out as two and then
    // three.
    if (Step(DiskStep::PartWrite, "write", error)) return false;
    if (!real_.WriteAll(fd, data.substr(0, half), error)) return false;
    if (CrashHere()) {
        StopNow();
        return true;
    }
    if (Step(DiskStep::Write, "write", error)) return false;
    if (!real_.WriteAll(fd, data.substr(half), error)) return false;
    if (CrashHere()) StopNow();
    return true;
}

bool FaultyDisk::Flush(int fd, std::string& error) {
    if (stopped_) return true;
    if (Step(DiskStep::Flush, "fsync", error)) return false;
    if (!real_.Flush(fd, error)) return false;
    if (auto it = open_.find(fd); it != open_.end()) it->second.flushed = true;
    if (CrashHere()) StopNow();
    return true;
}

bool FaultyDisk::Close(int fd, std::string& error) {
    if (stopped_) return true;
    bool failed = Step(DiskStep::Close, "close", error);
    // A failed close has closed the file all the same.
    std::string ignored;
    // The real close runs even when the step fails, or the descriptor would leak; its message is
    // dropped so the injected one stays.
    bool ok = real_.Close(fd, failed ? ignored : error) && !failed;
    if (auto it = open_.find(fd); it != open_.end()) {
        // From here the file is known by path, since the system may reuse the descriptor number;
        // Rename() looks it up that way.
        durable_[it->second.path] = it->second.flushed;
        open_.erase(it);
    }
    if (ok && CrashHere()) StopNow();
    return ok;
}

bool FaultyDisk::Rename(const std::string& from, const std::string& to, std::string& error) {
    if (stopped_) return true;
    if (Step(DiskStep::Rename, "rename", error)) return false;
    PendingRename pr;
    pr.to = to;
    // The old text must be read before the real rename replaces it, as Reboot() may have to put it
    // back.
    if (real_.IsRegularFile(to)) {
        auto old = real_.Read(to, platform::files::kReadLimit);
        pr.hadOld = old.has_value();
        if (old) pr.old = std::move(*old);
    }
    if (!real_.Rename(from, to, error)) return false;
    auto d = durable_.find(from);
    // A source with no record of a flush counts as not durable.
    pr.newDurable = d != durable_.end() && d->second;
    if (d != durable_.end()) durable_.erase(d);
    renames_.push_back(std::move(pr));
    if (CrashHere()) {
        StopNow();
        return true;
    }
    if (onReplaced) onReplaced(to);
    return true;
}

bool FaultyDisk::SyncDir(const std::string& dir, std::string& error) {
    if (stopped_) return true;
    if (Step(DiskStep::SyncDir, "fsync folder", error)) return false;
    if (!real_.SyncDir(dir, error)) return false;
    // A synced folder makes its renames permanent, so Reboot() can no longer undo them. The folder
    // must be spelled as DirOf() gives it, without a trailing slash.
    std::erase_if(renames_, [&](const PendingRename& r) { return DirOf(r.to) == dir; });
    if (CrashHere()) StopNow();
    return true;
}

bool FaultyDisk::Remove(const std::string& path) {
    if (stopped_) return true;
    return real_.Remove(path);
}

bool FaultyDisk::MakeDirs(const std::string& dir) {
    if (stopped_) return true;
    return real_.MakeDirs(dir);
}

}  // namespace monkey
