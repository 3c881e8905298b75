// The battle through the real programs: a scripted session's events and
// battle dump, the tester commands, and the designers' cup simulator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/run_game.h"
#include "platform/events.h"

using namespace testing_support;
using platform::Json;

namespace {

// Builds one unit of a save record. The slot goes in as "selected", and the rarity is fixed at 5,
// which the move-effects check below relies on to tell our unit from its opponents.
Json Unit(const std::string& name, int slot, int hp, Json moves) {
    return Json{{"selected", slot}, {"name", name}, {"model", 12}, {"animation", 105}, {"face", 5},
                {"rarity", 5},      {"hp", hp},     {"moves", moves}};
}
// Type 0 is an attack whose amount is the damage: SwiftKick with 100 takes an enemy from 300 to
// 200. The rate is a percentage, so 100 makes a hit sure.
Json MoveJ(const std::string& name, int type, int amount, int rate) {
    return Json{{"name", name}, {"type", type}, {"amount", amount}, {"rate", rate}, {"animation", 16}};
}
// The default date is the one the sessions pass as --date. Change both together, or the day's box
// may come up and the scripted presses no longer fit the screens.
std::string Save(Json units, const std::string& date = "2026/03/07") {
    return Json{{"gold", 0}, {"rarity", 3}, {"date", date}, {"units", units}}.dump();
}
// The temporary stream closes at the end of the statement, so the text is on disk before a program
// is started on it. Binary mode keeps it byte for byte, as the comparison with Read needs.
void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
// A file that cannot be opened reads as an empty string, with no error of its own.
std::string Read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Goes from the title to the first cup's battle and stops before the intro's Start is pressed. It
// ends in a newline so that callers can append their own commands.
const char* kToCup0 = R"(wait 0.3
press Game/Screens/Title/Start
wait 1.1
press Game/Screens/MainMenu/Cups
wait 0.6
press Game/Screens/BattleSelect/Cup0/Enter
press Game/Screens/ConfirmBox/Panel/Yes
wait 0.6
)";

TEST(BattleSession, ATurnShowsInTheEventsAndTheDump) {
    TempDir d;
    std::string data = d.path + "/data";
    std::filesystem::create_directories(data);
    Write(data + "/Save.data", Save(Json::array({Unit("Aiko", 1, 200, Json::array({MoveJ("SwiftKick", 0, 100, 50)}))})));
    // The enemy is replaced before the round starts: 300 HP and two moves, each written as
    // type:amount:rate:name. The rig line then settles the draw, so that SwiftKick hits although
    // its rate is only 50.
    auto r = RunGame(d, std::string(kToCup0) + R"(enemy 300 3:0:70:Guard 0:10:0:Flail
press Game/Screens/Battle/Intro/Start
rig int 0 50 1
press Game/Screens/Battle/Buttons/Group0/Move0
press Game/Screens/Battle/Buttons/Confirm
wait 3
dump
)",
                     {"--scene", "Main", "--seed", "1", "--date", "2026/03/07"}, data);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Json dump = r.Of("dump").at(0)["battle"];
    EXPECT_EQ(dump["difficulty"], 0);
    EXPECT_EQ(dump["round"], 1);
    EXPECT_EQ(dump["totalRounds"], 1);
    EXPECT_EQ(dump["player"]["name"], "Aiko");
    EXPECT_EQ(dump["player"]["hp"], 200);
    // 300 HP less the 100 of SwiftKick.
    EXPECT_EQ(dump["enemy"]["hp"], 200);
    EXPECT_EQ(dump["enemy"]["max"], 300);
    // The bar is 500 long when full, so 200 of 300 HP leaves about 333.3.
    EXPECT_FLOAT_EQ(dump["enemy"]["bar"].get<float>(), 500.0f * 200 / 300);
    EXPECT_EQ(dump["enemy"]["moves"].size(), 2u);
    EXPECT_EQ(dump["selectedMove"], "SwiftKick");
    EXPECT_EQ(dump["highlighted"], 0);
    // The dump comes 3 s after the confirmation, while the move is still being played out.
    EXPECT_EQ(dump["moving"], true);

    std::vector<std::string> lines;
    // Label events keep each text the message line was given, so the sequence can be checked
    // although the dump shows a single moment.
    for (auto& e : r.Of("label"))
        if (e["path"] == "Game/Screens/Battle/Hud/Message") lines.push_back(e["text"]);
    // Only the last four texts are compared, as the battle's opening may have written others. The
    // empty ones are the line being cleared before each new message.
    std::vector<std::string> tail(lines.end() - 4, lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"", "Aiko used SwiftKick!", "", "SwiftKick dealt 100 damage!"}));
}

