// The game's own saves under a disk that crashes or fails at every step in
// turn. A short session saves three times (daily box, a bought box, the
// Elite entry fee); each save's write is cut at each of its steps. The next
// start must play on with the record of the save before the cut or the one
// being written; a failed write must keep the record in memory, tell the
// player, and lose nothing at the next save.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "app/services_setup.h"
#include "monkey/monkey.h"
#include "monkey/monkey_disk.h"
#include "app/game.h"
#include "app/save_notice.h"
#include "data/data_manager.h"
#include "flow/game_controller.h"
#include "platform/files.h"
#include "services/ad_manager.h"
#include "services/google_play_manager.h"
#include "services/scene_loader.h"
#include "temp_dir.h"

using namespace platform;
using monkey::FaultyDisk;

namespace {

const char* const kPlay[] = {
    "frames 1",
    "call StartGame",
    "wait 1.5",  // the main menu with the daily box popup
    "call OkayObtainBox",
    "wait 14",  // save 1: the daily box's unit
    "call ChangeMenu 2",
    "wait 1",
    "call ConfirmBox 1",
    "call YesInConfirmBox",
    "wait 14",  // save 2: the bought box's unit
    "call ChangeMenu 3",
    "wait 1",
    "call ConfirmBox 7",
    "call YesInConfirmBox",  // save 3: the Elite entry fee, then the battle screen
    "wait 3",
};
constexpr int kSaves = 3;

void FreshProcess() { app::ResetProcessState(); }

app::Options Opts(const std::string& dir) {
    app::Options o;
    o.headless = true;
    o.dataDir = dir;
    o.seed = 77;
    o.scene = "Main";  // not signed in: the save file is the only copy
    o.date = "2026/03/02";
    return o;
}

// A played record: gold for everything, four units in the four slots.
std::string FirstRecord(const std::string& dir) {
    FreshProcess();
    app::Session s(Opts(dir));
    DataManager d;
    d.gold = 20000;
    d.rarity = 3;
    d.date = "2026/03/01";
    for (int k = 1; k <= 4; ++k) {
        auto u = std::make_unique<DataManager::Unit>(1 + k % 3);
        u->selected = k;
        d.units.push_back(std::move(u));
    }
    d.SortUnits();
    return d.ToSaveText();
}

struct Played {
    std::vector<std::string> saves;  // the text of every save, in order
    bool told = false;               // the error box showed the save notice
    std::string memory;              // the record in memory at the end
};

Played Play(const std::string& dir) {
    FreshProcess();
    app::Session s(Opts(dir));
    Played p;
    s.out = [&](const std::string& line) {
        if (line.find("\"event\":\"save\"") != std::string::npos) p.saves.push_back(Json::parse(line)["text"]);
    };
    // Frame by frame, looking at what the player sees at the end of each.
    auto look = [&] {
        Object* box = GameController::singleton->noMoneyBoxUI;
        if (box->ActiveInHierarchy() && box->Child(0)->Child(0)->Text() == app::kSaveFailedNotice) p.told = true;
    };
    for (const char* line : kPlay) {
        std::string l = line;
        if (l.rfind("wait ", 0) == 0) {
            for (int f = int(std::stod(l.substr(5)) * 60); f > 0; --f) {
                s.RunLine("frames 1");
                look();
            }
        } else {
            s.RunLine(l);
            look();
        }
    }
    p.memory = GameController::data.ToSaveText();
    return p;
}

// The record the next start of the app plays with.
std::string NextStart(const std::string& dir) {
    FreshProcess();
    app::Session s(Opts(dir));
    s.out = nullptr;
    s.RunLine("frames 2");
    return GameController::data.ToSaveText();
}

struct DiskGuard {
    FaultyDisk disk;
    DiskGuard() { files::SetFileSystem(&disk); }
    ~DiskGuard() { files::SetFileSystem(nullptr); }
};

class GameSaves : public ::testing::Test {
protected:
    void SetUp() override {
        first_ = FirstRecord(base_.path + "/first");
        // The same session on a sound disk: what every save writes.
        std::string dir = base_.path + "/sound";
        std::filesystem::create_directories(dir);
        ASSERT_TRUE(files::WriteAllTextAtomic(dir + "/Save.data", first_));
        DiskGuard g;
        uint64_t before = g.disk.Steps();
        sound_ = Play(dir);
        ASSERT_EQ(sound_.saves.size(), size_t(kSaves));
        ASSERT_EQ(g.disk.Steps() - before, uint64_t(kSaves * monkey::kDiskSteps)) << "one atomic write per save";
        ASSERT_FALSE(sound_.told);
        ASSERT_EQ(NextStart(dir), sound_.saves.back());
    }
    std::string Fresh(int n) {
        std::string dir = base_.path + "/run" + std::to_string(n);
        std::filesystem::create_directories(dir);
        files::WriteAllTextAtomic(dir + "/Save.data", first_);
        return dir;
    }
    TempDir base_;
    std::string first_;
    Played sound_;
};

}  // namespace

