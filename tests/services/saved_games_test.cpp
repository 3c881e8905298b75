// Our local client's saved-games folder: names that cannot leave it,
// atomic writes, conflicts between versions, damaged files kept aside.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "platform/local/saved_game_store.h"
#include "services_support.h"

using namespace services_test;
using platform::local::SavedGameStore;

namespace {

// Sorted because a directory is listed in no particular order; the tests compare the whole list
// with a fixed one.
std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> out;
    for (auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Fails the rename that puts a finished write in place.
struct FailingRename : PosixFileSystem {
    // Everything but the rename still goes to the real file system, so a write gets as far as its
    // very last step before failing.
    bool Rename(const std::string&, const std::string&, std::string& error) override {
        error = "rename refused";
        return false;
    }
};

}  // namespace

// Checks the rule for names directly, then shows through the client that a refused name is
// answered like other requests: on a later frame, with BadInputError and no handle.
TEST(SavedGames, NamesThatCouldLeaveTheFolderAreRefused) {
    // The length limit lies at 100 characters. The name with a zero byte is built with an explicit
    // length of 3, as it would otherwise end at the zero and pass as a plain "a".
    const std::pair<std::string, bool> cases[] = {
        {"CLOUD_SAVE", true}, {"a~b.c-d_e9", true}, {std::string(100, 'x'), true},
        {"", false},          {"..", false},        {"../Save.data", false},
        {"a/b", false},       {".hidden", false},   {"/etc/passwd", false},
        {"a\\b", false},      {"name with space", false}, {std::string(101, 'x'), false},
        {std::string("a\0b", 3), false}, {"\xC3\xA9", false},
    };
    for (auto& [name, ok] : cases) EXPECT_EQ(local::ValidSavedGameName(name), ok) << name;

    Rig rig;
    rig.BootToMain();
    bool answered = false;
    SavedGameStatus status{};
    rig.client.OpenWithAutomaticConflictResolution("../../escape", DataSource::ReadCacheOrNetwork,
                                                   ConflictResolutionStrategy::UseLongestPlaytime,
                                                   [&](SavedGameStatus s, SavedGameHandle h) {
                                                       answered = true;
                                                       status = s;
                                                       EXPECT_EQ(h, nullptr);
                                                   });
    rig.Frame();
    EXPECT_TRUE(answered);
    EXPECT_EQ(status, SavedGameStatus::BadInputError);
    EXPECT_FALSE(std::filesystem::exists(rig.dir.path + "/escape.savedgame"));
}

// Encodes a record and decodes it again, checks Base64 by itself, then feeds the decoder texts
// that must give no record instead of a partly filled one.
TEST(SavedGames, FileFormatRoundTripsAndRefusesDamage) {
    local::SavedGameRecord r;
    r.name = "CLOUD_SAVE";
    r.revision = 4;
    r.playedTimeMs = 123456;
    r.description = "Saved game at 2026/12/23 12:00:00";
    // Puts each of the 256 byte values into the data once, including zero and those that are not
    // text.
    for (int i = 0; i < 256; ++i) r.data.push_back(uint8_t(i));
    auto back = local::DecodeSavedGame(local::EncodeSavedGame(r));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->data, r.data);
    EXPECT_EQ(back->playedTimeMs, 123456);
    EXPECT_EQ(back->revision, 4);

    // Lengths 0 to 4 cover the empty input and each kind of Base64 padding: one byte over a group
    // of three needs two signs, two bytes need one, and a full group needs none.
    for (size_t n = 0; n < 5; ++n) {
        std::vector<uint8_t> bytes(r.data.begin(), r.data.begin() + long(n));
        EXPECT_EQ(local::Base64Decode(local::Base64Encode(bytes)), bytes) << n;
    }
    // Besides texts that are not records at all, these are records with a single fault: a negative
    // or non-numeric played time, characters outside the Base64 alphabet, padding in the middle,
    // and a text that breaks off inside the data.
    const char* damaged[] = {
        "", "not json", "[]", "{\"name\":\"CLOUD_SAVE\"}",
        R"({"name":"C","revision":1,"playedTimeMs":-5,"data":""})",
        R"({"name":"C","revision":1,"playedTimeMs":"long","data":""})",
        R"({"name":"C","revision":1,"playedTimeMs":5,"data":"@@@@"})",
        R"({"name":"C","revision":1,"playedTimeMs":5,"data":"QQ=A"})",
        R"({"name":"C","revision":1,"playedTimeMs":5,"data":"QUJD)",
    };
    for (const char* t : damaged) EXPECT_FALSE(local::DecodeSavedGame(t)) << t;
}

