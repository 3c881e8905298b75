// The data folder as a hostile or careless machine leaves it, through the
// real binary: FIFOs where files belong, links at the names the game writes,
// and a second game started on the same folder. None of it may hang the
// game, write outside the folder, or let two games overwrite each other.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/run_game.h"
#include "data/data_manager.h"
#include "platform/files.h"
#include "platform/local/saved_game_store.h"

using namespace platform;
using testing_support::RunGame;
using testing_support::RunResult;
using testing_support::TempDir;
namespace fs = std::filesystem;

namespace {

// Signed in (the boot scene), the daily box opened, the achievements shown.
const char* kOpenDailyBox = R"(wait 0.5
press Game/Screens/Title/Start
wait 1.5
call OkayObtainBox
wait 14
call AchievementsButton
frames 3
dump
)";

std::string Slurp(const std::string& p) { return files::ReadAllText(p).value_or("<none>"); }

int UnitsOnDisk(const std::string& data) {
    auto t = files::ReadAllText(data + "/Save.data");
    if (!t) return -1;
    try {
        return int(DataManager::FromSaveText(*t).units.size());
    } catch (const std::exception&) {
        return -2;
    }
}

bool IsFifo(const fs::path& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

}  // namespace

// A FIFO at any name the game reads or writes: the game never blocks on it,
// treats it as unreadable, and plays and saves on.
TEST(FolderFaults, AFifoWhereAFileBelongsNeverHangsTheGame) {
    const char* names[] = {"Save.data", "Save.data.tmp", "CloudSave.stamp", "SavedGames/CLOUD_SAVE.savedgame",
                           "SavedGames/CLOUD_SAVE (conflicted copy).savedgame", "SavedGames/achievements.json"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        TempDir dir;
        const std::string data = dir.path + "/data";
        fs::create_directories(data + "/SavedGames");
        ASSERT_EQ(::mkfifo((data + "/" + name).c_str(), 0644), 0);
        RunResult r = RunGame(dir, kOpenDailyBox, {"--seed", "5", "--date", "2026/03/07"}, data, 60);
        ASSERT_FALSE(r.timedOut) << "the game hung on the FIFO";
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(UnitsOnDisk(data), 1) << "the daily box's unit reached the save file";
        // The cloud copy took the same save.
        auto cloud = files::ReadAllText(data + "/SavedGames/CLOUD_SAVE.savedgame");
        auto rec = cloud ? local::DecodeSavedGame(*cloud) : std::nullopt;
        ASSERT_TRUE(rec);
        EXPECT_EQ(std::string(rec->data.begin(), rec->data.end()), Slurp(data + "/Save.data"));
    }
    // A FIFO in place of Save.data is kept aside like any unreadable save.
    TempDir dir;
    const std::string data = dir.path + "/data";
    fs::create_directories(data);
    ASSERT_EQ(::mkfifo((data + "/Save.data").c_str(), 0644), 0);
    RunResult r = RunGame(dir, kOpenDailyBox, {"--scene", "Main"}, data, 60);
    ASSERT_FALSE(r.timedOut);
    int kept = 0;
    for (auto& e : fs::directory_iterator(data))
        kept += e.path().filename().string().rfind("Save.data.unreadable-", 0) == 0 && IsFifo(e.path());
    EXPECT_EQ(kept, 1);
}

// A scene that includes a FIFO is a broken scene file: a clear error, no hang.
TEST(FolderFaults, ASceneIncludingAFifoIsRefusedWithoutHanging) {
    TempDir dir;
    const std::string scenes = dir.path + "/scenes";
    fs::create_directories(scenes);
    ASSERT_EQ(::mkfifo((scenes + "/part.json").c_str(), 0644), 0);
    std::ofstream(scenes + "/Odd.json") << R"({"objects": [{"include": "part.json"}]})";
    RunResult r = RunGame(dir, "frames 2\n", {"--scene", scenes + "/Odd.json"}, "", 30);
    ASSERT_FALSE(r.timedOut) << "the game hung on the included FIFO";
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.err.find("part.json"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
}

// A link planted at a temporary name never makes a save write outside the
// folder, and the saved files stay plain files.
TEST(FolderFaults, ALinkAtATemporaryNameNeverTakesASaveOutside) {
    TempDir dir;
    const std::string data = dir.path + "/data", outside = dir.path + "/outside.txt";
    fs::create_directories(data + "/SavedGames");
    std::ofstream(outside) << "mine";
    for (const char* tmp : {"/Save.data.tmp", "/CloudSave.stamp.tmp", "/SavedGames/CLOUD_SAVE.savedgame.tmp"})
        fs::create_symlink(outside, data + tmp);
    RunResult r = RunGame(dir, kOpenDailyBox, {"--seed", "5", "--date", "2026/03/07"}, data, 60);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Slurp(outside), "mine");
    for (const char* f : {"/Save.data", "/CloudSave.stamp", "/SavedGames/CLOUD_SAVE.savedgame"}) {
        SCOPED_TRACE(f);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(data + f)));
    }
    EXPECT_EQ(UnitsOnDisk(data), 1);
}

