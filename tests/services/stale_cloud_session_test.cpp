// Scripted sessions through the real binary: the cloud copy read at boot
// wins over the save file only when it is up to date. Progress that never
// reached the cloud (a failed commit, a run signed out) is played from the
// file and taken to the cloud by the next save; progress made on another
// device still comes down from the cloud.
#include <filesystem>
#include <fstream>
#include <set>

#include "services_support.h"
#include "common/cloud_scripts.h"

using namespace services_test;
using testing_support::RunGame;
using testing_support::RunResult;
using testing_support::TempDir;

using testing_support::kBuyBox;
using testing_support::kLook;

namespace {

// The record's date is the session's, so no daily box gets in the way.
const char* kToday = "2026/03/07";
const std::string kFirst = R"({"gold":150,"rarity":1,"date":"2026/03/07","units":[]})";


// One phone: its data folder, and the saved-games folder its game-services
// account syncs (shared between phones of the same player).
struct Phone {
    const TempDir& dir;
    std::string data;
    std::string savedGames;
    int runs = 0;
    Phone(const TempDir& d, const std::string& name, const std::string& cloud)
        : dir(d), data(d.path + "/" + name), savedGames(cloud) {
        std::filesystem::create_directories(data);
        std::filesystem::create_directories(savedGames);
    }
    void Save(const std::string& text) const { std::ofstream(data + "/Save.data", std::ios::binary) << text; }
    std::string File() const { return files::ReadAllText(data + "/Save.data").value_or("<none>"); }
    std::string Cloud() const {
        auto t = files::ReadAllText(savedGames + "/CLOUD_SAVE.savedgame");
        auto r = t ? local::DecodeSavedGame(*t) : std::nullopt;
        return r ? std::string(r->data.begin(), r->data.end()) : "<none>";
    }
    // Each run its own seed, so that every box brings a unit of its own.
    RunResult Run(const std::string& script, std::vector<std::string> args = {}) {
        args.insert(args.end(), {"--date", kToday, "--seed", std::to_string(++runs), "--saved-games-dir", savedGames});
        return RunGame(dir, script, args, data);
    }
};

// What the main scene played with at its first dump, and at its last.
struct Seen {
    Json first, last;
};
Seen Dumps(const RunResult& r) {
    auto d = r.Of("dump");
    return d.empty() ? Seen{} : Seen{d.front(), d.back()};
}
std::multiset<std::string> Names(const Json& dump) {
    std::multiset<std::string> out;
    for (auto& u : dump["record"]["units"]) out.insert(u["name"].get<std::string>());
    return out;
}
int Units(const Json& dump) { return int(dump["record"]["units"].size()); }

}  // namespace

