// The journal of a session and its replay through the real binary: the
// same event lines again, a cut-short journal played to its last whole
// entry, a refusal when the record is not the recorded one, and the
// problem report's contents.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/run_game.h"
#include "platform/journal.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes as they are on disk, which the byte offsets in the cut-short test
// and the record comparison in the report test depend on.
std::string Read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}
void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Gives the paths in the Journal folder under `data`, sorted because directory order is
// unspecified. The error_code overload turns a missing folder into an empty list instead of an
// exception, so a folder that never recorded anything can be checked too.
std::vector<std::string> Journals(const std::string& data) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(data + "/Journal", ec)) out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
}

const char* kSave =
    R"({"gold":500,"rarity":3,"date":"2026/03/06","units":[{"selected":1,"name":"Aiko","model":12,"animation":105,)"
    R"("face":5,"rarity":3,"hp":200,"moves":[{"name":"SwiftKick","type":0,"amount":100,"rate":50,"animation":16}]}]})";

// A first start on a new day: the daily box, the roster, the shop.
const char* kScript = R"(wait 0.3
press Game/Screens/Title/Start
wait 1.1
press Game/Screens/ObtainBox/Panel/Okay
wait 13.1
press Game/Screens/Units/Back
wait 0.6
dump
)";

// One recorded run and the paths its test needs. `dir` must stay declared before `data`, whose
// initializer reads `dir.path`.
struct Recorded {
    TempDir dir;
    std::string data = dir.path + "/data";
    RunResult run;
    std::string journal;
};

// Plays kScript over kSave and fills `r`. The result goes out by reference because ASSERT_ macros
// need a function returning void; a failed one leaves this function only, not the calling test.
void Record(Recorded& r) {
    fs::create_directories(r.data);
    Write(r.data + "/Save.data", kSave);
    // The run rewrites Save.data, so the starting record is kept under a second name for FreshCopy
    // and the header hash check.
    Write(r.dir.path + "/Save.before", kSave);
    r.run = RunGame(r.dir, kScript, {"--scene", "Main", "--seed", "3", "--date", "2026/03/07"}, r.data);
    ASSERT_EQ(r.run.exitCode, 0) << r.run.err;
    auto js = Journals(r.data);
    ASSERT_EQ(js.size(), 1u);
    r.journal = js[0];
}

// A fresh folder holding the record the journal started from.
std::string FreshCopy(const Recorded& r, const std::string& name) {
    std::string d = r.dir.path + "/" + name;
    fs::create_directories(d);
    // Overwriting matters where a test reuses one folder name for many replays: copy_file would
    // otherwise throw on the second round.
    fs::copy_file(r.dir.path + "/Save.before", d + "/Save.data", fs::copy_options::overwrite_existing);
    return d;
}

// Passes no scene, seed or date, so these have to come from the journal itself for the replay to
// match.
RunResult Replay(const std::string& journal, const std::string& data) {
    return RunProgram({CHIBI_BINARY, "--replay", journal, "--headless", "--data-dir", data});
}

}  // namespace

TEST(Journal, AScriptedSessionReplaysToTheSameEventLines) {
    Recorded r;
    Record(r);
    ASSERT_FALSE(r.run.out.empty());
    platform::JournalFile j;
    std::string error;
    ASSERT_TRUE(platform::ReadJournal(r.journal, j, error)) << error;
    EXPECT_TRUE(j.ended);
    EXPECT_EQ(j.header["options"]["seed"], 3);
    // The header ties the journal to the record as it was before the run, not as the run left it.
    EXPECT_EQ(j.header["save"], platform::FileHash(r.dir.path + "/Save.before"));

    auto again = Replay(r.journal, FreshCopy(r, "again"));
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out, r.run.out);
    // A replay is not itself recorded.
    EXPECT_TRUE(Journals(r.dir.path + "/again").empty());
}

TEST(Journal, AReplayRefusesARecordThatIsNotTheRecordedOne) {
    Recorded r;
    Record(r);
    // The folder the run played in now holds the newer record.
    auto refused = Replay(r.journal, r.data);
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("is not the one"), std::string::npos) << refused.err;
    // Empty output shows the refusal came before any event line was played.
    EXPECT_TRUE(refused.out.empty());
    std::string junk = r.dir.path + "/junk.journal";
    Write(junk, "not a journal\n");
    // The record here is the right one, so only the journal can be the reason for the refusal.
    auto bad = Replay(junk, FreshCopy(r, "junk"));
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("not a Chibi Cup journal"), std::string::npos) << bad.err;
}