// Older builds read these files: the bytes stay exactly these. Files laid
// out otherwise (spaces, data not last, a "data" text inside another field)
// read the same as the game's own.
TEST(SavedGames, StoredBytesAreStableAndOtherLayoutsRead) {
    local::SavedGameRecord r;
    r.name = "CLOUD_SAVE";
    r.revision = 3;
    r.playedTimeMs = 7800000;
    // The description imitates the end of a record, with quotes, a closing brace and a data field
    // of its own. A decoder that merely searched for the field name could take this for the real
    // data.
    r.description = "Saved \"game\" \xE2\x80\x94 ,\"data\":\"QUJD\"}";
    r.modified = "2026/12/23 12:10:00";
    // The zero and 0xFF bytes show that the data is handled as bytes, not as text.
    r.data = {'h', 'i', '!', 0, 0xFF};
    const std::string text = local::EncodeSavedGame(r);
    // Compared byte for byte, this fixes the order of the fields, the lack of spaces, the escaped
    // quotes, the UTF-8 dash written as it is, and the data in last place.
    EXPECT_EQ(text,
              "{\"name\":\"CLOUD_SAVE\",\"revision\":3,\"playedTimeMs\":7800000,"
              "\"description\":\"Saved \\\"game\\\" \xE2\x80\x94 ,\\\"data\\\":\\\"QUJD\\\"}\","
              "\"modified\":\"2026/12/23 12:10:00\",\"data\":\"aGkhAP8=\"}");
    auto back = local::DecodeSavedGame(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->data, r.data);
    EXPECT_EQ(back->description, r.description);
    EXPECT_EQ(back->modified, r.modified);

    // Each text is paired with the Base64 that must be chosen. With two data fields in the record
    // the last one counts, and one inside a nested object is not the record's own.
    const std::pair<const char*, const char*> layouts[] = {
        {R"({"data":"aGkhAP8=","name":"C","revision":1,"playedTimeMs":5})", "aGkhAP8="},
        {R"({ "name" : "C", "revision" : 1, "playedTimeMs" : 5, "data" : "aGk=" } )", "aGk="},
        {R"({"name":"C","revision":1,"playedTimeMs":5,"data":"QUJD","data":"aGk="})", "aGk="},
        {R"({"name":"C","revision":1,"playedTimeMs":5,"x":{"y":1,"data":"QUJD"},"data":"aGk="})", "aGk="},
    };
    for (auto& [t, b64] : layouts) {
        auto rec = local::DecodeSavedGame(t);
        ASSERT_TRUE(rec) << t;
        EXPECT_EQ(rec->data, local::Base64Decode(b64)) << t;
    }
    // Accepting other layouts must not make the decoder lax: an object that never closes, text
    // after the closing brace, a fractional revision and padding anywhere but at the end still
    // give no record.
    const char* damaged[] = {
        R"({"name":"C","revision":1,"playedTimeMs":5,"x":{"data":"QUJD"})",
        R"({"name":"C","revision":1,"playedTimeMs":5,"data":1,"data":"QUJD"} junk)",
        R"({"name":"C","revision":1.5,"playedTimeMs":5,"data":"QUJD"})",
        R"({"name":"C","revision":1,"playedTimeMs":5,"data":"QU=D"})",
        R"({"name":"C","revision":1,"playedTimeMs":5,"data":"=QUJ"})",
    };
    for (const char* t : damaged) EXPECT_FALSE(local::DecodeSavedGame(t)) << t;
}

