/*
 * Gives a test its own surroundings: a temporary folder, a new PostgreSQL database, a running
 * server process and signed-in players. ServerProcess forks and executes the server, reads the
 * address it prints through a pipe, and holds the child's pid until stop or kill9 reaps it. That
 * pid decides what the two may do: once it is -1, neither signals anything. A client built on the
 * address goes to newPlayer, and bearer turns the resulting token into request headers.
 */
#include "harness.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <pqxx/pqxx>

namespace servertest {

TempDir::TempDir() {
    std::string t = (std::filesystem::temp_directory_path() / "chibicup-server-test.XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so it needs a mutable buffer, and path
    // is set only afterwards.
    if (!mkdtemp(t.data())) throw std::runtime_error("mkdtemp failed");
    path = t;
}
TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path, ec);
}

std::optional<std::string> freshPostgres(std::string* why) {
    const std::string state = CHIBI_PG_STATE;
    std::ifstream url(state + "/url");
    std::string base;
    if (!url || !std::getline(url, base) || base.empty()) {
        std::ifstream skipped(state + "/skipped");
        std::string reason;
        if (skipped && std::getline(skipped, reason)) *why = reason;
        else *why = "no temporary PostgreSQL cluster (ctest starts one with the server_pg_start test)";
        return std::nullopt;
    }
    // Static, so later calls go on with the same sequence; the pid in the name keeps test
    // processes running side by side apart.
    static std::mt19937_64 rng{std::random_device{}()};
    const std::string name = "t" + std::to_string(getpid()) + "_" + std::to_string(rng() % 1000000000);
    pqxx::connection admin(base);
    // PostgreSQL refuses CREATE DATABASE inside a transaction block, hence the nontransaction.
    pqxx::nontransaction w(admin);
    w.exec("CREATE DATABASE " + name);
    // postgresql://chibicup@/postgres?host=DIR -> .../NAME?host=DIR
    auto at = base.find("/postgres?");
    // "/postgres" is 9 characters, so at + 9 lands on the '?': with the name t7_5,
    // "...@/postgres?host=/d" becomes "...@/t7_5?host=/d".
    return base.substr(0, at) + "/" + name + base.substr(at + 9);
}

ServerProcess::ServerProcess(std::vector<std::string> args, std::string logFile) : log_(std::move(logFile)) {
    if (log_.empty()) {
        char t[] = "/tmp/chibicup-server-log.XXXXXX";
        int fd = mkstemp(t);
        if (fd < 0) throw std::runtime_error("mkstemp failed");
        close(fd);
        log_ = t;
        ownLog_ = true;
    }
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    // Port 0 lets the system pick a free port, which is why the address has to be read back.
    std::vector<std::string> argv{CHIBI_SERVER_BINARY, "--listen", "127.0.0.1:0"};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], 1);
        int err = open(log_.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0600);
        dup2(err, 2);
        close(out[0]);
        close(out[1]);
        std::vector<char*> a;
        for (auto& s : argv) a.push_back(s.data());
        a.push_back(nullptr);
        execv(a[0], a.data());
        // Reached only if execv fails. _exit skips the exit handlers copied from the parent, and
        // the closing pipe ends the parent's wait.
        _exit(127);
    }
    // While the parent held this end open, read would never report end of file for a child that
    // died.
    close(out[1]);
    // The listening line, within 30 s.
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    char c;
    // A blocking read could outlast the deadline checked by the loop.
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    while (std::chrono::steady_clock::now() < deadline) {
        ssize_t n = read(out[0], &c, 1);
        if (n == 1) {
            if (c == '\n') break;
            line += c;
        } else if (n == 0) {
            break;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    close(out[0]);
    const std::string prefix = "chibicup-server: listening on ";
    if (line.rfind(prefix, 0) != 0) {
        // The destructor does not run when a constructor throws, so the child is reaped here.
        kill9();
        throw std::runtime_error("the server did not start: '" + line + "'; log: " + log());
    }
    url_ = line.substr(prefix.size());
    if (!url_.empty() && url_.back() == '/') url_.pop_back();
    port_ = std::stoi(url_.substr(url_.rfind(':') + 1));
}

ServerProcess::~ServerProcess() {
    if (pid_ > 0) kill9();
    if (ownLog_) std::filesystem::remove(log_);
}

int ServerProcess::stop() {
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGTERM);
    int status = 0;
    // Bounded: a server that does not stop in 20 s is killed.
    for (int i = 0; i < 2000; ++i) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            // This is the raw wait status, to be taken apart with WIFEXITED and its kin; -1 means
            // no child, or one that had to be killed.
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill9();
    return -1;
}

void ServerProcess::kill9() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

std::string ServerProcess::log() const {
    std::ifstream in(log_);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

httplib::Client ServerProcess::client() const {
    httplib::Client c(url_);
    c.set_connection_timeout(5);
    c.set_tcp_nodelay(true);
    c.set_read_timeout(30);
    c.set_write_timeout(30);
    return c;
}

Player newPlayer(httplib::Client& c) {
    auto r = c.Post("/v1/accounts", "", "application/json");
    if (!r || r->status != 201) throw std::runtime_error("account not made");
    json a = json::parse(r->body);
    Player p{a["account"], a["secret"], ""};
    auto s = c.Post("/v1/sessions", json{{"account", p.account}, {"secret", p.secret}}.dump(), "application/json");
    if (!s || s->status != 200) throw std::runtime_error("sign-in refused");
    p.token = json::parse(s->body)["token"];
    return p;
}

httplib::Headers bearer(const std::string& token, std::optional<int64_t> ifMatch) {
    httplib::Headers h{{"Authorization", "Bearer " + token}};
    // An entity tag is quoted in HTTP, so version 3 is sent as "3" with its quotes.
    if (ifMatch) h.emplace("If-Match", "\"" + std::to_string(*ifMatch) + "\"");
    return h;
}

}  // namespace servertest