TEST(Journal, ACutShortJournalReplaysToItsLastWholeEntry) {
    Recorded r;
    Record(r);
    const std::string whole = Read(r.journal);
    // Where each of the last five entries starts.
    std::vector<size_t> starts;
    // Walks backwards collecting line starts, last one first. It begins at the second-to-last
    // byte, so the newline ending the file does not count as the start of an empty entry: in
    // "a\nb\n" the first start found is 2, where b begins.
    for (size_t i = whole.size() - 1; i-- > 0 && starts.size() < 6;)
        if (whole[i] == '\n') starts.push_back(i + 1);
    ASSERT_EQ(starts.size(), 6u);
    std::reverse(starts.begin(), starts.end());
    // What a journal holding entries up to each boundary replays to.
    std::map<size_t, std::string> expected;
    // Each prefix ends exactly after a newline. Its output becomes the reference, keyed by prefix
    // length, for all cuts that fall inside the following entry.
    for (size_t s : starts) {
        std::string p = r.dir.path + "/prefix.journal";
        Write(p, whole.substr(0, s));
        auto rr = Replay(p, FreshCopy(r, "prefix"));
        ASSERT_EQ(rr.exitCode, 0) << rr.err;
        expected[s] = rr.out;
    }
    // Tries every length from the first boundary to one byte short of the whole file. That last
    // cut loses only the final newline, and its entry still counts as not whole.
    for (size_t cut = starts.front(); cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        std::string p = r.dir.path + "/cut.journal";
        Write(p, whole.substr(0, cut));
        auto rr = Replay(p, FreshCopy(r, "cut"));
        ASSERT_EQ(rr.exitCode, 0) << rr.err;
        // The largest boundary not past the cut. With starts 100, 140 and 180, a cut at 150 finds
        // 180 as the first one above and steps back to 140; a cut at 140 also gives 140. Since cut
        // never goes below the first start, prev always has an element to step to.
        size_t boundary = *std::prev(std::upper_bound(starts.begin(), starts.end(), cut));
        EXPECT_EQ(rr.out, expected[boundary]);
        bool atBoundary = boundary == cut;
        // The notice must appear for a cut inside an entry and stay away when the journal ends on
        // a boundary, even though later entries are gone there too.
        EXPECT_EQ(rr.err.find("cut short") != std::string::npos, !atBoundary) << rr.err;
    }
    // The whole journal replays the whole run.
    auto all = Replay(r.journal, FreshCopy(r, "all"));
    EXPECT_EQ(all.out, r.run.out);
}

TEST(Journal, TheProblemReportHoldsTheJournalTheRecordAndNothingElse) {
    Recorded r;
    Record(r);
    // Two extra files beside the record: the unreadable save belongs in the report, under kept/,
    // and the notes must stay out.
    Write(r.data + "/Save.data.unreadable-20260301-101010", "{broken");
    Write(r.data + "/notes.txt", "the player's own file, not ours to send");
    std::string out = r.dir.path + "/report.tar";
    auto rep = RunProgram({CHIBI_BINARY, "--report", out, "--data-dir", r.data});
    ASSERT_EQ(rep.exitCode, 0) << rep.err;
    auto list = RunProgram({"/usr/bin/tar", "-tf", out});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    std::string journalName = "journal/" + fs::path(Journals(r.data).back()).filename().string();
    // Comparing the whole listing, rather than searching it, is what catches an extra file; it
    // also fixes the order of the entries.
    EXPECT_EQ(list.out, journalName + "\nSave.data\nkept/Save.data.unreadable-20260301-101010\nreport.txt\n");
    auto text = RunProgram({"/usr/bin/tar", "-xOf", out, "report.txt"});
    EXPECT_NE(text.out.find("version: "), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("system: "), std::string::npos);
    EXPECT_NE(text.out.find("log lines"), std::string::npos);
    auto save = RunProgram({"/usr/bin/tar", "-xOf", out, "Save.data"});
    // The packed record is the one on disk after the run, byte for byte, not the kSave it started
    // from.
    EXPECT_EQ(save.out, Read(r.data + "/Save.data"));
}

TEST(Journal, OnlyTheNewestTenAreKept) {
    TempDir d;
    std::string data = d.path + "/data";
    // Thirteen runs share one data folder, so three journals have to go to leave ten.
    for (int i = 0; i < 13; ++i) {
        auto r = RunGame(d, "wait 0.1\n", {"--scene", "Main", "--seed", "1"}, data);
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    EXPECT_EQ(Journals(data).size(), 10u);
    auto off = RunGame(d, "wait 0.1\n", {"--scene", "Main", "--seed", "1", "--no-journal"}, data);
    ASSERT_EQ(off.exitCode, 0);
    EXPECT_EQ(Journals(data).size(), 10u);
}

// The same report from the settings screen, as a player makes it: saved in
// Reports/, and the screen says where and what it holds.
TEST(Journal, ReportAProblemOnTheSettingsScreenSavesTheReportAndSaysWhere) {
    // The recorded run already took this date's daily box, so the script below goes from the title
    // straight to the menu without an Okay press.
    Recorded r;
    Record(r);
    auto run = RunGame(r.dir, R"(wait 0.3
press Game/Screens/Title/Start
wait 1.1
press Game/Screens/MainMenu/Settings
wait 0.5
press Settings/Panel/Progress/Content/ReportProblem/Button
wait 0.2
dump
)",
                       {"--scene", "Main", "--seed", "1", "--date", "2026/03/07"}, r.data);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> reports;
    for (auto& e : fs::directory_iterator(r.data + "/Reports")) reports.push_back(e.path().string());
    ASSERT_EQ(reports.size(), 1u);
    bool told = false;
    auto dumps = run.Of("dump");
    ASSERT_EQ(dumps.size(), 1u);
    // The expected path comes from listing the folder, so the label has to begin with the sentence
    // naming the file really written; text may follow it.
    for (auto& l : dumps[0]["labels"])
        if (l["text"].get<std::string>().find("The report is saved as " + reports[0]) == 0) told = true;
    EXPECT_TRUE(told) << dumps[0]["labels"].dump();
    auto list = RunProgram({"/usr/bin/tar", "-tf", reports[0]});
    EXPECT_NE(list.out.find("Save.data\n"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("report.txt\n"), std::string::npos) << list.out;
}
