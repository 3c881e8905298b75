// The save file: the exact text, what the reader takes and refuses, where a
// record comes from, and that an unreadable save is never lost.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "data_support.h"
#include "platform/engine.h"

namespace {

using platform::files::ReadAllText;

std::string Replace(std::string s, const std::string& from, const std::string& to) {
    size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
}

// Files in the folder other than Save.data and the file the last save
// replaced (kept to be written over by the next save), by name.
std::vector<std::string> OtherFiles(const std::string& dir) {
    std::vector<std::string> names;
    const std::string spare = platform::files::SpareOf(dir + "/Save.data");
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != ".." && n != "Save.data" && dir + "/" + n != spare) names.push_back(n);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

const std::string kNewRecord = R"({"gold":0,"rarity":1,"date":"NEW","units":[]})";
const std::string kMove = R"({"name":"SwiftKick","type":0,"amount":50,"rate":87,"animation":106})";

class SaveFile : public DataTest {};

TEST_F(SaveFile, NewRecordLoadsAndSavesAsTheNewRecordText) {
    DataManager d = DataManager::Load();
    EXPECT_EQ(d.gold, 0);
    EXPECT_EQ(d.rarity, 1);
    EXPECT_EQ(d.date, "NEW");
    EXPECT_TRUE(d.units.empty());
    EXPECT_FALSE(platform::files::Exists(SavePath())) << "loading writes nothing";
    d.Save();
    EXPECT_EQ(ReadSave(), kNewRecord);
}

TEST_F(SaveFile, ExampleRecordLoadsAndSavesBackByteForByte) {
    WriteSave(kExampleSave);
    DataManager d = DataManager::Load();
    EXPECT_EQ(d.gold, 15);
    EXPECT_EQ(d.rarity, 2);
    EXPECT_EQ(d.date, "2019/03/07");
    ASSERT_EQ(d.units.size(), 1u);
    const auto& u = *d.units[0];
    EXPECT_EQ(u.selected, 1);
    EXPECT_EQ(u.name, "Aiko");
    EXPECT_EQ(u.hp, 187);
    ASSERT_EQ(u.moves.size(), 2u);
    EXPECT_EQ(u.moves[1].name, "HolyMend");
    EXPECT_EQ(u.moves[1].Tooltip(), "Recover 60 HP.");
    EXPECT_EQ(d.GetSelectedUnits()[0], d.units[0].get());
    WriteSave("overwritten");
    d.Save();
    EXPECT_EQ(ReadSave(), kExampleSave);
}

TEST_F(SaveFile, ReaderTakesOtherKeyOrdersExtraKeysAndWhitespace) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"record keys reversed",
         Replace(Replace(kExampleSave, R"({"gold":15,"rarity":2,"date":"2019/03/07",)", "{"), "]}]}",
                 R"(]}],"date":"2019/03/07","rarity":2,"gold":15})")},
        {"unit keys shuffled", Replace(kExampleSave, R"("selected":1,"name":"Aiko","model":12,)",
                                       R"("model":12,"name":"Aiko","selected":1,)")},
        {"move keys shuffled", Replace(kExampleSave, kMove,
                                       R"({"animation":106,"rate":87,"amount":50,"type":0,"name":"SwiftKick"})")},
        {"extra keys of every kind",
         Replace(Replace(Replace(kExampleSave, R"({"gold":15,)",
                                 R"({"version":3,"gold":15,"meta":{"a":[1,{"b":null}],"c":"d"},"x":[[],{}],)"),
                         R"("face":5,)", R"("face":5,"face2":true,"tags":["new"],)"),
                 R"("rate":87,)", R"("rate":87,"note":1.5,"moves":{"odd":1},)")},
        {"whitespace everywhere",
         "\n\t{ \"gold\" : 15 ,\r\n \"rarity\":2, \"date\" :\"2019/03/07\",\"units\" : [ {\"selected\": 1,"
         " \"name\":\"Aiko\",\"model\":12,\"animation\":105,\"face\":5,\"rarity\":2,\"hp\":187,\n"
         "  \"moves\":[ {\"name\":\"SwiftKick\",\"type\":0,\"amount\":50,\"rate\":87,\"animation\":106} ,\n"
         "  {\"name\":\"HolyMend\",\"type\":1,\"amount\":60,\"rate\":75,\"animation\":54}\t]\n} ] }  \n"},
        {"byte-order mark", "\xEF\xBB\xBF" + kExampleSave},
        {"a minus zero", Replace(kExampleSave, R"("type":0)", R"("type":-0)")},
        {"a line end after the record", kExampleSave + "\n"},
    };
    for (const auto& [what, text] : cases) {
        SCOPED_TRACE(what);
        EXPECT_EQ(ReadBoth(text), kExampleSave) << text;
    }
}

