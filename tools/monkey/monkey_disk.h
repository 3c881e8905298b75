// A disk that misbehaves on purpose, for crash and I/O-error runs.
//
// FaultyDisk passes every call to the real file system and counts the steps
// of each atomic write (files.h): temporary file created, half the text
// written, all of it written, flushed, closed, renamed, folder synced. At a
// chosen step it can
//   - crash: the step happens, then the disk freezes as if the process died
//     there; nothing later reaches it (the game in memory may go on, its
//     writes are dropped) until Reboot();
//   - lose power: a crash, and on Reboot() what a real disk may lose is lost:
//     data never flushed is gone, a rename whose folder was never synced may
//     be undone;
//   - fail: the step reports an I/O error (ENOSPC, EIO, EROFS, ...), once or
//     from then on, like a disk that stays full.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/files.h"

namespace monkey {

enum class DiskStep { Create, PartWrite, Write, Flush, Close, Rename, SyncDir };
const char* ToString(DiskStep s);
constexpr int kDiskSteps = 7;  // steps of one atomic write

class FaultyDisk : public platform::FileSystem {
public:
    enum class Stop { None, Crash, PowerLoss };

    // Stops the disk after step number `n` (counted from 1 over all writes).
    void CrashAfter(uint64_t n, Stop how = Stop::Crash);
    // Step number `n` fails with `err` (an errno value); with `sticky` every
    // later step fails too, until Heal().
    void FailAt(uint64_t n, int err, bool sticky = false);
    // Every step of the given kind fails with `err` until Heal().
    void FailEvery(DiskStep s, int err);
    void Heal();

    // Powers the disk back up: applies what a power loss loses, then works
    // normally again. `keepUnsyncedRenames` picks which of the two outcomes
    // of a rename that was never synced the disk shows.
    void Reboot(bool keepUnsyncedRenames = true);

    bool Stopped() const { return stopped_; }
    uint64_t Steps() const { return steps_; }
    uint64_t Failures() const { return failures_; }
    // Every step taken, in order, for messages.
    const std::vector<std::pair<DiskStep, std::string>>& Log() const { return log_; }

    // Called after a rename onto `path` has succeeded, with the text that
    // the renamed file holds.
    std::function<void(const std::string& path)> onReplaced;

    bool Exists(const std::string& path) override;
    bool IsRegularFile(const std::string& path) override;
    std::optional<std::string> Read(const std::string& path, size_t limit) override;
    int CreateTemp(const std::string& tmpPath, std::string& error) override;
    bool WriteAll(int fd, const std::string& data, std::string& error) override;
    bool Flush(int fd, std::string& error) override;
    bool Close(int fd, std::string& error) override;
    bool Rename(const std::string& from, const std::string& to, std::string& error) override;
    bool SyncDir(const std::string& dir, std::string& error) override;
    bool Remove(const std::string& path) override;
    bool MakeDirs(const std::string& dir) override;

private:
    // Counts a step; true when it must fail (error filled in). Sets stopped_
    // when the crash point is this step (the caller does the step first).
    bool Step(DiskStep s, const std::string& what, std::string& error);
    bool CrashHere() const { return crashAt_ != 0 && steps_ == crashAt_; }
    void StopNow();

    platform::PosixFileSystem real_;
    uint64_t steps_ = 0, failures_ = 0;
    uint64_t crashAt_ = 0;
    Stop how_ = Stop::None;
    bool stopped_ = false, powerLost_ = false;
    uint64_t failAt_ = 0;
    int failErr_ = 0;
    bool sticky_ = false, failing_ = false;
    std::map<DiskStep, int> failEvery_;
    std::vector<std::pair<DiskStep, std::string>> log_;

    // What a power loss would take: per open file whether its data reached
    // the disk, per renamed path what it held before and whether the folder
    // has been synced since.
    struct OpenFile {
        std::string path;
        bool flushed = false;
    };
    std::map<int, OpenFile> open_;
    std::map<std::string, bool> durable_;  // closed temporary files: flushed?
    struct PendingRename {
        std::string to;
        bool hadOld = false;
        std::string old;
        bool newDurable = false;
    };
    std::vector<PendingRename> renames_;
    int fakeFd_ = 1000000;
};

}  // namespace monkey
