// Names from a save the game did not write itself (a 10,000-character name,
// control characters, non-Latin letters, emoji) never break the screens:
// they are shown whole or cut, the roster and the battle work, the save
// writes them back unchanged, and a monkey plays on with them.
#include <gtest/gtest.h>

#include <filesystem>

#include "monkey/monkey.h"
#include "app/game.h"
#include "battle/battle_system.h"
#include "data/data_manager.h"
#include "flow/game_controller.h"
#include "platform/files.h"
#include "temp_dir.h"

using namespace platform;

namespace {

const std::string kNames[] = {
    std::string(10000, 'W'),
    "Tab\tNew\nLine\x01\x1f\x7f",
    "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE5\x90\x8D\xE5\x89\x8D",  // Japanese
    "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7",                                  // Arabic, right to left
    "Emoji\xF0\x9F\x98\x80\xE2\x80\x8D\xF0\x9F\x94\xA5",                         // with a joiner
    "Quote\"Back\\slash</script>",
};

app::Options Opts(const std::string& dir) {
    app::Options o;
    o.headless = true;
    o.dataDir = dir;
    o.seed = 5;
    o.scene = "Main";
    o.date = "2026/03/02";
    return o;
}

// A played record whose units carry the odd names, the first four in the
// battle slots; moves get odd names too.
std::string OddRecord(const std::string& dir) {
    app::Session s(Opts(dir));
    DataManager d;
    d.gold = 50000;
    d.rarity = 5;
    d.date = "2026/03/02";
    int k = 0;
    for (const std::string& name : kNames) {
        auto u = std::make_unique<DataManager::Unit>(1 + k % 5);
        u->name = name;
        for (auto& m : u->moves) m.name = name + "Move";
        u->selected = k < 4 ? k + 1 : 0;
        ++k;
        d.units.push_back(std::move(u));
    }
    d.SortUnits();
    return d.ToSaveText();
}

// Shown whole, or cut (with or without an ellipsis at the end), after the
// battle slot a roster entry puts in front ("[2] ").
bool ShownWholeOrCut(const std::string& shown, const std::string& name) {
    std::string s = shown;
    if (s.size() > 4 && s[0] == '[' && s[2] == ']' && s[3] == ' ') s = s.substr(4);
    for (const char* tail : {"\xE2\x80\xA6", "..."}) {
        std::string t = tail;
        if (s.size() > t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0) s.resize(s.size() - t.size());
    }
    return !s.empty() && name.compare(0, s.size(), s) == 0;
}

}  // namespace

TEST(OddNames, TheRosterPreviewAndBattleShowThemAndTheSaveKeepsThem) {
    TempDir dir;
    std::string text = OddRecord(dir.path);
    ASSERT_TRUE(files::WriteAllTextAtomic(dir.path + "/Save.data", text));

    app::Session s(Opts(dir.path));
    s.out = nullptr;
    s.RunLine("frames 2");
    ASSERT_EQ(GameController::data.ToSaveText(), text) << "the record did not load as written";
    s.RunLine("call StartGame");
    s.RunLine("wait 1.5");
    s.RunLine("call ChangeMenu 1");
    s.RunLine("wait 1");
    // Every roster entry shows its unit's name, whole or cut.
    Object* content = GameController::singleton->unitsUI->Find("List/Content");
    ASSERT_NE(content, nullptr);
    int entries = 0;
    for (size_t i = 0; i < content->ChildCount(); ++i) {
        Object* e = content->Child(i);
        if (!e->ActiveSelf() || !e->Find("Name")) continue;
        ++entries;
        const std::string& shown = e->Find("Name")->Text();
        bool matches = false;
        for (const std::string& n : kNames) matches = matches || ShownWholeOrCut(shown, n);
        EXPECT_TRUE(matches) << "roster entry " << i << " shows \"" << shown.substr(0, 80) << "\"";
    }
    EXPECT_EQ(entries, int(std::size(kNames)));
    // Each one in the preview, then a cup fought with the first slot's unit.
    for (size_t i = 0; i < std::size(kNames); ++i) {
        s.RunLine("press Game/Screens/Units/List/Content/#" + std::to_string(i));
        s.RunLine("wait 0.5");
        s.RunLine("call MakePreviewUnitAttack 0");
        s.RunLine("wait 0.5");
    }
    s.RunLine("call ChangeMenu 3");
    s.RunLine("wait 1");
    s.RunLine("call ConfirmBox 4");
    s.RunLine("call YesInConfirmBox");
    s.RunLine("wait 2");
    s.RunLine("call StartBattle");
    auto* b = dynamic_cast<BattleSystem*>(GameController::singleton->battle);
    ASSERT_TRUE(b->hudUI->ActiveInHierarchy()) << "the fight did not start";
    EXPECT_TRUE(ShownWholeOrCut(b->hudUI->Child(1)->Text(), b->playerUnit->name));
    for (int turn = 0; turn < 12; ++turn) {
        s.RunLine("call Move 0");
        s.RunLine("call ConfirmMove");
        s.RunLine("wait 12");
    }
    s.RunLine("dump");
    // A save writes the names back unchanged.
    GameController::data.Save();
    auto back = files::ReadAllText(dir.path + "/Save.data");
    ASSERT_TRUE(back.has_value());
    DataManager again = DataManager::FromSaveText(*back);
    std::vector<std::string> names;
    for (auto& u : again.units) names.push_back(u->name);
    for (const std::string& n : kNames) EXPECT_NE(std::find(names.begin(), names.end(), n), names.end());
}

TEST(OddNames, AMonkeyPlaysOnWithThemKeepingEveryInvariant) {
    TempDir dir;
    std::string text = OddRecord(dir.path);
    ASSERT_TRUE(files::WriteAllTextAtomic(dir.path + "/Save.data", text));
    for (uint64_t seed : {11, 12, 13}) {
        monkey::MonkeyConfig c;
        c.seed = seed;
        c.minutes = 4;
        c.dataDir = dir.path;
        monkey::MonkeyReport r = monkey::RunMonkey(c, nullptr);
        ASSERT_TRUE(r.ok) << r.Failure(seed);
        EXPECT_GT(r.taps, 100u);
    }
}
