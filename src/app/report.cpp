/*
 * Collects a problem report from the data folder into a tar held in memory, then delivers it from
 * a settings screen button or from the command line. Both ways go through MakeProblemReport, which
 * adds the files first and report.txt last, because that text lists what went in and what could
 * not be read. A file that fails to read becomes a note and does not end the report. The button
 * hands the bytes to the screen's download function when one is set and otherwise writes them
 * under Reports; the command line writes to the path in its options.
 */
#include "app/report.h"

#include "app/game.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <deque>
#include <filesystem>

#include "flow/settings_screen.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/journal.h"
#include "platform/overlay.h"
#include "platform/tar.h"

namespace app {

namespace {

namespace fs = std::filesystem;

// 32u << 20 is 32 * 1,048,576 = 33,554,432 bytes. The add step below passes this limit for the
// journal, the save and the settings as well.
constexpr size_t kFileLimit = 32u << 20;  // a kept-aside file larger than this is named, not copied
constexpr size_t kLogLines = 200;

bool KeptAside(const std::string& name) {
    return name.find(".unreadable-") != std::string::npos || name.find(".damaged") != std::string::npos ||
           name.find(".replaced") != std::string::npos;
}

// A folder that is missing or cannot be opened sets ec and yields an empty list, so callers need
// no check of their own. Subfolders are not entered.
std::vector<fs::path> Sorted(const fs::path& dir, bool (*keep)(const std::string&)) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        if (it->is_regular_file(ec) && keep(it->path().filename().string())) out.push_back(it->path());
    // Directory iteration has no promised order. Within one folder, sorting the paths sorts by
    // file name, which lets the caller take the newest journal from the back.
    std::sort(out.begin(), out.end());
    return out;
}

std::string System() {
    utsname u{};
    if (::uname(&u) != 0) return "unknown";
    // uname also fills in the machine's network name; it is left out of the report.
    return std::string(u.sysname) + " " + u.release + " " + u.machine;
}

}  // namespace

ProblemReport MakeProblemReport(const std::string& data, const std::string& version) {
    ProblemReport r;
    platform::TarWriter tar;
    long long now = static_cast<long long>(std::time(nullptr));
    std::string notes;
    // A name joins r.files only once the tar has taken the file, so the list matches the archive.
    auto add = [&](const std::string& name, const fs::path& from) {
        auto text = platform::files::ReadAllText(from.string(), kFileLimit);
        if (!text) {
            notes += "  " + name + ": could not be read\n";
            return;
        }
        if (tar.Add(name, *text, now)) r.files.push_back(name);
    };

    // The latest journal: the newest by name (names begin with the time).
    auto journals = Sorted(fs::path(data) / "Journal", [](const std::string& n) {
        // ".journal" has 8 characters. The size test comes first because n.size() - 8 is unsigned
        // and would wrap round for a shorter name.
        return n.size() > 8 && n.compare(n.size() - 8, 8, ".journal") == 0;
    });
    std::deque<std::string> log;
    if (!journals.empty()) {
        add("journal/" + journals.back().filename().string(), journals.back());
        platform::JournalFile j;
        std::string error;
        // The journal file was added before this parse, so one that cannot be parsed still travels
        // in the report; only the log lines are missing.
        if (platform::ReadJournal(journals.back().string(), j, error)) {
            for (auto& e : j.entries)
                if (e.kind == 'g') {
                    log.push_back(e.text);
                    // The 201st line pushes out the first, so the last 200 remain, oldest first.
                    if (log.size() > kLogLines) log.pop_front();
                }
        }
    }
    // Tested for existence first, so a player who has no save or settings yet does not get a
    // "could not be read" note.
    for (const char* name : {"Save.data", "Settings.json"})
        if (fs::exists(fs::path(data) / name)) add(name, fs::path(data) / name);
    // The empty string stands for the data folder itself. Its files become kept/NAME, the others
    // kept/SavedGames/NAME, so equal names in the two folders do not collide.
    for (const char* dir : {"", "SavedGames"})
        for (auto& p : Sorted(fs::path(data) / dir, KeptAside))
            add(std::string("kept/") + (*dir ? std::string(dir) + "/" : "") + p.filename().string(), p);

    std::string text = "Chibi Cup problem report\n";
    text += "version: " + version + "\n";
    text += "system: " + System() + "\n";
    text += "made: " + platform::Clock::LocalDateTime() + "\n";
    text += "holds: only the files listed here and this text; nothing else from the machine.\n";
    for (auto& f : r.files) text += "  " + f + "\n";
    text += notes;
    text += "\nlast " + std::to_string(log.size()) + " log lines of the latest run:\n";
    for (auto& l : log) text += l + "\n";
    // Must follow every add, since the text quotes r.files and notes; its own name joins the list
    // only afterwards and so is not in the text.
    tar.Add("report.txt", text, now);
    r.files.push_back("report.txt");
    r.bytes = tar.Finish();
    return r;
}

void RegisterReportRow(platform::Engine& engine) {
    static bool added = false;  // the row once a process; the operation every engine
    if (!added) {
        added = true;
        SettingsScreen::Get().AddRow("ReportProblem", [](platform::Object* row) {
        platform::Object* b = platform::AddButton(row, "Button", {0.5f, 0.5f}, {0, 0}, "Report a problem", "ReportProblem");
        b->rect.anchorMin = {0, 0};
        b->rect.anchorMax = {1, 1};
        b->picture->color = platform::Color{1.0f, 0.86f, 0.7f, 1};
        });
    }
    engine.operations.Add("ReportProblem", [] {
        SettingsScreen& screen = SettingsScreen::Get();
        const std::string data = platform::files::PersistentDataPath();
        ProblemReport r = MakeProblemReport(data, ChibiCup().version);
        std::time_t t = std::time(nullptr);
        std::tm tm{};
        localtime_r(&t, &tm);
        // The name is exact to the second in local time, so two presses within one second give the
        // same name.
        const std::string name = platform::TimeText(tm, "Report-%Y%m%d-%H%M%S.tar");
        const std::string holds =
            " It holds your latest session's journal, your save and settings, files the game kept aside, and the "
            "game's version, the system's name and the last log lines; nothing else from this device.";
        if (screen.download) {
            screen.download(name, r.bytes);
            screen.Say(std::string("The report is downloading as ") + name + "." + holds);
            return;
        }
        std::string dir = data + "/Reports";
        std::error_code ec;
        fs::create_directories(dir, ec);
        // A failure to create the folder is not examined above; it shows up here as a failed
        // write, whose error the player is told.
        platform::WriteResult w = platform::files::WriteAllTextAtomic(dir + "/" + name, r.bytes);
        screen.Say(w.ok ? "The report is saved as " + dir + "/" + name + "." + holds
                        : "The report could not be written (" + w.error + ").");
    });
}

// Returns 0 once the archive is written and 1 when it cannot be. Files that could not be read do
// not change the result; they are noted in report.txt.
int WriteProblemReport(const platform::Options& opts) {
    std::string data = opts.dataDir.empty() ? platform::files::PersistentDataPath() : opts.dataDir;
    ProblemReport r = MakeProblemReport(data, ChibiCup().version);
    platform::WriteResult w = platform::files::WriteAllTextAtomic(opts.report, r.bytes);
    if (!w.ok) {
        std::fprintf(stderr, "chibicup: cannot write the report to %s: %s\n", opts.report.c_str(), w.error.c_str());
        return 1;
    }
    std::printf("chibicup: wrote the problem report %s, holding:\n", opts.report.c_str());
    for (auto& f : r.files) std::printf("  %s\n", f.c_str());
    return 0;
}

}  // namespace app