// Numbers in every form JSON allows or nearly allows, at fields of each kind
// (the record's, a unit's, a move's, and the last before a closing brace):
// every reader agrees, the fast one whether it reads the text itself or
// passes it on.
TEST_F(SaveFile, EveryReaderReadsANumberInAnyFormAlike) {
    const struct {
        const char* number;
        bool taken;
    } numbers[] = {
        {"0", true}, {"-0", true}, {"7", true}, {"-7", true}, {"42", true}, {"187", true}, {"1234567", true},
        {"12345678", true}, {"123456789", true}, {"2147483647", true}, {"-2147483648", true},
        {"00", false}, {"01", false}, {"-01", false}, {"0001234567", false}, {"2147483648", false},
        {"-2147483649", false}, {"21474836470", false}, {"99999999999", false}, {"1e2", false}, {"1.5", false},
        {"-", false}, {"+1", false}, {"--1", false}, {"1-", false}, {"0x10", false},
    };
    const std::string fields[] = {R"("gold":15)", R"("hp":187)", R"("animation":105)", R"("animation":106})"};
    for (const auto& n : numbers) {
        for (const std::string& field : fields) {
            const std::string key = field.substr(0, field.find(':') + 1);
            const std::string to = key + n.number + (field.back() == '}' ? "}" : "");
            const std::string text = Replace(kExampleSave, field, to);
            EXPECT_EQ(ReadBoth(text).has_value(), n.taken) << to;
        }
    }
}

// Names of every length up to a few words, with an escape, a byte that
// needs one, or a character of several bytes at every place: every reader
// agrees (the fast one looks for a name's end many bytes at a time).
TEST_F(SaveFile, EveryReaderReadsANameOfAnyLengthAlike) {
    const struct {
        std::string piece;
        bool taken;
    } pieces[] = {{"", true}, {R"(\")", true}, {R"(\\)", true}, {R"(\n)", true}, {R"(\u00e9)", true},
                  {"\t", false}, {"\x1f", false}, {"\x7f", true}, {"\xC3\xA9", true}, {"\xE2\x98\x85", true},
                  {"\xC3", false}};
    for (size_t length = 0; length <= 35; ++length) {
        for (const auto& p : pieces) {
            for (size_t at = 0; at <= length; at += p.piece.empty() ? length + 1 : 1) {
                const std::string name = std::string(at, 'a') + p.piece + std::string(length - at, 'b');
                const std::string text = Replace(kExampleSave, R"("name":"Aiko")", "\"name\":\"" + name + "\"");
                EXPECT_EQ(ReadBoth(text).has_value(), p.taken) << name;
            }
        }
    }
}

