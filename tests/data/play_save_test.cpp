// The save file as a player meets it: the game started on a damaged save,
// the daily box taken, the game started again on the same folder.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>

#include "data_support.h"
#include "platform/files.h"

namespace {

using testing_support::RunGame;
using testing_support::TempDir;

std::vector<std::string> Files(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            // The running game's lock on the folder and the journals of its
            // runs are not saves.
            if (n != "." && n != ".." && n != platform::files::kLockFileName && n != "Journal") names.push_back(n);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PlaySave, DamagedSaveIsKeptWhileTheGameStartsAfreshAndTheNewRecordLastsARestart) {
    TempDir d;
    const std::string data = d.path + "/data";
    platform::files::SetPersistentDataPath(data);
    const std::string damaged = kExampleSave.substr(0, kExampleSave.size() - 3);  // cut short
    ASSERT_TRUE(platform::files::WriteAllTextAtomic(data + "/Save.data", damaged));

    auto first = RunGame(d, R"(wait 0.3
press Game/Screens/Title/Start
wait 1.1
press Game/Screens/ObtainBox/Panel/Okay
wait 13.1
dump
)",
                         {"--scene", "Main", "--seed", "4", "--date", "2026/03/07"}, data);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    // A new record: the daily box's unit is the whole roster.
    auto saves = first.Of("save");
    ASSERT_EQ(saves.size(), 1u);
    DataManager record = DataManager::FromSaveText(saves[0]["text"].get<std::string>());
    EXPECT_EQ(record.gold, 0);
    EXPECT_EQ(record.date, "2026/03/07");
    ASSERT_EQ(record.units.size(), 1u);
    EXPECT_EQ(first.Of("dump").at(0)["record"]["units"].size(), 1u);
    // The damaged save is still there, byte for byte, beside the new one.
    EXPECT_EQ(Files(data), (std::vector<std::string>{"Save.data", "Save.data.unreadable-20260307-120000"}));
    EXPECT_EQ(platform::files::ReadAllText(data + "/Save.data.unreadable-20260307-120000"), damaged);
    EXPECT_EQ(platform::files::ReadAllText(data + "/Save.data"), saves[0]["text"].get<std::string>());

    // Started again the same day: the record is read back, nothing rewritten.
    auto second = RunGame(d, "wait 0.5\ndump\n", {"--scene", "Main", "--seed", "5", "--date", "2026/03/07"}, data);
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_TRUE(second.Of("save").empty());
    auto units = second.Of("dump").at(0)["record"]["units"];
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0]["name"], record.units[0]->name);
    EXPECT_EQ(Files(data).size(), 2u);
}

}  // namespace
