// chibicup: the game. With --headless it runs a scripted session (or, in
// developers' builds, the monkey player) instead of opening its window; in
// the browser build the page drives it.
#include <cstdio>

#include "app/game.h"
#include "app/report.h"
#include "platform/headless/replay.h"
#include "platform/scene_file.h"

#ifdef __EMSCRIPTEN__
#include "platform/web/web_main.h"

#include "flow/settings_screen.h"

int main() {
    // The settings screen's backups, restores and reports go through the
    // page: a download, the file picker.
    SettingsScreen::Get().download = platform::web::DownloadFile;
    SettingsScreen::Get().pickFile = platform::web::PickFile;
    return platform::web::RunPage(app::ChibiCup());
}

#else
#include "platform/files.h"
#include "platform/log.h"
#ifdef CHIBI_HAVE_WINDOW
#include "platform/gl/run_window.h"
#endif
#ifdef CHIBI_DEV_TOOLS
#include "monkey/monkey.h"
#endif

namespace {

// Exit code of a start refused because another game holds the data folder
// (listed in --help).
constexpr int kFolderBusy = 4;

// One game per data folder for the whole run: two would overwrite each
// other's progress. Nothing to hold for a monkey run on a folder of its own
// (it holds that one itself).
bool HoldDataFolder(const app::Options& opts) {
    if (opts.headless && opts.script.empty() && opts.dataDir.empty()) return true;
    std::string dir = opts.dataDir.empty() ? platform::files::DefaultDataPath() : opts.dataDir;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    std::string error;
    switch (platform::files::LockDataFolder(dir, error)) {
        case platform::files::LockResult::Held:
            platform::files::RemoveStaleTemps(dir);
            return true;
        case platform::files::LockResult::Busy:
            std::fprintf(stderr, "chibicup: Chibi Cup is already running with this data folder (%s)\n", dir.c_str());
            return false;
        case platform::files::LockResult::Failed:
            // A folder that cannot hold a lock file (read-only, say) still
            // plays; its saves fail and the player is told.
            std::fprintf(stderr, "chibicup: the data folder cannot be locked (%s); playing on\n", error.c_str());
            return true;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const platform::Game& game = app::ChibiCup();
    platform::Options opts;
    try {
        opts = platform::headless::ParseOptions(game, argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "chibicup: %s\n", e.what());
        return 2;
    }
    if (opts.help) {
        std::fputs(platform::headless::HelpText(game).c_str(), stdout);
        return 0;
    }
    if (opts.version) {
        std::puts("chibicup " CHIBI_VERSION);
        return 0;
    }
    if (!HoldDataFolder(opts)) return kFolderBusy;
    try {
        if (!opts.report.empty()) return app::WriteProblemReport(opts);
#ifdef CHIBI_DEV_TOOLS
        if (!opts.replay.empty()) {
            platform::JournalFile j;
            std::string error;
            if (platform::ReadJournal(opts.replay, j, error) && monkey::IsMonkeyJournal(j.header))
                return monkey::ReplayMain(opts.replay, opts.Has("quiet"));
        }
#endif
        if (!opts.replay.empty() && opts.headless) return platform::headless::RunReplay(opts, game);
        if (opts.headless) {
#ifdef CHIBI_DEV_TOOLS
            if (opts.script.empty() && opts.Has("monkey")) return monkey::MonkeyMain(opts);
#endif
            return platform::headless::RunHeadless(opts, game);
        }
#ifdef CHIBI_HAVE_WINDOW
        platform::SetLogToStderr(true);
        return platform::gl::RunWindow(opts, game);
#else
        std::fprintf(stderr, "chibicup: this build has no window; run with --headless --script FILE\n");
        return 2;
#endif
    } catch (const platform::SceneFileError& e) {
        std::fprintf(stderr, "chibicup: %s\n", e.what());
        return 3;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "chibicup: %s\n", e.what());
        return 1;
    }
}
#endif