TEST_F(SaveFile, ValuesAtTheEdgesOfTheirRangesAreKept) {
    std::string six;
    for (int i = 0; i < 6; ++i) six += (i ? "," : "") + kMove;
    const std::vector<std::pair<std::string, std::string>> edits = {
        {R"("gold":15)", R"("gold":2147483647)"}, {R"("gold":15)", R"("gold":0)"},
        {R"("rarity":2,"date")", R"("rarity":5,"date")"}, {R"("date":"2019/03/07")", R"("date":"")"},
        {R"("selected":1)", R"("selected":0)"},   {R"("selected":1)", R"("selected":4)"},
        {R"("model":12)", R"("model":0)"},        {R"("model":12)", R"("model":54)"},
        {R"("face":5)", R"("face":0)"},           {R"("face":5)", R"("face":6)"},
        {R"("rarity":2,"hp")", R"("rarity":1,"hp")"}, {R"("rarity":2,"hp")", R"("rarity":5,"hp")"},
        {R"("hp":187)", R"("hp":1)"},             {R"("hp":187)", R"("hp":999)"},
        {R"("animation":105)", R"("animation":-2147483648)"},
        {R"("animation":106)", R"("animation":2147483647)"},
        {R"("type":0)", R"("type":9)"},           {R"("amount":50)", R"("amount":350)"},
        {R"("rate":87)", R"("rate":0)"},          {R"("rate":87)", R"("rate":200)"},
        {R"("name":"Aiko")", "\"name\":\"Zo\xC3\xAB \xE2\x98\x85\""},
        {R"("name":"Aiko")", R"("name":"quote\" back\\ tab\t")"},
        {kMove + R"(,{"name":"HolyMend","type":1,"amount":60,"rate":75,"animation":54})", six},
    };
    for (const auto& [from, to] : edits) {
        const std::string text = Replace(kExampleSave, from, to);
        EXPECT_EQ(ReadBoth(text), text) << to;
    }
}

// What the rules play safely is taken as it stands: a slot of 0 or below
// is no slot, the battle's sums saturate and hold hit points in range, a
// box level outside 1..5 draws as its nearest. Names and the date are cut
// to 16 KiB, never inside a character.
TEST_F(SaveFile, ReaderTakesEveryValueTheRulesPlaySafely) {
    const std::vector<std::pair<std::string, std::string>> edits = {
        {R"("gold":15)", R"("gold":-1)"}, {R"("gold":15)", R"("gold":-2147483648)"},
        {R"("rarity":2,"date")", R"("rarity":0,"date")"}, {R"("rarity":2,"date")", R"("rarity":2147483647,"date")"},
        {R"("selected":1)", R"("selected":-1)"}, {R"("selected":1)", R"("selected":-2147483648)"},
        {R"("hp":187)", R"("hp":0)"}, {R"("hp":187)", R"("hp":-5)"}, {R"("hp":187)", R"("hp":2147483647)"},
        {R"("amount":50)", R"("amount":2147483647)"}, {R"("amount":50)", R"("amount":-1)"},
        {R"("rate":87)", R"("rate":201)"}, {R"("rate":87)", R"("rate":-2147483648)"},
        {R"("amount":50)", R"("amount":1234567)"}, {R"("amount":50)", R"("amount":-12345678)"},
        {R"("type":0)", R"("type":999999999)"},
    };
    for (const auto& [from, to] : edits) {
        const std::string text = Replace(kExampleSave, from, to);
        EXPECT_EQ(ReadBoth(text), text);
    }
    // A pending prize box is the one extra key, written last.
    const std::string prize = kExampleSave.substr(0, kExampleSave.size() - 1) + ",\"prizeBox\":6}";
    EXPECT_EQ(ReadBoth(prize), prize);
    EXPECT_EQ(DataManager::FromSaveText(prize).prizeBox, 6);
    EXPECT_EQ(DataManager::FromSaveText(kExampleSave).prizeBox, DataManager::kNoPrizeBox);

    const std::string huge(10u << 20, 'A');
    DataManager big = DataManager::FromSaveText(Replace(kExampleSave, R"("name":"Aiko")", "\"name\":\"" + huge + "\""));
    EXPECT_EQ(big.units[0]->name, std::string(16384, 'A'));
    std::string accents;
    for (int i = 0; i < 9000; ++i) accents += "\xC3\xA9";  // é, two bytes each
    DataManager cut = DataManager::FromSaveText(Replace(kExampleSave, R"("SwiftKick")", "\"x" + accents + "\""));
    EXPECT_EQ(cut.units[0]->moves[0].name, "x" + accents.substr(0, 16382));
    DataManager date = DataManager::FromSaveText(Replace(kExampleSave, R"("2019/03/07")", "\"" + huge + "\""));
    EXPECT_EQ(date.date.size(), 16384u);
}

