// The atomic write under a disk that crashes, loses power or fails at every
// step in turn: afterwards the file holds the old text or the new one, whole.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "monkey/monkey_disk.h"
#include "platform/files.h"
#include "temp_dir.h"

using namespace platform;
using monkey::DiskStep;
using monkey::FaultyDisk;

namespace {

struct DiskGuard {
    FaultyDisk disk;
    DiskGuard() { files::SetFileSystem(&disk); }
    ~DiskGuard() { files::SetFileSystem(nullptr); }
};

// Texts of different lengths, so that a torn or mixed file cannot pass.
const std::string kTexts[] = {
    R"({"gold":0,"rarity":1,"date":"NEW","units":[]})",
    R"({"gold":50,"rarity":2,"date":"2026/01/01","units":[{"selected":0}]})",
    R"({"gold":7,"rarity":2,"date":"2026/01/02","units":[]})",
    R"({"gold":123456,"rarity":5,"date":"2026/01/03","units":[{"selected":1},{"selected":2}]})",
};

struct StopCase {
    const char* name;
    FaultyDisk::Stop how;
    bool keepUnsyncedRenames;
};
const StopCase kStops[] = {
    {"process crash", FaultyDisk::Stop::Crash, true},
    {"power loss, rename kept", FaultyDisk::Stop::PowerLoss, true},
    {"power loss, rename undone", FaultyDisk::Stop::PowerLoss, false},
};

}  // namespace

// Three saves in a row over an existing file; the crash point walks over
// every step of all three. After the restart the file is the text before or
// after the write that was cut, and the next save works.
TEST(CrashPoints, EveryStepOfEverySaveLeavesTheOldOrTheNewText) {
    const int saves = 3;
    int tried = 0;
    for (const StopCase& stop : kStops) {
        for (uint64_t n = 1; n <= uint64_t(saves * monkey::kDiskSteps); ++n) {
            SCOPED_TRACE(std::string(stop.name) + ", step " + std::to_string(n));
            TempDir dir;
            std::string path = dir.path + "/Save.data";
            ASSERT_TRUE(files::WriteAllTextAtomic(path, kTexts[0]));
            DiskGuard g;
            g.disk.CrashAfter(n, stop.how);
            int cut = -1;  // index of the write the crash fell in
            for (int i = 1; i <= saves; ++i) {
                bool wasStopped = g.disk.Stopped();
                files::WriteAllTextAtomic(path, kTexts[i]);
                if (!wasStopped && g.disk.Stopped()) cut = i;
            }
            ASSERT_NE(cut, -1) << "the crash point was never reached";
            ASSERT_EQ(uint64_t((cut - 1) * monkey::kDiskSteps) < n && n <= uint64_t(cut * monkey::kDiskSteps), true);
            g.disk.Reboot(stop.keepUnsyncedRenames);
            auto text = files::ReadAllText(path);
            ASSERT_TRUE(text.has_value()) << "the save file is gone";
            EXPECT_TRUE(*text == kTexts[cut - 1] || *text == kTexts[cut]) << "file holds: " << *text;
            // A left-over temporary file does not stand in the way.
            ASSERT_TRUE(files::WriteAllTextAtomic(path, kTexts[3]));
            EXPECT_EQ(files::ReadAllText(path), kTexts[3]);
            ++tried;
        }
    }
    EXPECT_EQ(tried, 63);
}

// The model has teeth: a writer that renames before flushing loses the whole
// file to a power cut right after its rename.
TEST(CrashPoints, AWriterThatSkipsTheFlushIsCaught) {
    TempDir dir;
    std::string path = dir.path + "/Save.data";
    ASSERT_TRUE(files::WriteAllTextAtomic(path, kTexts[0]));
    DiskGuard g;
    // create, half, whole, close, rename: crash right after the rename
    g.disk.CrashAfter(5, FaultyDisk::Stop::PowerLoss);
    std::string err;
    int fd = g.disk.CreateTemp(path + ".tmp", err);
    ASSERT_GE(fd, 0);
    g.disk.WriteAll(fd, kTexts[1], err);
    g.disk.Close(fd, err);
    g.disk.Rename(path + ".tmp", path, err);
    ASSERT_TRUE(g.disk.Stopped());
    g.disk.Reboot(true);
    EXPECT_EQ(files::ReadAllText(path), "");
}

// An I/O error at any one step: the write reports it (with the reason), the
// old file is whole, no temporary file is left. Only a failed folder sync
// comes after the new file is in place, and that write counts as done.
TEST(IoErrors, AFailedStepIsReportedAndKeepsTheOldFile) {
    const int errors[] = {ENOSPC, EIO, EROFS, EDQUOT, EACCES};
    int tried = 0;
    for (int err : errors) {
        for (uint64_t n = 1; n <= uint64_t(monkey::kDiskSteps); ++n) {
            SCOPED_TRACE(std::string(std::strerror(err)) + " at step " + std::to_string(n));
            TempDir dir;
            std::string path = dir.path + "/Save.data";
            ASSERT_TRUE(files::WriteAllTextAtomic(path, kTexts[1]));
            DiskGuard g;
            g.disk.FailAt(n, err);
            WriteResult r = files::WriteAllTextAtomic(path, kTexts[3]);
            bool afterRename = n == uint64_t(monkey::kDiskSteps);
            EXPECT_EQ(r.ok, afterRename);
            if (!afterRename) {
                EXPECT_NE(r.error.find(std::strerror(err)), std::string::npos) << r.error;
                EXPECT_EQ(files::ReadAllText(path), kTexts[1]);
            } else {
                EXPECT_EQ(files::ReadAllText(path), kTexts[3]);
            }
            for (auto& e : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
                EXPECT_FALSE(files::IsTempName(e.path().filename().string())) << e.path();
            ++tried;
        }
    }
    EXPECT_EQ(tried, 35);
}

TEST(IoErrors, AFullDiskFailsEverySaveUntilSpaceIsFreed) {
    TempDir dir;
    std::string path = dir.path + "/Save.data";
    ASSERT_TRUE(files::WriteAllTextAtomic(path, kTexts[1]));
    DiskGuard g;
    g.disk.FailAt(g.disk.Steps() + 3, ENOSPC, /*sticky=*/true);  // full half way through a write
    for (int i = 0; i < 3; ++i) {
        WriteResult r = files::WriteAllTextAtomic(path, kTexts[2]);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(files::ReadAllText(path), kTexts[1]);
    }
    g.disk.Heal();
    EXPECT_TRUE(files::WriteAllTextAtomic(path, kTexts[2]));
    EXPECT_EQ(files::ReadAllText(path), kTexts[2]);
}

// Real conditions, no injection: the save file replaced by a folder, and the
// data folder replaced by a file.
TEST(IoErrors, ASaveFileThatIsAFolderOrAFolderThatIsAFileFailsCleanly) {
    TempDir dir;
    std::string path = dir.path + "/Save.data";
    std::filesystem::create_directory(path);
    std::filesystem::create_directory(path + "/inside");
    WriteResult r = files::WriteAllTextAtomic(path, kTexts[1]);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
    EXPECT_TRUE(std::filesystem::is_directory(path + "/inside"));
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

    std::string notDir = dir.path + "/plainfile";
    ASSERT_TRUE(files::WriteAllTextAtomic(notDir, "x"));
    r = files::WriteAllTextAtomic(notDir + "/Save.data", kTexts[1]);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(files::ReadAllText(notDir), "x");
}