// A box opened while the cloud could not take the save is never lost to the
// older cloud copy at the next start.
TEST(StaleCloud, ProgressThatNeverReachedTheCloudIsPlayedFromTheFileAndPushedUp) {
    const struct {
        const char* name;
        std::vector<std::string> args;
    } cases[] = {
        {"the commit failed", {"--services-fail", "commit"}},
        {"signed out", {"--signin", "fail"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Phone phone(dir, "phone", dir.path + "/cloud");
        phone.Save(kFirst);

        // 1) A box with everything working: the file and the cloud agree.
        RunResult r1 = phone.Run(kBuyBox);
        ASSERT_EQ(r1.exitCode, 0) << r1.err;
        const std::string a = phone.File();
        ASSERT_EQ(Units(Dumps(r1).last), 1);
        ASSERT_EQ(phone.Cloud(), a);

        // 2) Another box while the cloud does not take it.
        RunResult r2 = phone.Run(kBuyBox, c.args);
        ASSERT_EQ(r2.exitCode, 0) << r2.err;
        const std::string b = phone.File();
        const Json boxB = Dumps(r2).last;
        ASSERT_EQ(Units(boxB), 2);
        ASSERT_EQ(boxB["gold"], 50);
        ASSERT_EQ(phone.Cloud(), a) << "the cloud still holds the first box only";

        // 3) Services back: the game plays with both boxes, and the next
        // save brings the cloud up to date.
        RunResult r3 = phone.Run(kBuyBox);
        ASSERT_EQ(r3.exitCode, 0) << r3.err;
        Seen s3 = Dumps(r3);
        EXPECT_EQ(s3.first["gold"], 50);
        EXPECT_EQ(Names(s3.first), Names(boxB));
        EXPECT_EQ(s3.first["services"]["loadFromCloud"], false);
        EXPECT_EQ(s3.first["services"]["cloudCopy"], true);
        EXPECT_EQ(Units(s3.last), 3);
        EXPECT_EQ(s3.last["gold"], 0);
        const std::multiset<std::string> after = Names(s3.last);
        for (const std::string& n : Names(boxB)) EXPECT_TRUE(after.count(n)) << n << " was lost";
        EXPECT_EQ(after.size(), Names(boxB).size() + 1);
        EXPECT_NE(phone.File(), b);
        EXPECT_EQ(phone.Cloud(), phone.File());

        // And once the cloud has it, the cloud copy wins again.
        RunResult r4 = phone.Run(kLook);
        ASSERT_EQ(r4.exitCode, 0) << r4.err;
        EXPECT_EQ(Dumps(r4).first["services"]["loadFromCloud"], true);
        EXPECT_EQ(Units(Dumps(r4).first), 3);
    }
}

// An up-to-date cloud copy still wins: after a normal session, and when
// another phone of the same player has moved on since.
TEST(StaleCloud, AnUpToDateCloudCopyStillWinsAndBringsProgressFromAnotherPhone) {
    TempDir dir;
    const std::string cloud = dir.path + "/cloud";
    Phone mine(dir, "mine", cloud), other(dir, "other", cloud);
    other.runs = 100;
    mine.Save(kFirst);

    RunResult r1 = mine.Run(kBuyBox);
    ASSERT_EQ(r1.exitCode, 0) << r1.err;
    const std::string a = mine.File();
    ASSERT_EQ(mine.Cloud(), a);

    // The same phone again: the cloud copy is read and played.
    RunResult r2 = mine.Run(kLook);
    ASSERT_EQ(r2.exitCode, 0) << r2.err;
    EXPECT_EQ(Dumps(r2).first["services"]["loadFromCloud"], true);
    EXPECT_EQ(Dumps(r2).first["gold"], 100);

    // The other phone starts with nothing of its own, takes the cloud copy
    // and opens a box: the cloud moves on past this phone's file.
    RunResult o = other.Run(kBuyBox);
    ASSERT_EQ(o.exitCode, 0) << o.err;
    Seen so = Dumps(o);
    EXPECT_EQ(so.first["services"]["loadFromCloud"], true);
    EXPECT_EQ(so.first["gold"], 100);
    ASSERT_EQ(Units(so.last), 2);
    ASSERT_EQ(other.Cloud(), other.File());
    ASSERT_NE(other.Cloud(), a);

    // Back on this phone: its file is what the cloud last took from it, so
    // the newer cloud copy wins and the other phone's box is here.
    RunResult r3 = mine.Run(kLook);
    ASSERT_EQ(r3.exitCode, 0) << r3.err;
    Seen s3 = Dumps(r3);
    EXPECT_EQ(s3.first["services"]["loadFromCloud"], true);
    EXPECT_EQ(s3.first["gold"], 50);
    EXPECT_EQ(Names(s3.first), Names(so.last));
    EXPECT_EQ(mine.File(), a) << "booting writes nothing";
}

// The settings screen tells the cloud copy's state: up to date once a commit
// landed, behind (since when) while commits fail.
TEST(CloudOnSettings, TheScreenSaysWhetherTheCloudCopyIsUpToDateOrBehind) {
    const char* script = R"(wait 0.3
press Game/Screens/Title/Start
wait 1.1
press Game/Screens/ObtainBox/Panel/Okay
wait 13.1
press Game/Screens/Units/Back
wait 0.6
press Game/Screens/MainMenu/Settings
wait 0.3
dump
)";
    struct Case {
        std::vector<std::string> extra;
        std::string says;
    } cases[] = {{{}, "Cloud copy: up to date"},
                 {{"--services-fail", "commit"}, "Cloud copy: behind since 2026/03/07 12:00"}};
    for (const Case& c : cases) {
        testing_support::TempDir d;
        std::vector<std::string> args = {"--seed", "1", "--date", "2026/03/07"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        auto r = testing_support::RunGame(d, script, args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        auto dumps = r.Of("dump");
        ASSERT_EQ(dumps.size(), 1u);
        bool said = false;
        for (auto& l : dumps[0]["labels"])
            if (l["path"] == "Settings/Panel/Progress/Content/CloudCopy/Text")
                said = l["text"].get<std::string>().rfind(c.says, 0) == 0;
        EXPECT_TRUE(said) << c.says << "\n" << dumps[0]["labels"].dump();
    }
}