TEST_F(SaveFile, ReaderRefusesWhatCouldNotBeTheGamesRecord) {
    std::string seven;
    for (int i = 0; i < 7; ++i) seven += (i ? "," : "") + kMove;
    const std::string units = R"("units":[)";
    const std::vector<std::pair<std::string, std::string>> edits = {
        // wrong types
        {R"("gold":15)", R"("gold":"15")"}, {R"("gold":15)", R"("gold":15.0)"}, {R"("gold":15)", R"("gold":1e1)"},
        {R"("gold":15)", R"("gold":true)"}, {R"("gold":15)", R"("gold":null)"}, {R"("gold":15)", R"("gold":[15])"},
        {R"("date":"2019/03/07")", R"("date":20190307)"}, {units, R"("units":{},"x":[)"},
        {units, R"("units":[1,)"}, {units, R"("units":[[],)"}, {R"("moves":[)", R"("moves":[null,)"},
        {R"("name":"Aiko")", R"("name":{"first":"Aiko"})"},
        // out of int32
        {R"("gold":15)", R"("gold":2147483648)"}, {R"("hp":187)", R"("hp":-2147483649)"},
        {R"("animation":105)", R"("animation":99999999999999999999999)"},
        // values the game cannot hold
        {R"("selected":1)", R"("selected":5)"},
        {R"("model":12)", R"("model":55)"}, {R"("model":12)", R"("model":-1)"},
        {R"("face":5)", R"("face":7)"}, {R"("face":5)", R"("face":-1)"},
        {R"("rarity":2,"hp")", R"("rarity":0,"hp")"}, {R"("rarity":2,"hp")", R"("rarity":6,"hp")"},
        {R"("units":[)", R"("prizeBox":3,"units":[)"}, {R"("units":[)", R"("prizeBox":7,"units":[)"},
        {kMove + R"(,{"name":"HolyMend","type":1,"amount":60,"rate":75,"animation":54})", ""},
        {kMove + R"(,{"name":"HolyMend","type":1,"amount":60,"rate":75,"animation":54})", seven},
        // not a record at all, or not JSON
        {kExampleSave, ""}, {kExampleSave, "   \n"}, {kExampleSave, "null"}, {kExampleSave, "[]"},
        {kExampleSave, "\"Save\""}, {kExampleSave, "42"}, {kExampleSave, kExampleSave + kExampleSave},
        {kExampleSave, kExampleSave + "x"}, {R"("name":"Aiko")", "\"name\":\"Ai\xFFko\""},
        {R"("name":"Aiko")", "\"name\":\"Ai\nko\""}, {"{\"gold\"", "{\"gold\"\x01"},
        // zeros after the record, as a torn write leaves them; a raw zero in a text
        {kExampleSave, kExampleSave + std::string(16, '\0')},
        {R"("name":"Aiko")", std::string("\"name\":\"Ai\0ko\"", 14)},
    };
    for (const auto& [from, to] : edits) {
        const std::string text = Replace(kExampleSave, from, to);
        EXPECT_EQ(ReadBoth(text), std::nullopt) << text;
    }
    // Every cut short text, and every text missing one of its keys.
    for (size_t n = 0; n < kExampleSave.size(); ++n)
        EXPECT_EQ(ReadBoth(kExampleSave.substr(0, n)), std::nullopt) << n;
    for (const char* key : {"gold", "rarity", "date", "units", "selected", "name", "model", "animation", "face",
                            "hp", "moves", "type", "amount", "rate"}) {
        // Renaming one occurrence leaves the object without that key.
        for (size_t at = kExampleSave.find(std::string("\"") + key + "\""); at != std::string::npos;
             at = kExampleSave.find(std::string("\"") + key + "\"", at + 1)) {
            std::string text = kExampleSave;
            text.insert(at + 1, "_");
            EXPECT_EQ(ReadBoth(text), std::nullopt) << text;
        }
    }
}

