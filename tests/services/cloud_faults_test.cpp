// The cloud copy when things go wrong between the save file and the cloud:
// a file write that fails while the commit lands, commits that never land,
// another device that moved on while this one played offline, hostile
// played times and big records. No record may be lost: the newest progress
// plays, and a cloud copy a save replaces is kept when it holds progress
// this device never had.
#include <filesystem>
#include <fstream>
#include <set>

#include "data/data_manager.h"
#include "platform/random.h"
#include "services_support.h"
#include "common/cloud_scripts.h"

using namespace services_test;
using testing_support::RunGame;
using testing_support::RunResult;
using testing_support::TempDir;

using testing_support::kBuyBox;

namespace {

const char* kToday = "2026/03/07";
const std::string kFirst = R"({"gold":150,"rarity":1,"date":"2026/03/07","units":[]})";


std::string DataOf(const local::SavedGameRecord& r) { return std::string(r.data.begin(), r.data.end()); }

// One device: its data folder and the saved-games folder its account syncs.
struct Device {
    const TempDir& dir;
    std::string data, savedGames;
    int runs = 0;
    Device(const TempDir& d, const std::string& name, const std::string& cloud)
        : dir(d), data(d.path + "/" + name), savedGames(cloud) {
        std::filesystem::create_directories(data);
        std::filesystem::create_directories(savedGames);
    }
    void Save(const std::string& text) const { std::ofstream(data + "/Save.data", std::ios::binary) << text; }
    std::string File() const { return files::ReadAllText(data + "/Save.data").value_or("<none>"); }
    std::optional<local::SavedGameRecord> Stored() const {
        auto t = files::ReadAllText(savedGames + "/CLOUD_SAVE.savedgame", 64u << 20);
        return t ? local::DecodeSavedGame(*t) : std::nullopt;
    }
    std::string Cloud() const {
        auto r = Stored();
        return r ? DataOf(*r) : "<none>";
    }
    void PlantCloud(const std::string& text, int64_t playedMs, int64_t revision = 1) const {
        local::SavedGameRecord r;
        r.name = "CLOUD_SAVE";
        r.revision = revision;
        r.playedTimeMs = playedMs;
        r.description = "Saved game at 2026/03/01 09:00:00";
        r.data.assign(text.begin(), text.end());
        std::ofstream(savedGames + "/CLOUD_SAVE.savedgame", std::ios::binary) << local::EncodeSavedGame(r);
    }
    std::vector<std::string> Kept() const {
        std::vector<std::string> out;
        for (auto& v : local::SavedGameStore(savedGames).KeptVersions("CLOUD_SAVE")) out.push_back(DataOf(v.record));
        return out;
    }
    RunResult Run(const std::string& script, std::vector<std::string> args = {}) {
        args.insert(args.end(), {"--date", kToday, "--seed", std::to_string(++runs), "--saved-games-dir", savedGames});
        return RunGame(dir, script, args, data, 120);
    }
};

Json First(const RunResult& r) {
    auto d = r.Of("dump");
    return d.empty() ? Json() : d.front();
}
Json Last(const RunResult& r) {
    auto d = r.Of("dump");
    return d.empty() ? Json() : d.back();
}
int Units(const Json& dump) { return int(dump["record"]["units"].size()); }

// A record of another device: gold and n units of its own.
std::string OtherRecord(int gold, int n) {
    platform::SeededRandom rng(99);
    platform::Random::SetShared(&rng);
    DataManager d;
    d.gold = gold;
    d.date = kToday;
    for (int i = 0; i < n; ++i) d.units.push_back(std::make_unique<DataManager::Unit>(3));
    platform::Random::SetShared(nullptr);
    return d.ToSaveText();
}

// Fails every write onto Save.data, lets every other file through.
class SaveFileFails : public PosixFileSystem {
public:
    bool Rename(const std::string& from, const std::string& to, std::string& error) override {
        if (to.size() >= 10 && to.compare(to.size() - 10, 10, "/Save.data") == 0) {
            error = "rename: No space left on device";
            return false;
        }
        return PosixFileSystem::Rename(from, to, error);
    }
};

}  // namespace

// The file's save fails, the cloud commit lands: the stamp names what the
// file holds, so the next start plays the newer cloud copy, not the file.
TEST(CloudFaults, ACommitThatLandedWhileTheFileFailedStampsOnlyWhatTheFileHolds) {
    Rig rig;
    const std::string a = OtherRecord(10, 1), b = OtherRecord(20, 2);
    const std::string data = rig.dir.path + "/data";
    ASSERT_TRUE(files::WriteAllTextAtomic(data + "/Save.data", a));
    ASSERT_TRUE(files::WriteAllTextAtomic(GooglePlayManager::CloudStampPath(), GooglePlayManager::CloudStampOf(a)));
    rig.StoreSavedGame("CLOUD_SAVE", a, 5000);
    rig.BootToMain();
    DataManager played = DataManager::Load();
    ASSERT_EQ(played.ToSaveText(), a);

    SaveFileFails failing;
    files::SetFileSystem(&failing);
    DataManager next = DataManager::FromSaveText(b);
    next.Save();
    rig.Frames(5);
    files::SetFileSystem(nullptr);
    ASSERT_EQ(files::ReadAllText(data + "/Save.data"), a) << "the file's write failed";
    ASSERT_EQ(DataOf(*rig.StoredSavedGame("CLOUD_SAVE")), b) << "the commit landed";
    EXPECT_EQ(GooglePlayManager::LastCloudStamp(), GooglePlayManager::CloudStampOf(a));

    // The next start reads the cloud copy: it plays, the stale file does not.
    GooglePlayManager::loadFromCloud = true;
    GooglePlayManager::cloudSave = b;
    EXPECT_EQ(DataManager::Load().ToSaveText(), b);
    EXPECT_TRUE(GooglePlayManager::loadFromCloud);
}

