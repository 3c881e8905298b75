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
    // Stamps as the first builds wrote them (length and FNV-1a), which
    // players' folders still hold.
    const char* oldOfCloud = "54 6115c5657b192d05";
    const char* oldOfOlder = "52 d18c6c7b90d3c6f1";
    const struct Case {
        const char* what;
        const char* file;   // nullptr: no Save.data
        const char* stamp;  // nullptr: no stamp; "=file", "=older", "=cloud": the stamp of that text
        int gold;           // what the start plays with
        bool fromCloud;     // the flag afterwards
        int aside;          // files kept aside
        bool keep;          // the next commit keeps the cloud copy it replaces
        const char* after;  // the stamp file afterwards (as for `stamp`)
    } cases[] = {
        {"no commit ever landed here: the cloud copy wins", kExampleSave.c_str(), nullptr, 900, true, 0, false, nullptr},
        {"the file is what the cloud took: the cloud copy wins", kExampleSave.c_str(), "=file", 900, true, 0, false, "=file"},
        {"the file moved on since the last commit", kExampleSave.c_str(), "=older", 15, false, 0, true, "=older"},
        {"the file moved on from the cloud copy itself", kExampleSave.c_str(), "=cloud", 15, false, 0, false, "=cloud"},
        {"a stamp that cannot be read counts as behind", kExampleSave.c_str(), "garbage", 15, false, 0, true, "garbage"},
        {"no file: the cloud copy", nullptr, "=older", 900, true, 0, false, "=older"},
        {"a damaged file is kept aside, the cloud copy plays", damaged.c_str(), "=older", 900, true, 1, false, "=older"},
        // An older build's stamp is read with its own hash, then rewritten
        // in the current form once it is known which text it stands for.
        {"an old stamp of the file: the cloud copy wins", kOlder.c_str(), oldOfOlder, 900, true, 0, false, "=older"},
        {"an old stamp of the cloud copy: the file wins", kExampleSave.c_str(), oldOfCloud, 15, false, 0, false, "=cloud"},
        {"an old stamp of neither stays as it is", kExampleSave.c_str(), oldOfOlder, 15, false, 0, true, oldOfOlder},
    };
    auto stampOf = [&](const Case& c, const char* s) -> std::string {
        const std::string m = s;
        if (m == "=file") return GooglePlayManager::CloudStampOf(c.file);
        if (m == "=older") return GooglePlayManager::CloudStampOf(kOlder);
        if (m == "=cloud") return GooglePlayManager::CloudStampOf(kCloud);
        return m;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::TempDir folder;
        platform::files::SetPersistentDataPath(folder.path);
        if (c.file) {
            ASSERT_TRUE(platform::files::WriteAllTextAtomic(folder.path + "/Save.data", c.file));
        }
        if (c.stamp != nullptr) {
            ASSERT_TRUE(platform::files::WriteAllTextAtomic(GooglePlayManager::CloudStampPath(), stampOf(c, c.stamp)));
        }
        GooglePlayManager::loadFromCloud = true;
        GooglePlayManager::cloudSave = kCloud;
        GooglePlayManager::keepCloudCopy = false;
        EXPECT_EQ(DataManager::Load().gold, c.gold);
        EXPECT_EQ(GooglePlayManager::loadFromCloud, c.fromCloud);
        EXPECT_EQ(GooglePlayManager::keepCloudCopy, c.keep);
        EXPECT_EQ(AsideCount(folder.path), c.aside);
        const std::optional<std::string> after = c.after ? std::optional(stampOf(c, c.after)) : std::nullopt;
        EXPECT_EQ(GooglePlayManager::LastCloudStamp(), after);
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
    // Pinned: stamps outlive builds, so the hash never changes under the
    // same mark. (XXH3-64 of "" and of kCloud.)
    EXPECT_EQ(GooglePlayManager::CloudStampOf(""), "xxh3 0 2d06800538d394c2");
    EXPECT_EQ(GooglePlayManager::CloudStampOf(kCloud), "xxh3 54 59b452141587aefe");
    // Each form is read with its own hash; a stamp of one text matches no other.
    EXPECT_TRUE(GooglePlayManager::StampMatches(GooglePlayManager::CloudStampOf(kCloud), kCloud));
    EXPECT_TRUE(GooglePlayManager::StampMatches("54 6115c5657b192d05", kCloud));
    EXPECT_FALSE(GooglePlayManager::StampMatches("54 6115c5657b192d05", kOlder));
    EXPECT_FALSE(GooglePlayManager::StampMatches(GooglePlayManager::CloudStampOf(kCloud), kOlder));
    EXPECT_FALSE(GooglePlayManager::StampMatches("xxh3 54 6115c5657b192d05", kCloud));
    EXPECT_EQ(GooglePlayManager::LastCloudStamp(), std::nullopt);
    // A stamp made a part at a time, as a save makes it while writing, is
    // the stamp of the whole text however it is cut (XXH3 keeps 256-byte
    // stripes and 1 KB blocks: cuts on and around those).
    std::string big;
    for (int i = 0; big.size() < 300000; ++i) big += std::to_string(i * 7919) + (i % 3 ? "," : "\"");
    for (size_t cut : {size_t(1), size_t(7), size_t(255), size_t(256), size_t(1024), size_t(1025), size_t(65536)}) {
        GooglePlayManager::StampMaker maker;
        for (size_t at = 0; at < big.size(); at += cut) maker.Add(std::string_view(big).substr(at, cut));
        EXPECT_EQ(maker.Stamp(), GooglePlayManager::CloudStampOf(big)) << "cut every " << cut;
    }
    GooglePlayManager::StampMaker none;
    EXPECT_EQ(none.Stamp(), GooglePlayManager::CloudStampOf(""));
}