TEST_F(SaveFile, DeepOrHugeNestingIsRefusedCheaply) {
    for (size_t depth : {33u, 1000u, 1000000u}) {
        std::string deep = std::string(depth, '[') + std::string(depth, ']');
        const std::string text = Replace(kExampleSave, R"({"gold":15,)", R"({"x":)" + deep + R"(,"gold":15,)");
        EXPECT_EQ(ReadBoth(text), std::nullopt) << depth;
        EXPECT_EQ(ReadBoth(std::string(depth, '{')), std::nullopt);
    }
    // Within the limit an extra value may nest.
    const std::string ok = Replace(kExampleSave, R"({"gold":15,)", R"({"x":[[[[[{"y":[[]]}]]]]],"gold":15,)");
    EXPECT_EQ(ReadBoth(ok), kExampleSave);
}

TEST_F(SaveFile, CloudCopyWinsWhenFlaggedAndAFailedCloudLoadFallsBackToTheFile) {
    WriteSave(kExampleSave);
    GooglePlayManager::loadFromCloud = true;
    GooglePlayManager::cloudSave = R"({"gold":900,"rarity":4,"date":"2019/03/08","units":[]})";
    EXPECT_EQ(DataManager::Load().gold, 900);

    GooglePlayManager::cloudSave = "";
    EXPECT_THROW(DataManager::Load(), DataManager::LoadError);
    EXPECT_TRUE(GooglePlayManager::loadFromCloud) << "Load leaves the flag to the caller";
    EXPECT_EQ(ReadSave(), kExampleSave) << "a bad cloud copy leaves the file alone";
    EXPECT_TRUE(OtherFiles(dir.path).empty()) << "an empty cloud copy has nothing to keep";

    GooglePlayManager::loadFromCloud = false;  // the start-up recovery
    EXPECT_EQ(DataManager::Load().gold, 15);
}

TEST_F(SaveFile, DamagedSaveIsKeptAsideNotOverwritten) {
    const std::string damaged = kExampleSave.substr(0, 60);
    WriteSave(damaged);
    EXPECT_THROW(DataManager::Load(), DataManager::LoadError);
    ASSERT_EQ(OtherFiles(dir.path), std::vector<std::string>{"Save.data.unreadable-20190307-103000"});
    const std::string aside = dir.path + "/Save.data.unreadable-20190307-103000";
    EXPECT_EQ(ReadAllText(aside), damaged);

    // The start-up recovery takes a new record; its saves leave the kept file be.
    DataManager fresh;
    fresh.AddNewUnit(1);
    EXPECT_EQ(ReadAllText(aside), damaged);
    EXPECT_NO_THROW(DataManager::Load());

    // A second damaged save in the same second gets a name of its own.
    WriteSave(R"({"gold":15,"rarity":1,"date":"NEW","units":[{}]})");
    EXPECT_THROW(DataManager::Load(), DataManager::LoadError);
    EXPECT_EQ(OtherFiles(dir.path), (std::vector<std::string>{"Save.data.unreadable-20190307-103000",
                                                              "Save.data.unreadable-20190307-103000-2"}));
    EXPECT_EQ(DataManager::Load().units.size(), 0u) << "nothing left: a new record";
}

// A folder that will not take a write, as a read-only one at start.
class ReadOnlyFs : public platform::PosixFileSystem {
public:
    bool readOnly = true;
    int CreateTemp(const std::string& p, std::string& error) override {
        if (!readOnly) return platform::PosixFileSystem::CreateTemp(p, error);
        error = "create: Read-only file system";
        errno = EROFS;
        return -1;
    }
    bool Rename(const std::string& from, const std::string& to, std::string& error) override {
        if (!readOnly) return platform::PosixFileSystem::Rename(from, to, error);
        error = "rename: Read-only file system";
        return false;
    }
};