// Another computer's copy in the saved games, no stamp, and commits that
// never land: each session's progress stays (the pending record says the
// file is ahead), the player can see the cloud is behind, and the other
// computer's copy is kept once a commit replaces it.
TEST(CloudFaults, CommitsThatNeverLandLeaveTheFileAheadAndTheOtherCopyKept) {
    TempDir dir;
    Device me(dir, "me", dir.path + "/cloud");
    const std::string other = OtherRecord(5000, 3);
    me.PlantCloud(other, 9000000);

    RunResult r1 = me.Run(kBuyBox, {"--services-fail", "commit"});
    ASSERT_EQ(r1.exitCode, 0) << r1.err;
    ASSERT_EQ(Units(First(r1)), 3) << "the first start plays the cloud copy";
    ASSERT_EQ(Units(Last(r1)), 4);
    EXPECT_EQ(Last(r1)["services"]["cloud"]["state"], "behind");
    EXPECT_EQ(Last(r1)["services"]["cloud"]["since"], "2026/03/07 12:00:05");

    RunResult r2 = me.Run(kBuyBox, {"--services-fail", "commit"});
    ASSERT_EQ(r2.exitCode, 0) << r2.err;
    EXPECT_EQ(First(r2)["services"]["loadFromCloud"], false);
    EXPECT_EQ(Units(First(r2)), 4) << "the unit of the last session is still here";
    EXPECT_EQ(Units(Last(r2)), 5);
    EXPECT_EQ(me.Cloud(), other) << "nothing reached the cloud";

    // Commits work again: the cloud takes the file, the other copy is kept.
    RunResult r3 = me.Run(kBuyBox);
    ASSERT_EQ(r3.exitCode, 0) << r3.err;
    EXPECT_EQ(Units(First(r3)), 5);
    EXPECT_EQ(Units(Last(r3)), 6);
    EXPECT_EQ(me.Cloud(), me.File());
    EXPECT_EQ(me.Kept(), std::vector<std::string>{other});
    EXPECT_EQ(Last(r3)["services"]["cloud"]["state"], "up to date");
    EXPECT_EQ(Last(r3)["services"]["keptVersions"], 1);
}

// Two devices that both moved on: this one offline, the other committing a
// longer-played copy. This device's next save keeps the other's copy.
TEST(CloudFaults, TwoDevicesThatBothMovedOnLoseNeitherRecord) {
    TempDir dir;
    const std::string cloud = dir.path + "/cloud";
    Device mine(dir, "mine", cloud), other(dir, "other", cloud);
    other.runs = 100;
    mine.Save(kFirst);

    ASSERT_EQ(mine.Run(kBuyBox).exitCode, 0);              // the cloud takes the first box
    ASSERT_EQ(mine.Run(kBuyBox, {"--signin", "fail"}).exitCode, 0);  // offline: a second box
    const std::string offline = mine.File();
    RunResult o = other.Run(kBuyBox);                        // the other device moves on
    ASSERT_EQ(o.exitCode, 0) << o.err;
    const std::string others = other.Cloud();
    ASSERT_EQ(others, other.File());

    RunResult r = mine.Run(kBuyBox);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(First(r)["services"]["loadFromCloud"], false) << "the offline progress plays";
    EXPECT_EQ(Units(First(r)), 2);
    EXPECT_EQ(mine.Cloud(), mine.File());
    EXPECT_EQ(mine.Kept(), std::vector<std::string>{others}) << "the other device's copy is kept";
    EXPECT_NE(offline, others);
}

// A played time at the top of the range neither overflows nor stops the
// commits; a revision there stays there; a roster of 10,000 units reaches
// the cloud.
TEST(CloudFaults, HostilePlayedTimesRevisionsAndBigRecordsStillReachTheCloud) {
    {
        TempDir dir;
        Device me(dir, "me", dir.path + "/cloud");
        me.Save(kFirst);
        me.PlantCloud(kFirst, INT64_MAX, INT64_MAX);
        RunResult r = me.Run(kBuyBox);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        auto stored = me.Stored();
        ASSERT_TRUE(stored);
        EXPECT_EQ(DataOf(*stored), me.File());
        EXPECT_EQ(stored->playedTimeMs, local::kMaxPlayedTimeMs);
        EXPECT_EQ(stored->revision, INT64_MAX);
    }
    {
        TempDir dir;
        Device me(dir, "me", dir.path + "/cloud");
        me.Save(OtherRecord(5000, 10000));
        ASSERT_GT(me.File().size(), 3u << 20);
        RunResult r = me.Run(kBuyBox);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(Units(Last(r)), 10001);
        EXPECT_EQ(me.Cloud(), me.File());
    }
}
