/*
 * Starts a program as a child process with its output streams sent to files in a throwaway folder,
 * waits for it to end, and packs exit state, text and events into one result. RunGame writes the
 * script and builds the game's command line, then hands over to RunProgram, which spawns, waits
 * and reads the files back. Stdout lines that parse as JSON become the events that Of picks from.
 */
#include "common/run_game.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

// POSIX leaves this declaration to the program; passing it to posix_spawn gives the child this
// process's environment.
extern char** environ;

namespace testing_support {

std::vector<platform::Json> RunResult::Of(const std::string& kind) const {
    std::vector<platform::Json> r;
    // An event object without an "event" field counts as the empty kind.
    for (auto& e : events)
        if (e.value("event", "") == kind) r.push_back(e);
    return r;
}

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/chibi-test-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable copy with its own
    // terminating zero.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path = buf.data();
}

TempDir::~TempDir() {
    // With an error code a failed removal is dropped; an exception leaving a destructor would end
    // the test process.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

namespace {
// A file that cannot be opened reads as an empty string.
std::string Slurp(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}
}  // namespace

RunResult RunProgram(const std::vector<std::string>& argv, double timeoutSeconds) {
    static int counter = 0;
    TempDir io;
    std::string outPath = io.path + "/out" + std::to_string(counter), errPath = io.path + "/err" + std::to_string(counter);
    ++counter;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    // Files instead of pipes: nobody reads while the child runs, and a full pipe would block it
    // for good.
    posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    // posix_spawn does not search PATH, so argv[0] has to be a path; it returns the error number
    // itself instead of setting errno.
    int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
    int status = 0;
    RunResult r;
    if (timeoutSeconds > 0) {
        // Polled: a hang is what some tests look for, and it must end.
        for (double waited = 0;; waited += 0.01) {
            if (waitpid(pid, &status, WNOHANG) == pid) break;
            if (waited >= timeoutSeconds) {
                kill(pid, SIGKILL);
                // The killed child still has to be reaped, which also fills status: SIGKILL is 9,
                // so exitCode becomes 128 + 9 = 137.
                waitpid(pid, &status, 0);
                r.timedOut = true;
                break;
            }
            usleep(10000);
        }
    } else {
        waitpid(pid, &status, 0);
    }
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = Slurp(outPath);
    r.err = Slurp(errPath);
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        // Parsing without exceptions marks a line that is not JSON as discarded; it stays in r.out
        // but gives no event.
        auto j = platform::Json::parse(line, nullptr, false);
        if (!j.is_discarded()) r.events.push_back(std::move(j));
    }
    return r;
}

RunResult RunGame(const TempDir& dir, const std::string& script, const std::vector<std::string>& args,
                  const std::string& data, double timeoutSeconds) {
    // Numbering the scripts lets several sessions share one folder, and with it the default data
    // folder, so a later run finds what an earlier one saved.
    static int counter = 0;
    std::string scriptPath = dir.path + "/script" + std::to_string(counter++) + ".txt";
    std::ofstream(scriptPath) << script;
    std::string dataDir = data.empty() ? dir.path + "/data" : data;
    // CHIBI_TEST_BINARY runs the same sessions on another build (main's, to
    // see a test fail there).
    const char* other = std::getenv("CHIBI_TEST_BINARY");
    std::vector<std::string> argv = {other && *other ? other : CHIBI_BINARY, "--headless", "--script", scriptPath, "--data-dir", dataDir};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, timeoutSeconds);
}

}  // namespace testing_support