// A damaged save that could not be kept aside is the only copy: no save of
// that run writes over it, even once the folder takes writes again; each
// save says why it failed.
TEST_F(SaveFile, ADamagedSaveThatCouldNotBeKeptAsideIsNeverOverwrittenThatRun) {
    const std::string damaged = kExampleSave.substr(0, 60);
    WriteSave(damaged);
    ReadOnlyFs fs;
    platform::files::SetFileSystem(&fs);
    EXPECT_THROW(DataManager::Load(), DataManager::LoadError);
    EXPECT_TRUE(OtherFiles(dir.path).empty()) << "nothing could be kept aside";
    fs.readOnly = false;  // the folder is writable again, later in the run
    std::vector<std::string> errors;
    platform::files::SetWriteObserver([&](const std::string& path, const platform::WriteResult& r) {
        if (path == SavePath() && !r.ok) errors.push_back(r.error);
    });
    DataManager fresh;
    fresh.AddNewUnit(1);
    fresh.AddNewUnit(2);
    platform::files::SetWriteObserver(nullptr);
    EXPECT_EQ(ReadSave(), damaged);
    EXPECT_EQ(errors, std::vector<std::string>(2, DataManager::kFileHeldError));

    // The next run keeps it aside as usual.
    EXPECT_THROW(DataManager::Load(), DataManager::LoadError);
    EXPECT_EQ(OtherFiles(dir.path), std::vector<std::string>{"Save.data.unreadable-20190307-103000"});
    fresh.Save();
    EXPECT_EQ(DataManager::FromSaveText(ReadSave()).units.size(), 2u);
}

TEST_F(SaveFile, UnreadableCloudCopyIsKeptAsideToo) {
    GooglePlayManager::loadFromCloud = true;
    GooglePlayManager::cloudSave = R"({"gold":"lots"})";
    EXPECT_THROW(DataManager::Load(), DataManager::LoadError);
    ASSERT_EQ(OtherFiles(dir.path), std::vector<std::string>{"CloudSave.data.unreadable-20190307-103000"});
    EXPECT_EQ(ReadAllText(dir.path + "/CloudSave.data.unreadable-20190307-103000"), GooglePlayManager::cloudSave);
}

TEST_F(SaveFile, SaveThatCannotBeReadAtAllIsKeptAside) {
    ASSERT_EQ(mkdir(SavePath().c_str(), 0700), 0);  // not a file the reader can take
    EXPECT_THROW(DataManager::Load(), DataManager::LoadError);
    EXPECT_FALSE(platform::files::Exists(SavePath()));
    EXPECT_EQ(OtherFiles(dir.path).size(), 1u);
}

// Fails the rename that puts a new save in place, as a crash or a full disk
// would stop it.
class FailingRename : public platform::PosixFileSystem {
public:
    bool Rename(const std::string& from, const std::string& to, std::string& error) override {
        if (to.size() >= 9 && to.compare(to.size() - 9, 9, "Save.data") == 0) {
            error = "disk full";
            return false;
        }
        return PosixFileSystem::Rename(from, to, error);
    }
};

TEST_F(SaveFile, EverySaveEmitsItsTextAndAFailedWriteLeavesThePreviousSaveWhole) {
    platform::Engine engine;
    engine.events.capture = true;
    WriteSave(kExampleSave);
    DataManager d = DataManager::Load();
    d.gold = 99;
    d.Save();
    ASSERT_EQ(engine.events.captured.size(), 1u);
    EXPECT_EQ(engine.events.captured[0].kind, "save");
    EXPECT_EQ(engine.events.captured[0].fields["text"], ReadSave());
    EXPECT_FALSE(engine.events.captured[0].fields.contains("error"));

    FailingRename failing;
    platform::files::SetFileSystem(&failing);
    d.gold = 12345;
    d.Save();
    platform::files::SetFileSystem(nullptr);
    EXPECT_EQ(DataManager::Load().gold, 99);
    EXPECT_TRUE(OtherFiles(dir.path).empty()) << "no temporary file left behind";
    ASSERT_EQ(engine.events.captured.size(), 2u);
    EXPECT_EQ(engine.events.captured[1].fields["text"], d.ToSaveText());
    EXPECT_EQ(engine.events.captured[1].fields["error"], "disk full");
}

TEST_F(SaveFile, NamesThatAreNotUtf8InMemoryStillSave) {
    DataManager d;
    auto u = std::make_unique<DataManager::Unit>(2);
    u->name = "Ai\xFFko";
    d.units.push_back(std::move(u));
    EXPECT_NO_THROW(d.Save());
    EXPECT_NO_THROW(DataManager::Load());
}

}  // namespace

