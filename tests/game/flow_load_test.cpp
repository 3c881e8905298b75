// Loading the player's record at start-up, and what happens when the cloud
// copy or the save file cannot be read.
#include <filesystem>

#include "game/flow_support.h"

using namespace flow_test;

namespace {

// Gives bare file names, without the directory, so a caller that opens one must put dataDir in
// front. Directory iteration has no fixed order, so the tests compare only the count or index into
// a list already known to hold one name.
std::vector<std::string> AsideFiles(const Game& g) {
    std::vector<std::string> out;
    for (auto& e : std::filesystem::directory_iterator(g.dataDir)) {
        std::string n = e.path().filename().string();
        if (n.find(".unreadable-") != std::string::npos) out.push_back(n);
    }
    return out;
}

}  // namespace

TEST(FlowLoad, RecordComesFromCloudThenFileThenNew) {
    // The two records differ in gold, unit and date, so the checks can tell which source was
    // loaded. The cloud record has the earlier date and still wins in the third case, so the newer
    // date does not decide.
    const std::string file = SaveText(111, {{2, 1, "Aiko"}}, 2, "2026/03/06");
    const std::string cloud = SaveText(222, {{3, 1, "Bunta"}}, 3, "2026/03/05");
    struct Case {
        const char* what;
        const char* local;  // nullptr: no save file
        const char* cloudText;  // nullptr: not read from the cloud
        int gold;
        const char* slotHolder;  // who fills the battle slots ("" none)
        size_t asideFiles;
    };
    // The text breaks off inside the units array. Its gold of 5 comes before the break, yet the
    // cases expect 0: nothing is taken from a record that cannot be read whole.
    const std::string damaged = "{\"gold\":5,\"rarity\":1,\"date\":\"NEW\",\"units\":[";
    const std::string slotFive = SaveText(333, {{1, 1, "Chika"}}, 1, "NEW");
    std::string slotFiveText = slotFive;
    // The 12 is the length of the searched text, quotes and colon included. Slots run from 1 to 4,
    // so 5 gives a record that is well-formed JSON but out of range.
    slotFiveText.replace(slotFiveText.find("\"selected\":1"), 12, "\"selected\":5");
    const Case cases[] = {
        {"no data at all", nullptr, nullptr, 0, "", 0},
        {"the file", file.c_str(), nullptr, 111, "Aiko", 0},
        {"the cloud copy wins", file.c_str(), cloud.c_str(), 222, "Bunta", 0},
        {"cloud text that does not parse", file.c_str(), "{\"gold\":", 111, "Aiko", 1},
        {"an empty cloud text", file.c_str(), "", 111, "Aiko", 0},
        {"a cloud record with slot 5", file.c_str(), slotFiveText.c_str(), 111, "Aiko", 1},
        {"a damaged file", damaged.c_str(), nullptr, 0, "", 1},
        {"a file with slot 5", slotFiveText.c_str(), nullptr, 0, "", 1},
        {"both damaged", damaged.c_str(), "garbage", 0, "", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Game g;
        if (c.local) g.WriteSave(c.local);
        g.Start("2026/03/07", 1, [&] {
            if (!c.cloudText) return;
            GooglePlayManager::loadFromCloud = true;
            GooglePlayManager::cloudSave = c.cloudText;
        });
        g.Wait(0.3);
        // Kept after a good cloud read, cleared after a failed one.
        if (c.cloudText) {
            // Only the cloud record holds 222 gold, so that number stands for a good cloud read.
            // The empty cloud text also clears the flag, but leaves no aside file.
            EXPECT_EQ(GooglePlayManager::loadFromCloud, c.gold == 222);
        }
        EXPECT_EQ(g.gc().data.gold, c.gold);
        EXPECT_EQ(g.Text("Game/Screens/Gold/Box/Amount"), std::to_string(c.gold));
        DataManager::Unit* first = g.gc().selectedUnits[0];
        if (std::string(c.slotHolder).empty()) {
            EXPECT_TRUE(g.gc().data.units.empty());
            EXPECT_EQ(g.gc().data.date, "NEW");
            EXPECT_EQ(first, nullptr);
        } else {
            ASSERT_NE(first, nullptr);
            EXPECT_EQ(first->name, c.slotHolder);
            EXPECT_EQ(first, g.gc().data.units[0].get());  // the roster's own unit, not a copy
        }
        EXPECT_EQ(AsideFiles(g).size(), c.asideFiles);
        EXPECT_EQ(g.Saves(), 0u);  // nothing is written at start-up
    }
}

TEST(FlowLoad, DamagedFileIsReplacedAtTheNextSaveAndKeptAside) {
    Game g;
    g.WriteSave("not a record");
    g.StartToMainMenu("2026/03/07");
    EXPECT_TRUE(g.Shown("obtainBoxUI"));  // a new record: the date was "NEW"
    g.OpenAnnouncedBox();
    // Parsing the save file again shows that a readable record now stands where the damaged text
    // was.
    DataManager now = DataManager::FromSaveText(g.ReadSave());
    EXPECT_EQ(now.units.size(), 1u);
    EXPECT_EQ(now.date, "2026/03/07");
    auto aside = AsideFiles(g);
    ASSERT_EQ(aside.size(), 1u);
    std::ifstream f(g.dataDir + "/" + aside[0]);
    std::string kept((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "not a record");
}