// A second start on a folder another game holds says so and touches nothing;
// once the first has gone, the folder is free again.
TEST(FolderFaults, ASecondGameOnAHeldFolderIsRefusedWithItsOwnExitCode) {
    TempDir dir;
    const std::string data = dir.path + "/data";
    fs::create_directories(data);
    const std::string before = R"({"gold":150,"rarity":1,"date":"2026/03/07","units":[]})";
    std::ofstream(data + "/Save.data") << before;
    // The running game's hold, as it takes it (a lock of its own process).
    std::ofstream(data + "/" + files::kLockFileName) << "";
    int fd = ::open((data + "/" + files::kLockFileName).c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);

    for (std::vector<std::string> args : {std::vector<std::string>{"--scene", "Main"},
                                          std::vector<std::string>{}}) {
        RunResult r = RunGame(dir, kOpenDailyBox, args, data, 60);
        EXPECT_EQ(r.exitCode, 4) << r.err;
        EXPECT_NE(r.err.find("Chibi Cup is already running with this data folder"), std::string::npos) << r.err;
        EXPECT_TRUE(r.Of("save").empty());
    }
    // The monkey on that folder is refused the same way.
    RunResult m = testing_support::RunProgram(
        {CHIBI_BINARY, "--headless", "--monkey", "--seed", "1", "--minutes", "0.1", "--quiet", "--data-dir", data},
        60);
    EXPECT_EQ(m.exitCode, 4) << m.err;
    EXPECT_EQ(Slurp(data + "/Save.data"), before);

    ::close(fd);
    RunResult r = RunGame(dir, kOpenDailyBox, {"--scene", "Main", "--date", "2026/03/07"}, data, 60);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(UnitsOnDisk(data), 0) << "the record's own date: no daily box, nothing added";

    auto help = testing_support::RunProgram({CHIBI_BINARY, "--help"});
    EXPECT_NE(help.out.find("4 Chibi Cup is already running with this data folder"), std::string::npos);
}

// Temporary names are a process's own and made exclusively; the kept-aside
// names are never reused, however many there are.
TEST(FolderFaults, TemporaryAndKeptAsideNamesAreNeverShared) {
    TempDir dir;
    const std::string target = dir.path + "/Save.data";
    // Whatever stands at a temporary name is left alone.
    std::ofstream(target + ".tmp") << "other";
    ASSERT_TRUE(files::WriteAllTextAtomic(target, "one"));
    EXPECT_EQ(Slurp(target + ".tmp"), "other");
    std::string error;
    PosixFileSystem posix;
    EXPECT_LT(posix.CreateTemp(target + ".tmp", error), 0);
    fs::create_symlink(dir.path + "/nowhere", dir.path + "/dangling");
    EXPECT_LT(posix.CreateTemp(dir.path + "/dangling", error), 0);
    EXPECT_FALSE(fs::exists(dir.path + "/nowhere"));

    // 1,500 names taken: the next is still a new one.
    const std::string base = dir.path + "/Save.data.unreadable-20260307-142501";
    std::ofstream(base) << "0";
    for (int n = 2; n <= 1500; ++n) std::ofstream(base + "-" + std::to_string(n)) << n;
    EXPECT_EQ(files::FreeName(base), base + "-1501");
    EXPECT_EQ(Slurp(base + "-999"), "999");
}

// The real game SIGKILLed at random moments while it saves, two launches
// racing on the folder every other round: Save.data always reads as a record
// a run saved, and the second launch is refused. (scripts/kill-saves runs
// 1,000 rounds by default; CI runs a couple of dozen.)
TEST(FolderFaults, KilledMidSaveWithLaunchesRacingTheFileIsAlwaysASavedRecord) {
    auto r = testing_support::RunProgram(
        {"/usr/bin/env", "python3", CHIBI_SOURCE_DIR "/scripts/kill-saves", "--rounds", "24", "--binary", CHIBI_BINARY},
        300);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Save.data always a saved record"), std::string::npos) << r.out;
}