namespace {

// Our text is byte for byte what the JSON library's own compact dump of it
// is, for the game's texts and for any other a record could hold.
TEST_F(SaveFile, WriterMatchesTheJsonLibrarysCompactForm) {
    platform::SeededRandom seeded(8);
    platform::Random::SetShared(&seeded);
    DataManager d;
    d.gold = 2147483647;
    d.date = "2019/03/07";
    const std::vector<std::string> odd = {"", "quote\"", "back\\slash", "tab\tnew\nline\r", std::string("nul\0x", 5),
                                          "\x01\x1F\x7F", "Zo\xC3\xAB \xE2\x98\x85 \xF0\x9F\x98\x80", "/slash/"};
    for (int r = 1; r <= 5; ++r) d.units.push_back(std::make_unique<DataManager::Unit>(r));
    for (size_t i = 0; i < odd.size(); ++i) {
        auto u = std::make_unique<DataManager::Unit>(3);
        u->name = odd[i];
        u->moves[0].name = odd[odd.size() - 1 - i];
        u->selected = int(i % 5);
        u->animation = -int(i) * 100000;
        d.units.push_back(std::move(u));
    }
    // The worst cases for room: every number at its longest, texts that
    // escape to six bytes a byte.
    auto worst = std::make_unique<DataManager::Unit>(5);
    worst->name = std::string(300, '\x01');
    worst->selected = worst->model = worst->animation = worst->face = worst->rarity = worst->hp = INT32_MIN;
    for (auto& m : worst->moves) {
        m.name = std::string(300, '\x1F');
        m.type = m.amount = m.rate = m.animation = INT32_MIN;
    }
    d.units.push_back(std::move(worst));
    d.date = std::string(100, '\x02');
    const std::string text = d.ToSaveText();
    EXPECT_EQ(platform::Json::parse(text).dump(), text);
    d.date = "2019/03/07";
    d.units.pop_back();
    EXPECT_EQ(DataManager::FromSaveText(d.ToSaveText()).ToSaveText(), d.ToSaveText());
    for (const auto& u : d.units) EXPECT_EQ(platform::Json::parse(DataManager::UnitToText(*u)).dump(), DataManager::UnitToText(*u));
    // Bytes that are not UTF-8 come out as replacement characters, still JSON.
    d.units[0]->name = "Ai\xFF\xC3ko";
    EXPECT_EQ(platform::Json::parse(d.ToSaveText())["units"][0]["name"], "Ai\xEF\xBF\xBD\xEF\xBF\xBDko");
}

}  // namespace

namespace {

// What follows a finished unit or move is read for what it is, not as the
// last key of the object before it.
TEST_F(SaveFile, ItemsAfterAnObjectAreNotTakenForItsLastKey) {
    const std::string unit = R"({"selected":0,"model":1,"animation":4,"face":0,"rarity":1,"hp":60,"moves":[)" + kMove +
                             R"(],"name":"Aiko"})";
    const std::string move = R"({"name":"A","type":0,"rate":50,"animation":5,"amount":20})";
    const std::vector<std::string> texts = {
        R"({"gold":0,"rarity":1,"date":"NEW","units":[)" + unit + R"(,"Rin"]})",
        R"({"gold":0,"rarity":1,"date":"NEW","units":[)" + unit + R"(,7]})",
        Replace(R"({"gold":0,"rarity":1,"date":"NEW","units":[)" + unit + "]}", kMove + "]", move + ",30]"),
        R"({"date":"NEW","units":[],"gold":0,"rarity":1}"x")",
    };
    for (const auto& t : texts) EXPECT_EQ(ReadBoth(t), std::nullopt) << t;
}

}  // namespace

#include <signal.h>
#include <sys/resource.h>

#include "data/save_writer.h"