TEST(BattleSession, TesterCommandsRefuseWhatTheyCannotDo) {
    struct Case {
        std::string line, error;
    } cases[] = {
        {"enemy 300 0:10:100", "no round is being fought"},
        {"hp player 10", "no round is being fought"},
    };
    // No cup has been entered here, so both commands are well formed and are refused only for want
    // of a round.
    for (const Case& c : cases) {
        TempDir d;
        auto r = RunGame(d, c.line + "\n", {"--scene", "Main", "--seed", "1"});
        EXPECT_EQ(r.exitCode, 2) << c.line;
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    }
    TempDir d;
    std::string data = d.path + "/data";
    std::filesystem::create_directories(data);
    Write(data + "/Save.data", Save(Json::array({Unit("Aiko", 1, 200, Json::array({MoveJ("SwiftKick", 0, 100, 50)}))})));
    // Each line has one thing wrong: an unknown move type, an enemy without HP, an enemy without
    // moves, an unknown side. The first test gives a good enemy line at this same point and it is
    // accepted, so the refusal comes from the arguments.
    for (const char* bad : {"enemy 300 7:10:100", "enemy 0 0:10:100", "enemy 300", "hp foe 3"}) {
        auto r = RunGame(d, std::string(kToCup0) + bad + "\n", {"--scene", "Main", "--date", "2026/03/07"}, data);
        EXPECT_EQ(r.exitCode, 2) << bad;
        EXPECT_FALSE(r.err.empty()) << bad;
    }
}

