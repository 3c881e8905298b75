// Scripted sessions and the battle: a `battle` dump field with both fighters'
// HP, pending values and bars, and three tester commands that set a fight up
// (the opponent's moves come partly from Shuffle's own generator, which the
// `rig` command cannot reach).
//   enemy HP MOVE...   the opponent shown on the intro panel gets this maximum
//                      HP and these moves; MOVE is TYPE:AMOUNT:RATE[:NAME]
//   hp player|enemy N  a fighter's current HP (kept within 0..max)
//   pending player|enemy DODGE DEFEND CHARGE  a fighter's pending values
#include <charconv>

#include "app/devcmd/devcmd.h"
#include "battle/battle_system.h"

namespace app {

using namespace platform;

namespace {

// Keeps the first BattleSystem met; the walk goes on over the remaining objects but ignores them.
// Null when there is no scene or no object carries one.
BattleSystem* FindBattle(Session& s) {
    BattleSystem* found = nullptr;
    if (Scene* sc = s.scene())
        sc->ForEach([&](Object* o) {
            if (!found) found = o->GetScript<BattleSystem>();
        });
    return found;
}

// Starts the session if need be and promises its callers that both units exist, so the commands
// below use playerUnit and enemyUnit without checking. `cmd` only names the command in the error.
BattleSystem& BattleOrThrow(Session& s, const char* cmd) {
    s.EnsureStarted();
    BattleSystem* b = FindBattle(s);
    if (!b || !b->playerUnit || !b->enemyUnit) throw SessionError(std::string(cmd) + ": no round is being fought");
    return *b;
}

// The whole text must be a number: "12x" stops early and is refused, as are an empty text and a
// value too big for int. "-5" is taken, but from_chars accepts no leading plus sign.
bool ToInt(const std::string& t, int& v) {
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    return ec == std::errc() && p == t.data() + t.size();
}

// Gives null for a missing unit. `group` is the fighter's part of the HUD and may be null too; its
// first child must be the bar, and the badges are looked up by name.
Json Fighter(const BattleSystem& b, int side, const DataManager::Unit* u, int hp, int defend, int dodge, int buff,
            Object* group) {
    if (!u) return nullptr;
    Json j{{"name", u->name}, {"rarity", u->rarity}, {"hp", hp}, {"max", u->hp},
           {"defend", defend}, {"dodge", dodge}, {"buff", buff}};
    // `bar` is the exact width at once; `barShown` what is drawn while the
    // bar eases there. `badges`: the pending values the plate shows.
    Object* bar = group ? group->Child(0) : nullptr;
    j["bar"] = bar ? Json(b.BarTarget(side)) : Json(nullptr);
    j["barShown"] = bar ? Json(bar->rect.size.x) : Json(nullptr);
    Json badges = Json::array();
    // A badge that is inactive, itself or through a parent, is left out, so the list follows what
    // the plate shows rather than the raw pending values.
    if (Object* row = group ? group->Find("Badges") : nullptr)
        for (size_t i = 0; i < row->ChildCount(); ++i)
            if (Object* badge = row->Child(i); badge->ActiveInHierarchy() && badge->label)
                badges.push_back(badge->label->text);
    j["badges"] = badges;
    Json moves = Json::array();
    for (const auto& m : u->moves)
        moves.push_back(Json{{"name", m.name}, {"type", m.type}, {"amount", m.amount}, {"rate", m.rate}});
    j["moves"] = moves;
    return j;
}

// Null until a battle has a player unit. A missing opponent does not hide the rest: Fighter then
// writes null for the enemy alone.
Json Dump(Session& s) {
    BattleSystem* b = FindBattle(s);
    if (!b || !b->playerUnit) return nullptr;
    // The fighters' plates are taken by position, child 3 for the player and child 4 for the
    // enemy, so reordering the HUD's children would mix up the dump.
    Object* hud = b->hudUI;
    // The move button that wears the highlighted look, if any.
    Json highlighted = nullptr;
    if (Object* group = b->ShownGroup())
        for (size_t i = 0; i < group->ChildCount(); ++i) {
            // The look is recognised by the button's image and its red, green and blue; alpha is
            // not compared. If several buttons match, the last index is reported.
            const Picture* p = group->Child(i)->picture.get();
            if (p && p->image == b->yellowButton.image && p->color.r == b->yellowButton.color.r &&
                p->color.g == b->yellowButton.color.g && p->color.b == b->yellowButton.color.b)
                highlighted = int(i);
        }
    return Json{{"difficulty", b->difficulty},
                {"round", b->round},
                {"totalRounds", b->totalRounds},
                {"playersTurn", b->playersTurn},
                {"canWatchAd", b->canWatchAd},
                {"selectedMove", b->selectedMove ? Json(b->selectedMove->name) : Json(nullptr)},
                {"highlighted", highlighted},
                {"moving", SequenceRunning(b->current)},
                {"player", Fighter(*b, 0, b->playerUnit, b->playerHP, b->playerDefend, b->playerDodge, b->playerBuff,
                                   hud ? hud->Child(3) : nullptr)},
                {"enemy", Fighter(*b, 1, b->enemyUnit.get(), b->enemyHP, b->enemyDefend, b->enemyDodge, b->enemyBuff,
                                  hud ? hud->Child(4) : nullptr)}};
}

const char* DefaultName(int type) {
    static const char* names[] = {"TestStrike", "TestMend", "TestSidestep", "TestGuard", "TestFocus"};
    // The names are indexed by move type, 0 to 4; the range check keeps other numbers from reading
    // outside the table.
    return type >= 0 && type <= 4 ? names[type] : "TestMove";
}

// All arguments are parsed into local values before the battle is touched, so a bad last move
// leaves the opponent as it was.
void SetEnemy(Session& s, const std::vector<std::string>& a) {
    BattleSystem& b = BattleOrThrow(s, "enemy");
    if (!b.introUI || !b.introUI->ActiveInHierarchy())
        throw SessionError("enemy: the opponent can only be set while the round's intro is shown");
    int hp;
    // The first argument is the HP and the rest are moves, so 2 to 7 arguments mean 1 to 6 moves.
    if (a.size() < 2 || a.size() > 7 || !ToInt(a[0], hp) || hp < 1)
        throw SessionError("enemy takes a maximum HP of 1 or more and 1 to 6 moves TYPE:AMOUNT:RATE[:NAME]");
    std::vector<DataManager::Move> moves;
    for (size_t i = 1; i < a.size(); ++i) {
        std::vector<std::string> parts;
        size_t start = 0;
        // k runs one past the end so that the last piece is cut off as well. "0:20:90:Jab" gives
        // four pieces; "0:20:90:" also gives four, the last one empty, and gets the default name.
        for (size_t k = 0; k <= a[i].size(); ++k)
            if (k == a[i].size() || a[i][k] == ':') {
                parts.push_back(a[i].substr(start, k - start));
                start = k + 1;
            }
        DataManager::Move m;
        // The count is tested first because the later conditions index parts[0] to parts[2]. A
        // name containing a colon makes a fifth piece and is refused.
        if (parts.size() < 3 || parts.size() > 4 || !ToInt(parts[0], m.type) || m.type < 0 || m.type > 4 ||
            !ToInt(parts[1], m.amount) || !ToInt(parts[2], m.rate))
            throw SessionError("enemy: move '" + a[i] + "' is not TYPE:AMOUNT:RATE[:NAME] with TYPE 0..4");
        m.name = parts.size() == 4 && !parts[3].empty() ? parts[3] : DefaultName(m.type);
        moves.push_back(std::move(m));
    }
    // The maximum and the current HP are set together, so the opponent starts at full health; the
    // two calls at the end bring the panel and the bars in line.
    b.enemyUnit->hp = hp;
    b.enemyUnit->moves = std::move(moves);
    b.enemyHP = hp;
    b.FillOpponentPanel();
    b.UpdateHealth();
}

void SetHP(Session& s, const std::vector<std::string>& a) {
    BattleSystem& b = BattleOrThrow(s, "hp");
    int v;
    if (a.size() != 2 || (a[0] != "player" && a[0] != "enemy") || !ToInt(a[1], v))
        throw SessionError("hp takes player or enemy and a number");
    const bool player = a[0] == "player";
    // The limit is the unit's own maximum: with 50, an input of 70 becomes 50 and -3 becomes 0.
    const int max = player ? b.playerUnit->hp : b.enemyUnit->hp;
    (player ? b.playerHP : b.enemyHP) = v < 0 ? 0 : v > max ? max : v;
    b.UpdateHealth();
}

// The numbers are stored as given, with no range check, and replace the old values instead of
// adding to them. CHARGE goes into the field the battle calls buff.
void SetPending(Session& s, const std::vector<std::string>& a) {
    BattleSystem& b = BattleOrThrow(s, "pending");
    int v[3];
    if (a.size() != 4 || (a[0] != "player" && a[0] != "enemy") || !ToInt(a[1], v[0]) || !ToInt(a[2], v[1]) ||
        !ToInt(a[3], v[2]))
        throw SessionError("pending takes player or enemy and three numbers: DODGE DEFEND CHARGE (0: none)");
    const bool player = a[0] == "player";
    (player ? b.playerDodge : b.enemyDodge) = v[0];
    (player ? b.playerDefend : b.enemyDefend) = v[1];
    (player ? b.playerBuff : b.enemyBuff) = v[2];
    // Changing the fields does not redraw the badges, so they are refreshed here.
    b.UpdateBadges();
}

}  // namespace

// Only fills the registries; the battle is looked up when a command or a dump runs, so this may be
// called before any scene exists.
void RegisterBattleCommands() {
    auto& r = CommandRegistry::Get();
    auto& h = HostRegistry::Get();
    h.dumpFields["battle"] = [](Session& s) { return Dump(s); };
    r.commands.push_back({"enemy", "enemy HP TYPE:AMOUNT:RATE[:NAME]...",
                          "give the opponent on the round's intro this maximum HP and these moves (TYPE 0 attack, 1 heal, "
                          "2 dodge, 3 defend, 4 charge); runs no frame",
                          SetEnemy});
    r.commands.push_back({"pending", "pending player|enemy DODGE DEFEND CHARGE",
                          "set a fighter's pending dodge, defend and charge values in percent (0: none); runs no frame",
                          SetPending});
    r.commands.push_back({"hp", "hp player|enemy N", "set a fighter's current HP in the fight (kept within 0..max); runs no frame", SetHP});
}

}  // namespace app