// Sets up three versions of one saved game, as a sync tool leaves them when two computers both
// saved, and opens it once to have them merged into the main file.
TEST(SavedGames, OpeningKeepsTheVersionWithTheLongestPlayedTime) {
    Rig rig;
    rig.StoreSavedGame("CLOUD_SAVE", "this computer", 3600000);
    rig.StoreSavedGame("CLOUD_SAVE", "other computer", 7200000, "CLOUD_SAVE.sync-conflict-20261222.savedgame");
    rig.StoreSavedGame("CLOUD_SAVE", "older still", 60000, "CLOUD_SAVE (conflicted copy).savedgame");
    // Its name begins with the one being opened and its played time is the longest of all, so it
    // would win if files were matched by the start of the name alone.
    rig.StoreSavedGame("CLOUD_SAVE2", "another saved game", 99999999);
    std::string error;
    auto opened = SavedGameStore(rig.SavedGamesDir()).Open("CLOUD_SAVE", error);
    ASSERT_TRUE(opened) << error;
    EXPECT_EQ(opened->data, GooglePlayManager::StringToBytes("other computer"));
    EXPECT_EQ(opened->playedTimeMs, 7200000);
    // Opening also puts the winner into the main file; it does not just hand back its data.
    EXPECT_EQ(rig.StoredSavedGame("CLOUD_SAVE")->data, GooglePlayManager::StringToBytes("other computer"));
    // Nothing is thrown away: the losers stay under names no open reads.
    EXPECT_EQ(FilesIn(rig.SavedGamesDir()),
              (std::vector<std::string>{"CLOUD_SAVE (conflicted copy).savedgame.replaced", "CLOUD_SAVE.savedgame",
                                        "CLOUD_SAVE.savedgame.replaced",
                                        "CLOUD_SAVE.sync-conflict-20261222.savedgame.replaced",
                                        "CLOUD_SAVE2.savedgame"}));
    // The main file's own former content, which lost with 3600000 against 7200000, was set aside
    // before the winner took its place.
    EXPECT_EQ(local::DecodeSavedGame(*files::ReadAllText(rig.SavedGamesDir() + "/CLOUD_SAVE.savedgame.replaced"))->data,
              GooglePlayManager::StringToBytes("this computer"));
    // Resolved once: the next open has one version and writes nothing.
    auto again = SavedGameStore(rig.SavedGamesDir()).Open("CLOUD_SAVE", error);
    EXPECT_EQ(again->data, opened->data);
    EXPECT_EQ(FilesIn(rig.SavedGamesDir()).size(), 5u);
}

TEST(SavedGames, ADamagedSavedGameIsKeptAsideNotOverwritten) {
    Rig rig;
    // Nothing has booted yet, so the folder has to be made here before a file can be placed in it.
    files::Fs().MakeDirs(rig.SavedGamesDir());
    ASSERT_TRUE(files::WriteAllTextAtomic(rig.SavedGamesDir() + "/CLOUD_SAVE.savedgame", "{\"name\":\"CLOU"));
    rig.BootToMain();
    // It opens as an empty saved game: the boot reads an empty text, and the
    // start-up falls back to the save file.
    EXPECT_TRUE(GooglePlayManager::loadFromCloud);
    EXPECT_EQ(GooglePlayManager::cloudSave, "");
    // The new save takes the main name. The damaged text must survive that unchanged under its own
    // name, so that it could still be rescued.
    GooglePlayManager::SaveToCloud("fresh");
    rig.Frames(2);
    EXPECT_EQ(rig.StoredSavedGame("CLOUD_SAVE")->data, GooglePlayManager::StringToBytes("fresh"));
    EXPECT_EQ(*files::ReadAllText(rig.SavedGamesDir() + "/CLOUD_SAVE.savedgame.damaged"), "{\"name\":\"CLOU");
}

