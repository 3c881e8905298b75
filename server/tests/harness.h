// Starts chibicup-server for a test on a free loopback port and stops it;
// the test database (a temporary SQLite file, or a fresh database in the
// temporary PostgreSQL cluster) is made per test.
#pragma once
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace servertest {

using json = nlohmann::json;

// The temporary cluster's URL for a new empty database, or nullopt (with
// the reason in `why`) when PostgreSQL is not available.
std::optional<std::string> freshPostgres(std::string* why);

// A temporary folder removed at the end.
struct TempDir {
    TempDir();
    ~TempDir();
    std::filesystem::path path;
};

class ServerProcess {
public:
    // Starts with `args` (plus --listen 127.0.0.1:0) and waits for the
    // listening line; throws when it does not come.
    explicit ServerProcess(std::vector<std::string> args, std::string logFile = "");
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    const std::string& url() const { return url_; }
    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    // SIGTERM and wait: the exit status.
    int stop();
    void kill9();
    std::string log() const;
    httplib::Client client() const;

private:
    pid_t pid_ = -1;
    std::string url_, log_;
    int port_ = 0;
    bool ownLog_ = false;
};

// A signed-in player: its account, secret and token.
struct Player {
    std::string account, secret, token;
};
Player newPlayer(httplib::Client& c);
httplib::Headers bearer(const std::string& token, std::optional<int64_t> ifMatch = std::nullopt);

}  // namespace servertest
