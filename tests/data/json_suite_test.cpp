// The public JSON parsing cases, fed to the save reader as a whole save text,
// as a value of an extra key inside a good save, and as the save file and the
// cloud copy: always a record or a failed load, and nothing of the player's
// ever lost.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "data/save_reader.h"
#include "data_support.h"

namespace {

struct Case {
    std::string name, text;
    char kind;  // 'y' must parse, 'n' must be refused, 'i' either
};

std::vector<Case> Cases() {
    const std::string dir = std::string(CHIBI_TESTDATA_DIR) + "/json-test-suite/test_parsing";
    std::vector<Case> cases;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n.size() < 7 || n.compare(n.size() - 5, 5, ".json") != 0) continue;
            auto text = platform::files::ReadAllText(dir + "/" + n);
            if (text) cases.push_back({n, *text, n[0]});
        }
        closedir(d);
    }
    std::sort(cases.begin(), cases.end(), [](const Case& a, const Case& b) { return a.name < b.name; });
    return cases;
}

// Record, or LoadError: anything else escaping the reader is a fault.
enum class Outcome { Record, Refused, Fault };
Outcome Read(const std::string& text, DataManager (*reader)(std::string_view) = DataManager::FromSaveText) {
    try {
        reader(text);
        return Outcome::Record;
    } catch (const DataManager::LoadError&) {
        return Outcome::Refused;
    } catch (...) {
        return Outcome::Fault;
    }
}

class JsonSuite : public DataTest {
protected:
    std::vector<Case> cases = Cases();
};

TEST_F(JsonSuite, EveryCaseIsARecordOrAFailedLoad) {
    ASSERT_GT(cases.size(), 300u) << "test data missing";
    const std::string head = R"({"gold":15,"x":)";
    const std::string good = kExampleSave.substr(std::string(R"({"gold":15)").size());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // None of them is the game's record.
        EXPECT_EQ(Read(c.text), Outcome::Refused);
        // As an extra key's value: valid JSON is skipped, invalid refused.
        const Outcome inside = Read(head + c.text + good);
        ASSERT_NE(inside, Outcome::Fault);
        // The JSON library's reader agrees with the fast one.
        EXPECT_EQ(Read(c.text, save_reader::ReadWithJsonLibrary), Outcome::Refused);
        EXPECT_EQ(Read(head + c.text + good, save_reader::ReadWithJsonLibrary), inside);
        if (c.kind == 'y') {
            EXPECT_EQ(inside, Outcome::Record);
        } else if (c.kind == 'n') {
            EXPECT_EQ(inside, Outcome::Refused);
        }
    }
}

TEST_F(JsonSuite, EveryCaseAsTheSaveFileOrCloudCopyIsKeptWhenUnreadable) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The save file.
        GooglePlayManager::loadFromCloud = false;
        WriteSave(c.text);
        bool failed = false;
        try {
            DataManager::Load();
        } catch (const DataManager::LoadError&) {
            failed = true;
        }
        ASSERT_TRUE(failed);
        if (!c.text.empty()) {
            EXPECT_FALSE(platform::files::Exists(SavePath()));
            const std::string aside = dir.path + "/Save.data.unreadable-20190307-103000";
            EXPECT_EQ(platform::files::ReadAllText(aside), c.text);
            unlink(aside.c_str());
        }
        unlink(SavePath().c_str());

        // The cloud copy.
        GooglePlayManager::loadFromCloud = true;
        GooglePlayManager::cloudSave = c.text;
        EXPECT_THROW(DataManager::Load(), DataManager::LoadError);
        const std::string cloudAside = dir.path + "/CloudSave.data.unreadable-20190307-103000";
        if (!c.text.empty()) {
            EXPECT_EQ(platform::files::ReadAllText(cloudAside), c.text);
        }
        unlink(cloudAside.c_str());
    }
}

}  // namespace
