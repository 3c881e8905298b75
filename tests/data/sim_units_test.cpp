// chibicup-sim units, as a designer runs it.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "data_support.h"

#ifdef CHIBI_SIM_BINARY
namespace {

using testing_support::RunProgram;

// A final newline adds no empty entry: "a\nb\n" gives two lines, so the count checked below is the
// number of units printed.
std::vector<std::string> Lines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

TEST(SimUnits, PrintsReadableUnitsOfTheRarityReproduciblyBySeed) {
    struct Case {
        int rarity;
        size_t moves;
    };
    // Each case pairs a rarity with the number of moves every unit of it must have. Rarity 0 goes
    // through the plain JSON branch below instead of the save loader.
    for (const Case c : {Case{1, 1}, Case{4, 5}, Case{5, 6}, Case{0, 1}}) {
        const std::vector<std::string> argv = {CHIBI_SIM_BINARY, "units", "--rarity", std::to_string(c.rarity),
                                               "--count", "40", "--seed", "3"};
        auto run = RunProgram(argv);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        auto lines = Lines(run.out);
        ASSERT_EQ(lines.size(), 40u);
        std::set<std::string> distinct(lines.begin(), lines.end());
        // At least 36 of the 40 must differ, which leaves room for up to four chance repeats.
        EXPECT_GT(distinct.size(), 35u);
        for (const auto& line : lines) {
            // Wraps the line in a minimal one-unit save so that the game's own loader reads it.
            const std::string text = R"({"gold":0,"rarity":1,"date":"NEW","units":[)" + line + "]}";
            if (c.rarity == 0) {
                // What the game makes of an odd rarity, which no save can hold.
                auto j = platform::Json::parse(line);
                EXPECT_EQ(j["hp"], 1);
                EXPECT_EQ(j["moves"].size(), 1u);
                continue;
            }
            DataManager d = DataManager::FromSaveText(text);
            ASSERT_EQ(d.units.size(), 1u);
            EXPECT_EQ(d.units[0]->rarity, c.rarity);
            EXPECT_EQ(d.units[0]->moves.size(), c.moves);
            // Compares byte for byte, so key order, spacing and the wrapper above must match what
            // ToSaveText writes; a line that merely parses is not enough.
            EXPECT_EQ(d.ToSaveText(), text) << "one save-format unit object a line";
        }
        EXPECT_EQ(RunProgram(argv).out, run.out) << "same seed, same units";
        auto other = argv;
        // Replaces the seed, which works only while its value is the last argument.
        other.back() = "4";
        EXPECT_NE(RunProgram(other).out, run.out);
    }
}

TEST(SimUnits, HelpListsTheCommandAndBadUsageSaysWhy) {
    auto help = RunProgram({CHIBI_SIM_BINARY, "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("units --rarity R --count N --seed S"), std::string::npos) << help.out;

    // Each entry pairs the arguments after the program path with a fragment that the error output
    // must contain.
    const std::vector<std::pair<std::vector<std::string>, std::string>> bad = {
        {{"units", "--count", "3"}, "--rarity"},
        {{"units", "--rarity", "two"}, "whole number"},
        {{"units", "--rarity", "2", "--count", "-1"}, "--count"},
        {{"units", "--rarity", "2", "--colour", "red"}, "unknown option"},
        {{"units", "--rarity"}, "needs a value"},
        {{"boxes-of-doom"}, "unknown command"},
    };
    for (const auto& [args, says] : bad) {
        std::vector<std::string> argv = {CHIBI_SIM_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        auto run = RunProgram(argv);
        EXPECT_EQ(run.exitCode, 2) << args[0];
        EXPECT_TRUE(run.out.empty());
        EXPECT_NE(run.err.find(says), std::string::npos) << run.err;
    }
}

}  // namespace
#endif
