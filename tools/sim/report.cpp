// chibicup-sim report: the designers' balance report, an HTML page with
// plots. The numbers come from this program's own commands (boxes, units,
// cups, as JSON); report.py beside this file runs them, draws the plots
// with matplotlib and writes the page, so that everything on it can be made
// again from the command lines it states.
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sim.h"

#ifndef CHIBI_SIM_REPORT_SCRIPT
#define CHIBI_SIM_REPORT_SCRIPT "report.py"
#endif

namespace {

int RunReport(const std::vector<std::string>& args);

SimCommand command{
    "report", "report --out DIR [--seed S] [--openings N] [--teams T] [--cups N]",
    "Writes the balance report into DIR: index.html (opens from disk, no\n"
    "script needed), one SVG and one CSV a plot, and data.json with every\n"
    "measurement. Box odds over N openings of every shop box and daily-box\n"
    "level with 99% intervals beside the stated odds; cup win rates against\n"
    "team strength (T generated teams a star count) for the uniform and the\n"
    "greedy player; cup length; HP moved by move type and rarity; gold per\n"
    "hour and the hours from a new record to the first 5-star unit. Needs\n"
    "python3 with matplotlib (scripts/install-deps pictures; /usr/bin/python3\n"
    "or $CHIBICUP_PYTHON); the report maker is report.py beside the sources,\n"
    "or $CHIBICUP_SIM_REPORT.\n"
    "Defaults: --seed 1, --openings 1000000, --teams 6, --cups 200.",
    RunReport};

std::string SelfPath() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "";
    buf[n] = '\0';
    return buf;
}

int RunReport(const std::vector<std::string>& args) {
    sim::Options o = sim::ParseOptions(args, {"out", "seed", "openings", "teams", "cups"});
    if (!o.ok()) return sim::UsageError(command, o.error);
    auto seed = o.Int("seed", 0, INT32_MAX, 1);
    auto openings = o.Int("openings", 1, 100000000, 1000000);
    auto teams = o.Int("teams", 1, 1000, 6);
    auto cups = o.Int("cups", 1, 1000000, 200);
    if (!o.Has("out")) o.error = "option '--out' is required";
    if (!o.ok()) return sim::UsageError(command, o.error);

    const char* env = std::getenv("CHIBICUP_SIM_REPORT");
    const std::string script = env && *env ? env : CHIBI_SIM_REPORT_SCRIPT;
    if (access(script.c_str(), R_OK) != 0) {
        std::fprintf(stderr, "chibicup-sim: report: cannot read the report maker %s (set CHIBICUP_SIM_REPORT)\n",
                     script.c_str());
        return 1;
    }
    const std::string self = SelfPath();
    if (self.empty()) {
        std::fprintf(stderr, "chibicup-sim: report: cannot find this program's own path\n");
        return 1;
    }
    // Debian's python3, where Debian's matplotlib is, unless told otherwise
    // (a python3 earlier on PATH may be another installation without it).
    const char* py = std::getenv("CHIBICUP_PYTHON");
    const std::string python = py && *py ? py : access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    std::vector<std::string> argv = {python,       script,
                                     "--sim",      self,
                                     "--out",      o.values["out"],
                                     "--seed",     std::to_string(*seed),
                                     "--openings", std::to_string(*openings),
                                     "--teams",    std::to_string(*teams),
                                     "--cups",     std::to_string(*cups)};
    std::vector<char*> cargs;
    for (auto& a : argv) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid < 0) {
        std::perror("chibicup-sim: report: fork");
        return 1;
    }
    if (pid == 0) {
        execvp(python.c_str(), cargs.data());
        std::fprintf(stderr, "chibicup-sim: report: cannot start %s\n", python.c_str());
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status) == 0 ? 0 : 1;
    return 1;
}

}  // namespace
