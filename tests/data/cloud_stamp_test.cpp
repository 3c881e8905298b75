// Which record a start plays with when the cloud copy was read: the stamp of
// what this device last committed decides whether Save.data holds progress
// the cloud never got.
#include <gtest/gtest.h>

#include <dirent.h>

#include "data_support.h"

namespace {

const std::string kCloud = R"({"gold":900,"rarity":4,"date":"2019/03/08","units":[]})";
const std::string kOlder = R"({"gold":7,"rarity":1,"date":"2019/03/01","units":[]})";

int AsideCount(const std::string& dir) {
    int n = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) n += std::string(e->d_name).find(".unreadable-") != std::string::npos;
        closedir(d);
    }
    return n;
}

}  // namespace

class CloudStamp : public DataTest {};

TEST_F(CloudStamp, TheFileWinsOnlyWhenItHoldsWhatTheCloudNeverTook) {
    const std::string damaged = kExampleSave.substr(0, 40);
    const struct Case {
        const char* what;
        const char* file;   // nullptr: no Save.data
        const char* stamp;  // nullptr: no stamp; "=file", "=older": the stamp of that text
        int gold;           // what the start plays with
        bool fromCloud;     // the flag afterwards
        int aside;          // files kept aside
    } cases[] = {
        {"no commit ever landed here: the cloud copy wins", kExampleSave.c_str(), nullptr, 900, true, 0},
        {"the file is what the cloud took: the cloud copy wins", kExampleSave.c_str(), "=file", 900, true, 0},
        {"the file moved on since the last commit", kExampleSave.c_str(), "=older", 15, false, 0},
        {"a stamp that cannot be read counts as behind", kExampleSave.c_str(), "garbage", 15, false, 0},
        {"no file: the cloud copy", nullptr, "=older", 900, true, 0},
        {"a damaged file is kept aside, the cloud copy plays", damaged.c_str(), "=older", 900, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::TempDir folder;
        platform::files::SetPersistentDataPath(folder.path);
        if (c.file) {
            ASSERT_TRUE(platform::files::WriteAllTextAtomic(folder.path + "/Save.data", c.file));
        }
        if (c.stamp != nullptr) {
            std::string s = c.stamp;
            if (s == "=file") s = GooglePlayManager::CloudStampOf(c.file);
            if (s == "=older") s = GooglePlayManager::CloudStampOf(kOlder);
            ASSERT_TRUE(platform::files::WriteAllTextAtomic(GooglePlayManager::CloudStampPath(), s));
        }
        GooglePlayManager::loadFromCloud = true;
        GooglePlayManager::cloudSave = kCloud;
        EXPECT_EQ(DataManager::Load().gold, c.gold);
        EXPECT_EQ(GooglePlayManager::loadFromCloud, c.fromCloud);
        EXPECT_EQ(AsideCount(folder.path), c.aside);
    }
    platform::files::SetPersistentDataPath(dir.path);
}

TEST_F(CloudStamp, StampsTellTextsApart) {
    EXPECT_EQ(GooglePlayManager::CloudStampOf(kCloud), GooglePlayManager::CloudStampOf(std::string(kCloud)));
    EXPECT_NE(GooglePlayManager::CloudStampOf(kCloud), GooglePlayManager::CloudStampOf(kOlder));
    // One byte apart, and a text with a zero byte inside.
    std::string near = kCloud;
    near[9] = '1';
    EXPECT_NE(GooglePlayManager::CloudStampOf(kCloud), GooglePlayManager::CloudStampOf(near));
    EXPECT_NE(GooglePlayManager::CloudStampOf(std::string("a\0b", 3)), GooglePlayManager::CloudStampOf("a"));
    EXPECT_EQ(GooglePlayManager::LastCloudStamp(), std::nullopt);
}
