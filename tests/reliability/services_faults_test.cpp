// The boot under every combination of failing and slow game services, and
// with a cloud saved game that is huge, not UTF-8, or not a record: the main
// scene comes exactly once, the local save file is not touched, and the
// game plays with the cloud record only when it was read whole.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/game.h"
#include "data/data_manager.h"
#include "flow/game_controller.h"
#include "platform/files.h"
#include "platform/local/saved_game_store.h"
#include "services/google_play_manager.h"
#include "temp_dir.h"

using namespace platform;

namespace {

const char* const kKinds[] = {"signin", "open", "read", "commit"};

app::Options Opts(const std::string& dir, const std::vector<std::string>& failing, double latency) {
    app::Options o;
    o.headless = true;
    o.dataDir = dir;
    o.seed = 9;
    o.date = "2026/03/02";
    if (!failing.empty()) o.extra["services-fail"] = failing;
    if (latency > 0) o.extra["services-latency"] = {std::to_string(latency)};
    return o;
}

struct Booted {
    int mainScenes = 0;       // distinct main scenes seen
    bool fromCloud = false;
    std::string record;       // what the game plays with
    std::string fileAfter;    // Save.data once the main menu is up
    std::string fileAfterSave;
    std::string memoryAfterSave;
};

// Boots, goes to the main menu, opens the daily box (one save).
Booted Boot(const std::string& dir, const std::vector<std::string>& failing, double latency) {
    app::Session s(Opts(dir, failing, latency));
    s.out = nullptr;
    Booted b;
    Scene* last = nullptr;
    auto frames = [&](double seconds) {
        for (int f = int(seconds * 60); f > 0; --f) {
            s.RunLine("frames 1");
            Scene* sc = s.scene();
            if (sc && sc->Name() == "Main" && sc != last) ++b.mainScenes;
            if (sc && sc->Name() == "Main") last = sc;
        }
    };
    frames(1);
    for (int i = 0; i < 120 && !(last && last->started); ++i) frames(1);
    if (!last) return b;
    frames(1);
    b.fromCloud = GooglePlayManager::loadFromCloud;
    b.record = GameController::data.ToSaveText();
    s.RunLine("call StartGame");
    frames(1.5);
    b.fileAfter = files::ReadAllText(dir + "/Save.data").value_or("");
    s.RunLine("call OkayObtainBox");
    frames(14);
    frames(3);  // a slow commit may still be on its way
    b.fileAfterSave = files::ReadAllText(dir + "/Save.data").value_or("");
    b.memoryAfterSave = GameController::data.ToSaveText();
    return b;
}

std::string Record(int gold) {
    DataManager d;
    d.gold = gold;
    d.date = "2026/03/01";
    return d.ToSaveText();
}

void WriteCloud(const std::string& dir, const std::vector<uint8_t>& data) {
    local::SavedGameRecord r;
    r.name = "CLOUD_SAVE";
    r.revision = 1;
    r.playedTimeMs = 60000;
    r.description = "Saved game";
    r.modified = "2026/03/01 12:00:00";
    r.data = data;
    std::string folder = dir + "/SavedGames";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(files::WriteAllTextAtomic(local::SavedGameStore(folder).MainPath("CLOUD_SAVE"),
                                          local::EncodeSavedGame(r)));
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

}  // namespace

TEST(ServicesFaults, EveryCombinationBootsOnceAndLeavesTheSaveFileAlone) {
    const std::string local = Record(111), cloud = Record(222);
    // No answer, an answer in 12 s, and one slower than the client's 30 s
    // timeout (answered with a failure).
    const double latencies[] = {0, 12, 45};
    int tried = 0;
    for (double latency : latencies) {
        for (int mask = 0; mask < 16; ++mask) {
            std::vector<std::string> failing;
            for (int k = 0; k < 4; ++k)
                if (mask & (1 << k)) failing.push_back(kKinds[k]);
            std::string what = "latency " + std::to_string(int(latency)) + ", failing:";
            for (auto& f : failing) what += " " + f;
            SCOPED_TRACE(what);
            TempDir dir;
            ASSERT_TRUE(files::WriteAllTextAtomic(dir.path + "/Save.data", local));
            WriteCloud(dir.path, Bytes(cloud));
            Booted b = Boot(dir.path, failing, latency);
            ++tried;
            ASSERT_EQ(b.mainScenes, 1);
            bool cloudRead = (mask & 0b0111) == 0 && latency < 30;
            EXPECT_EQ(b.fromCloud, cloudRead);
            EXPECT_EQ(b.record, cloudRead ? cloud : local);
            EXPECT_EQ(b.fileAfter, local) << "the boot wrote the save file";
            // The save after the daily box reaches the file whatever the
            // cloud does.
            EXPECT_EQ(b.fileAfterSave, b.memoryAfterSave);
        }
    }
    EXPECT_EQ(tried, 48);
}

TEST(ServicesFaults, ACloudCopyThatIsHugeBrokenOrNotARecordIsAFailedRead) {
    const std::string local = Record(333);
    struct Case {
        const char* name;
        std::function<void(const std::string& dir)> plant;
    };
    const Case cases[] = {
        {"4 MiB of data", [](const std::string& d) { WriteCloud(d, std::vector<uint8_t>(4u << 20, '{')); }},
        {"not UTF-8", [](const std::string& d) { WriteCloud(d, {0xff, 0xfe, 0x7b, 0xc3, 0x28, 0x7d, 0x80}); }},
        {"JSON but not a record", [](const std::string& d) { WriteCloud(d, Bytes(R"({"gold":"lots","units":7})")); }},
        {"an array 100,000 deep",
         [](const std::string& d) { WriteCloud(d, Bytes(std::string(100000, '[') + std::string(100000, ']'))); }},
        {"empty", [](const std::string& d) { WriteCloud(d, {}); }},
        {"a saved-game file that is not one",
         [](const std::string& d) {
             std::filesystem::create_directories(d + "/SavedGames");
             files::WriteAllTextAtomic(d + "/SavedGames/CLOUD_SAVE.savedgame", "\x01\x02 garbage {");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ASSERT_TRUE(files::WriteAllTextAtomic(dir.path + "/Save.data", local));
        c.plant(dir.path);
        Booted b = Boot(dir.path, {}, 0);
        ASSERT_EQ(b.mainScenes, 1);
        EXPECT_EQ(b.record, local);
        EXPECT_EQ(b.fileAfter, local);
        EXPECT_EQ(b.fileAfterSave, b.memoryAfterSave);
    }
}