TEST_F(GameSaves, ACrashAtAnyStepOfAnySaveStartsWithTheOldOrTheNewRecord) {
    const struct {
        const char* name;
        FaultyDisk::Stop how;
        bool keepRenames;
    } stops[] = {{"crash", FaultyDisk::Stop::Crash, true},
                 {"power loss", FaultyDisk::Stop::PowerLoss, true},
                 {"power loss, rename lost", FaultyDisk::Stop::PowerLoss, false}};
    int tried = 0;
    for (auto& stop : stops) {
        for (int n = 1; n <= kSaves * monkey::kDiskSteps; ++n) {
            SCOPED_TRACE(std::string(stop.name) + " after step " + std::to_string(n));
            std::string dir = Fresh(++tried);
            {
                DiskGuard g;
                g.disk.CrashAfter(g.disk.Steps() + uint64_t(n), stop.how);
                Play(dir);
                ASSERT_TRUE(g.disk.Stopped());
                g.disk.Reboot(stop.keepRenames);
            }
            int cut = (n - 1) / monkey::kDiskSteps;  // the save the crash fell in, from 0
            const std::string& before = cut == 0 ? first_ : sound_.saves[size_t(cut - 1)];
            const std::string& after = sound_.saves[size_t(cut)];
            std::string got = NextStart(dir);
            EXPECT_TRUE(got == before || got == after) << "started with " << got;
        }
    }
    EXPECT_EQ(tried, 63);
}

TEST_F(GameSaves, AFailedWriteIsToldKeepsTheFileAndTheNextSaveCatchesUp) {
    const int errors[] = {ENOSPC, EIO, EROFS};
    for (int err : errors) {
        // Each save in turn, each of its steps that can fail before the
        // new file is in place.
        for (int save = 0; save < kSaves; ++save) {
            for (int step = 1; step < monkey::kDiskSteps; ++step) {
                SCOPED_TRACE(std::string(std::strerror(err)) + ", save " + std::to_string(save + 1) + ", step " +
                             std::to_string(step));
                std::string dir = Fresh(1000 + err * 100 + save * 10 + step);
                Played p;
                {
                    DiskGuard g;
                    g.disk.FailAt(g.disk.Steps() + uint64_t(save * monkey::kDiskSteps + step), err);
                    p = Play(dir);
                }
                EXPECT_TRUE(p.told) << "the player was not told";
                // Play went on with everything in memory ...
                EXPECT_EQ(p.memory, sound_.memory);
                std::string got = NextStart(dir);
                if (save + 1 < kSaves) {
                    // ... and the next save wrote all of it.
                    EXPECT_EQ(got, sound_.saves.back());
                } else {
                    // The last save failed: the file is the one before it.
                    EXPECT_EQ(got, sound_.saves[size_t(save - 1)]);
                }
            }
        }
    }
}

// A disk that stays full: every save fails, the player is told once, and
// the record on disk is the one from before, whole.
TEST_F(GameSaves, ADiskThatStaysFullTellsOnceAndKeepsTheOldRecord) {
    std::string dir = Fresh(9999);
    Played p;
    int shown = 0;
    {
        DiskGuard g;
        g.disk.FailAt(g.disk.Steps() + 1, ENOSPC, /*sticky=*/true);
        FreshProcess();
        app::Session s(Opts(dir));
        s.out = [&](const std::string& line) {
            if (line.find("\"name\":\"noMoneyBoxUI\",\"shown\":true") != std::string::npos) ++shown;
        };
        for (const char* line : kPlay) s.RunLine(line);
        EXPECT_EQ(g.disk.Failures(), uint64_t(kSaves));
        EXPECT_EQ(GameController::data.ToSaveText(), sound_.memory);
    }
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(NextStart(dir), first_);
}