TEST(SavedGames, AFailedWriteLeavesTheStoredVersionWhole) {
    Rig rig;
    rig.StoreSavedGame("CLOUD_SAVE", "good", 5);
    rig.BootToMain();
    FailingRename fs;
    // Installed after the boot, so that only the save below meets the failing rename.
    files::SetFileSystem(&fs);
    GooglePlayManager::SaveToCloud("never lands");
    rig.Frames(2);
    // Must come before the checks: they read files themselves, an assertion may leave the test
    // early, and fs ends with this function.
    files::SetFileSystem(nullptr);
    auto commits = rig.EventsOf("cloud");
    ASSERT_FALSE(commits.empty());
    EXPECT_EQ(commits.back()["op"], "commit");
    // The failure is reported in the event log and not passed over in silence.
    EXPECT_EQ(commits.back()["ok"], false);
    EXPECT_EQ(rig.StoredSavedGame("CLOUD_SAVE")->data, GooglePlayManager::StringToBytes("good"));
    // The folder holds just the stored version again, so the unfinished write was cleaned up too.
    EXPECT_EQ(FilesIn(rig.SavedGamesDir()), std::vector<std::string>{"CLOUD_SAVE.savedgame"});
}

// The path has a space in it, and its parent folder does not exist either. Saved games and
// achievements must both follow the setting.
TEST(SavedGames, TheFolderCanBeAnywhere) {
    Rig rig;
    std::string shared = rig.dir.path + "/synced/Chibi Cup";
    // Set before the boot, because the boot already opens the saved game.
    rig.client.settings.folder = shared;
    rig.BootToMain();
    GooglePlayManager::SaveToCloud("here");
    GooglePlayManager::UnlockAchievement(0);
    rig.Frames(2);
    EXPECT_TRUE(std::filesystem::exists(shared + "/CLOUD_SAVE.savedgame"));
    EXPECT_TRUE(std::filesystem::exists(shared + "/achievements.json"));
    // The usual folder is not even created when another one is set.
    EXPECT_FALSE(std::filesystem::exists(rig.SavedGamesDir()));
}