#ifdef CHIBI_SIM_BINARY
// Built only when CHIBI_SIM_BINARY is defined, as are the other simulator tests; it is the path of
// the program they start.
TEST(BattleSim, PlaysWholeCupsAndReportsRateTurnsAndTime) {
    TempDir d;
    std::string save = d.path + "/line-up.data";
    // One sure, deadly hit a turn: every Beginner cup is one move, then the
    // 12 s victory, the 5 s prize message and the 6.75 s move itself, and one
    // quarter-second frame for the player's tap.
    const std::string text = Save(Json::array({Unit("Aiko", 1, 999, Json::array({MoveJ("Nova", 0, 350, 100)}))}));
    Write(save, text);
    auto r = RunProgram({CHIBI_SIM_BINARY, "cups", "--cup", "0", "--save", save, "--count", "20", "--seed", "4",
                         "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Json j = Json::parse(r.out);
    EXPECT_EQ(j["cup"], 0);
    EXPECT_EQ(j["count"], 20);
    EXPECT_EQ(j["wins"], 20);
    EXPECT_DOUBLE_EQ(j["winRate"].get<double>(), 1.0);
    EXPECT_DOUBLE_EQ(j["meanTurns"].get<double>(), 1.0);
    EXPECT_DOUBLE_EQ(j["meanGameTime"].get<double>(), 25.0);
    EXPECT_EQ(Read(save), text);  // the line-up file is only read

    // A real line-up: the same seed plays the same cups.
    const std::string mixed = Save(Json::array(
        {Unit("Aiko", 1, 320, Json::array({MoveJ("Kick", 0, 90, 80), MoveJ("Jab", 0, 60, 95), MoveJ("Mend", 1, 80, 70),
                                           MoveJ("Guard", 3, 0, 50)})),
         Unit("Bo", 2, 300, Json::array({MoveJ("Bite", 0, 110, 60), MoveJ("Step", 2, 0, 60)}))}));
    Write(save, mixed);
    std::vector<std::string> args = {CHIBI_SIM_BINARY, "cups", "--cup", "1", "--save", save,
                                     "--count", "100", "--seed", "9", "--json"};
    // Two separate processes with the same arguments must print the same bytes, so nothing in the
    // output may depend on the time or on the process.
    auto a = RunProgram(args), b = RunProgram(args);
    ASSERT_EQ(a.exitCode, 0) << a.err;
    EXPECT_EQ(a.out, b.out);
    Json m = Json::parse(a.out);
    // With 100 cups, strictly between 0 and 1 means at least one win and at least one loss, so
    // this line-up must stay neither hopeless nor unbeatable.
    EXPECT_GT(m["winRate"].get<double>(), 0.0);
    EXPECT_LT(m["winRate"].get<double>(), 1.0);
    EXPECT_GE(m["meanTurns"].get<double>(), 2.0);  // two rounds of at least one move each
    EXPECT_GT(m["meanGameTime"].get<double>(), 25.0);

    // No seed is given, so only the wording is checked and not the figures.
    auto plain = RunProgram({CHIBI_SIM_BINARY, "cups", "--cup", "1", "--save", save, "--count", "10"});
    ASSERT_EQ(plain.exitCode, 0);
    EXPECT_NE(plain.out.find("Standard Cup, 10 cups"), std::string::npos) << plain.out;
    EXPECT_NE(plain.out.find("win rate"), std::string::npos);
}

TEST(BattleSim, GreedyPlayerPicksTheBestMoveAndTheJsonSaysWhatMovesDid) {
    TempDir d;
    std::string save = d.path + "/line-up.data";
    // A sure, deadly hit beside a sure, feeble one: the greedy player always
    // ends the Beginner cup in one move, a random tapper does not.
    Write(save, Save(Json::array({Unit("Aiko", 1, 999,
                                       Json::array({MoveJ("Tap", 0, 1, 100), MoveJ("Nova", 0, 350, 100)}))})));
    // Both policies play with the same seed and line-up, so the policy is the only difference.
    // EXPECT is used because ASSERT cannot return from a lambda that yields a value.
    auto run = [&](const std::string& policy) {
        auto r = RunProgram({CHIBI_SIM_BINARY, "cups", "--cup", "0", "--save", save, "--count", "40", "--seed", "2",
                             "--policy", policy, "--json"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return Json::parse(r.out);
    };
    Json greedy = run("greedy"), uniform = run("uniform");
    EXPECT_EQ(greedy["policy"], "greedy");
    EXPECT_DOUBLE_EQ(greedy["winRate"].get<double>(), 1.0);
    EXPECT_DOUBLE_EQ(greedy["meanTurns"].get<double>(), 1.0);
    // Every cup takes exactly one move, so there is no spread.
    EXPECT_DOUBLE_EQ(greedy["sdTurns"].get<double>(), 0.0);
    EXPECT_DOUBLE_EQ(greedy["p90GameTime"].get<double>(), 25.0);
    // A player who taps either move with equal chance needs about two turns to reach Nova, so 1.5
    // leaves room for the luck of 40 cups.
    EXPECT_GT(uniform["meanTurns"].get<double>(), 1.5);
    EXPECT_GT(uniform["sdGameTime"].get<double>(), 0.0);
    EXPECT_EQ(greedy["prizeGold"], 10);
    EXPECT_EQ(greedy["entryFee"], 0);
    EXPECT_EQ(greedy["givenUp"], 0);
    // Every move the greedy player made was Nova, and each took an enemy's
    // whole HP (a 1-star opponent has at most 150): 40 uses by our 5-star unit.
    int64_t uses = 0, hp = 0;
    // Type 0 with rarity 5 picks out our unit's attacks; the 1-star opponents' moves come under
    // their own rarity. The comma keeps both sums under the one condition.
    for (const Json& e : greedy["moveEffects"])
        if (e["type"] == 0 && e["rarity"] == 5) uses += e["uses"].get<int64_t>(), hp += e["hp"].get<int64_t>();
    EXPECT_EQ(uses, 40);
    // The total is the HP really taken, between 2000 and 6000. Counting Nova's full 350 for each
    // use would give 14000 and fail the upper bound.
    EXPECT_GE(hp, 40 * 50);
    EXPECT_LE(hp, 40 * 150);
    // The same seed plays the same cups; the text names the player.
    EXPECT_EQ(run("greedy"), greedy);
    auto text = RunProgram({CHIBI_SIM_BINARY, "cups", "--cup", "0", "--save", save, "--count", "5", "--policy", "greedy"});
    EXPECT_NE(text.out.find("greedy player"), std::string::npos) << text.out;
}

TEST(BattleSim, ReportMakesThePageItsPlotsAndTheirData) {
    // Asks the same interpreter the skip message names; a non-zero status, also when there is no
    // such interpreter, skips the test instead of failing it.
    if (std::system("/usr/bin/python3 -c 'import matplotlib' 2>/dev/null") != 0)
        GTEST_SKIP() << "no matplotlib for /usr/bin/python3 (scripts/install-deps pictures)";
    TempDir d;
    auto r = RunProgram({CHIBI_SIM_BINARY, "report", "--out", d.path + "/report", "--openings", "20000", "--teams", "1",
                         "--cups", "10", "--seed", "4"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Read gives an empty string for a missing file, so the size check catches files that were not
    // made as well as those with next to nothing in them.
    for (const char* f : {"index.html", "data.json", "box-odds.svg", "box-odds.csv", "cup-win-rates.svg",
                          "cup-win-rates.csv", "cup-length.svg", "move-effects.svg", "economy.svg", "economy.csv"})
        EXPECT_GT(Read(d.path + "/report/" + f).size(), 100u) << f;
    Json data = Json::parse(Read(d.path + "/report/data.json"));
    EXPECT_EQ(data["seed"], 4);
    EXPECT_EQ(data["openings"], 20000);
    // That makes 50 entries. The --cups 10 option does not enter into the count.
    EXPECT_EQ(data["cups"].size(), 5u * 5u * 2u);  // strengths x cups x players
    EXPECT_EQ(data["statedTotal"], 45);
    const std::string page = Read(d.path + "/report/index.html");
    // The page must quote the options it was made with, so that a reader can make it again.
    EXPECT_NE(page.find("--seed 4 --openings 20000 --teams 1 --cups 10"), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);  // reads without a script
    EXPECT_EQ(std::count(page.begin(), page.end(), '\0'), 0);

    // Without --out there is nowhere to write, which is a usage error: exit code 2 and the
    // option's name in the message.
    auto bad = RunProgram({CHIBI_SIM_BINARY, "report"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("--out"), std::string::npos);
}

// Exit code 2 means the options are wrong, and 1 means they are fine but the file cannot be read
// or played. The line-up fills slot 1 only, which does for cup 0 but not for cup 2.
TEST(BattleSim, RefusesLineUpsAndOptionsItCannotPlay) {
    TempDir d;
    std::string save = d.path + "/line-up.data";
    Write(save, Save(Json::array({Unit("Aiko", 1, 999, Json::array({MoveJ("Nova", 0, 350, 100)}))})));
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string error;
    } cases[] = {
        {{"--cup", "2", "--save", save}, 1, "battle slot 2"},
        {{"--cup", "5", "--save", save}, 2, "--cup"},
        {{"--cup", "0"}, 2, "--save"},
        {{"--cup", "0", "--save", d.path + "/missing"}, 1, "cannot read"},
        {{"--cup", "0", "--save", save, "--count", "-1"}, 2, "--count"},
        {{"--cup", "0", "--save", save, "--policy", "smart"}, 2, "--policy"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {CHIBI_SIM_BINARY, "cups"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        auto r = RunProgram(argv);
        EXPECT_EQ(r.exitCode, c.code) << c.error;
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    }
    // Overwrites the good line-up with JSON cut off in the middle. The arguments are otherwise
    // ones that work, so only the file's content can be the reason for the refusal.
    Write(save, "{\"gold\":0");
    auto r = RunProgram({CHIBI_SIM_BINARY, "cups", "--cup", "0", "--save", save});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("not a save file"), std::string::npos) << r.err;
}
#endif

}  // namespace