namespace {

// A roster of `n` units of every rarity, some with names that escape or are
// not ASCII, four of them in battle slots.
DataManager Roster(int n, uint64_t seed) {
    platform::SeededRandom seeded(seed);
    platform::Random::SetShared(&seeded);
    DataManager d;
    d.gold = 4321;
    d.rarity = 4;
    d.date = "2019/03/07";
    for (int i = 0; i < n; ++i) {
        d.units.push_back(std::make_unique<DataManager::Unit>(1 + i % 5));
        if (i < 4) d.units.back()->selected = i + 1;
        if (i % 97 == 5) d.units.back()->name = "Zo\xC3\xAB \"", d.units.back()->moves[0].name = "tab\there";
    }
    platform::Random::SetShared(nullptr);
    return d;
}

std::string Joined(SaveTextWriter& w) {
    std::string all;
    for (std::string_view part = w.Next(); !part.empty(); part = w.Next()) all += part;
    return all;
}

// The file a save writes while it makes the text is, byte for byte, a full
// serialisation of the record as it stands, whatever the record and however
// the text is cut into parts; and the room kept from an earlier save (of a
// bigger, smaller or changed roster) leaves nothing of that save behind.
TEST_F(SaveFile, ATextWrittenWhileItIsMadeIsTheFullTextByteForByte) {
    std::vector<DataManager> records;
    records.emplace_back();  // a new player's
    records.push_back(DataManager::FromSaveText(kExampleSave));
    records.push_back(Roster(3000, 4));  // about 1 MB: several parts
    records.push_back(Roster(7, 5));
    records.back().prizeBox = 5;
    records.push_back(Roster(2500, 6));
    for (DataManager& d : records) {
        for (size_t part : {size_t(1), size_t(300), size_t(65536), SaveTextWriter::kPartBytes}) {
            SaveTextWriter w(d, part);
            EXPECT_EQ(Joined(w), d.ToSaveText()) << "parts of " << part;
            EXPECT_EQ(w.Finish(), d.ToSaveText());
        }
        d.Save();
        EXPECT_EQ(ReadSave(), d.ToSaveText());
        EXPECT_TRUE(OtherFiles(dir.path).empty()) << "no temporary file left behind";
    }
    // A player's action between saves: a unit changes its slot, another is
    // sold, one is won. Each save is the new record's full text.
    DataManager& d = records.back();
    d.units[10]->selected = 2;
    d.units[1]->selected = 0;
    d.RemoveUnit(d.units[500].get());
    d.AddNewUnit(3);
    EXPECT_EQ(ReadSave(), d.ToSaveText());
    EXPECT_EQ(DataManager::Load().ToSaveText(), d.ToSaveText());
    // Two writers at once each make their own text.
    SaveTextWriter outer(records[2], 4096);
    const std::string_view first = outer.Next();
    {
        SaveTextWriter inner(records[4]);
        EXPECT_EQ(inner.Finish(), records[4].ToSaveText());
    }
    EXPECT_EQ(std::string(first) + Joined(outer), records[2].ToSaveText());
}

// A write that fails part way through the text (here the file grows past
// what the process may write, a real write(2) failure after the first parts
// went out) leaves the previous save whole and no temporary file; the save
// still tells its text and the error, and the next save works.
TEST_F(SaveFile, AWriteThatFailsPartWayKeepsThePreviousSave) {
    platform::Engine engine;
    engine.events.capture = true;
    DataManager d = Roster(3000, 7);
    DataManager small = Roster(20, 7);
    small.Save();
    small.Save();  // the failing write goes over the file this one replaced
    ASSERT_FALSE(platform::files::SpareOf(SavePath()).empty());
    const std::string before = ReadSave();
    ASSERT_GT(d.ToSaveText().size(), 2 * SaveTextWriter::kPartBytes);

    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto* oldSignal = signal(SIGXFSZ, SIG_IGN);  // EFBIG instead of the signal
    rlimit capped = old;
    capped.rlim_cur = SaveTextWriter::kPartBytes + 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &capped), 0);
    d.Save();
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldSignal);

    EXPECT_EQ(ReadSave(), before);
    EXPECT_TRUE(OtherFiles(dir.path).empty()) << "no temporary file left behind";
    ASSERT_EQ(engine.events.captured.size(), 3u);
    EXPECT_EQ(engine.events.captured[2].fields["text"], d.ToSaveText());
    EXPECT_NE(engine.events.captured[2].fields.value("error", ""), "");
    EXPECT_EQ(DataManager::Load().ToSaveText(), small.ToSaveText());

    d.Save();
    EXPECT_EQ(ReadSave(), d.ToSaveText());
}

}  // namespace