namespace {

// Counts reads of saved-game files.
struct CountingReads : PosixFileSystem {
    int reads = 0;
    std::optional<std::string> Read(const std::string& path, size_t limit) override {
        // The test is for the text anywhere in the path, so files set aside from a saved game
        // count too.
        if (path.find(".savedgame") != std::string::npos) ++reads;
        return PosixFileSystem::Read(path, limit);
    }
};

// Sets a file's times back to what they were (as a sync tool copying a file
// keeps the other computer's times).
void SetTimes(const std::string& path, const struct stat& was) {
    // utimensat expects the access time first and the modification time second. Both are copied
    // with their nanoseconds, so a comparison of times sees no difference.
    const timespec times[2] = {was.st_atim, was.st_mtim};
    // An assertion that fails in a helper leaves only the helper; the test that called it goes on.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

}  // namespace

// A commit reads the stored file only when something may have changed it
// since it was opened: untouched, its data is what the open read. Replaced
// by another device (even with the old file's times and size), rewritten in
// place, removed or damaged, it is read and handled as before.
TEST(SavedGames, ACommitReadsTheStoredFileAgainOnlyWhenItChangedSinceTheOpen) {
    enum Meanwhile { Nothing, NothingButKeep, Replaced, RewrittenInPlace, Removed, Damaged };
    // Asking to keep the former version costs a read even when nothing happened, as the file is
    // then copied aside. A removed file costs none and leaves nothing to keep; a damaged one is
    // read once and set aside.
    const struct {
        Meanwhile meanwhile;
        int reads;             // of the main file by the commit
        const char* kept;      // the data kept beside it, or nullptr
        bool damagedAside;
    } cases[] = {
        {Nothing, 0, nullptr, false},
        {NothingButKeep, 1, "opened!", false},
        {Replaced, 1, "other!!", false},
        {RewrittenInPlace, 1, "other!!", false},
        {Removed, 0, nullptr, false},
        {Damaged, 1, nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.meanwhile));
        testing_support::TempDir dir;
        SavedGameStore store(dir.path);
        const std::string main = store.MainPath("CLOUD_SAVE");
        local::SavedGameRecord r;
        r.name = "CLOUD_SAVE";
        r.revision = 3;
        r.data = GooglePlayManager::StringToBytes("opened!");
        std::string error;
        // A first write without the optional arguments, which gives the store something to open.
        ASSERT_TRUE(store.Write(r, error)) << error;

        // Open records here which state of the file it read. Write gets it back later to tell
        // whether the file is still the same one.
        std::optional<platform::FileVersion> seen;
        auto opened = store.Open("CLOUD_SAVE", error, &seen);
        ASSERT_TRUE(opened && seen) << error;
        // Taken before anything changes the file, so that the cases below can put its times back.
        struct stat was {};
        ASSERT_EQ(stat(main.c_str(), &was), 0);
        local::SavedGameRecord other = r;
        // With the same length, and the times restored, neither size nor modification time gives
        // the change away.
        other.data = GooglePlayManager::StringToBytes("other!!");  // the same size
        const std::string otherText = local::EncodeSavedGame(other);
        switch (c.meanwhile) {
            case Nothing:
            case NothingButKeep: break;
            case Replaced:
                // An atomic write puts a new file under the old name, so what still differs is the
                // identity of the file.
                ASSERT_TRUE(files::WriteAllTextAtomic(main, otherText));
                SetTimes(main, was);
                break;
            case RewrittenInPlace: {
                // Opening with r+ neither truncates nor replaces the file, so even its identity
                // stays the same. What is left is the change time, which utimensat cannot set
                // back. The new text is as long as the old and covers it completely.
                FILE* f = fopen(main.c_str(), "r+");
                ASSERT_NE(f, nullptr);
                fwrite(otherText.data(), 1, otherText.size(), f);
                fclose(f);
                SetTimes(main, was);
                break;
            }
            case Removed: ASSERT_EQ(unlink(main.c_str()), 0); break;
            case Damaged: ASSERT_TRUE(files::WriteAllTextAtomic(main, "{\"name\":\"CLOU")); break;
        }

        CountingReads counting;
        // Counting starts here, so the setup above is left out, and it stops before the checks
        // that read the results.
        files::SetFileSystem(&counting);
        local::SavedGameRecord next = *opened;
        next.revision += 1;
        next.data = GooglePlayManager::StringToBytes("newest");
        // The third argument asks to keep the former version. The last two hand back what the open
        // returned, its data and the file's state, so that an untouched file need not be read
        // again.
        const bool ok = store.Write(next, error, c.meanwhile == NothingButKeep, &opened->data, &seen);
        // Comes before the assertion on ok, which may leave the test while the file system still
        // points at the local counting object.
        files::SetFileSystem(nullptr);
        ASSERT_TRUE(ok) << error;
        EXPECT_EQ(counting.reads, c.reads);
        auto stored = files::ReadAllText(main);
        ASSERT_TRUE(stored);
        // Whatever happened in between, the commit itself succeeds and the newest data ends up in
        // the main file.
        EXPECT_EQ(local::DecodeSavedGame(*stored)->data, next.data);
        std::vector<std::string> kept, damaged;
        for (const std::string& f : FilesIn(dir.path)) {
            if (f.find(".kept-") != std::string::npos) kept.push_back(f);
            if (f.find(".damaged") != std::string::npos) damaged.push_back(f);
        }
        // A version that arrived after the open was never seen by the player's game, so it is kept
        // beside the main file and not lost under the commit.
        if (c.kept) {
            ASSERT_EQ(kept.size(), 1u);
            auto text = files::ReadAllText(dir.path + "/" + kept[0]);
            ASSERT_TRUE(text);
            EXPECT_EQ(local::DecodeSavedGame(*text)->data, GooglePlayManager::StringToBytes(c.kept));
        } else {
            EXPECT_TRUE(kept.empty());
        }
        EXPECT_EQ(damaged.size(), c.damagedAside ? 1u : 0u);
    }
}
