// A real chibicup-server for the game's tests: started on a free loopback
// port with a temporary SQLite database (or a given listen address and TLS
// files), stopped with the object; and a small HTTP client to look at what
// the server holds, as another device of the player would.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

#include "common/run_game.h"
#include "platform/events.h"

namespace remote_test {

// A fresh database of a backend for one test: "sqlite" (a file in
// `folder`) or "postgresql" (a new database in the temporary cluster that
// ctest starts with the server's tests). Empty, with `why`, when the
// backend is not available here.
std::string FreshDatabase(const std::string& backend, const std::string& folder, std::string& why);

class ServerProcess {
public:
    // `extra`: more arguments (--tls-cert ...); `listen`: empty for a free
    // port; `db`: empty for a SQLite file in `folder`.
    ServerProcess(const std::string& folder, std::vector<std::string> extra = {}, std::string listen = "",
                  std::string db = "");
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    const std::string& Url() const { return url_; }
    int Port() const { return port_; }
    void Stop();   // SIGTERM, and waits (bounded)
    void Pause();  // SIGSTOP: the server takes connections but never answers
    void Resume();
    std::string Log() const;

private:
    pid_t pid_ = -1;
    std::string url_, log_;
    int port_ = 0;
};

struct HttpResult {
    long status = 0;
    std::string body;
    platform::Json Json() const;
};
HttpResult Http(const std::string& method, const std::string& url, const std::string& body = "",
                const std::vector<std::string>& headers = {}, const std::string& caFile = "");

// A session token for the account in a data folder's Account.json.
std::string TokenFor(const std::string& serverUrl, const std::string& dataDir);

// A scripted session fed line by line through a pipe, its events read as
// they come: lets a test act between two steps of a running game.
class LiveSession {
public:
    LiveSession(const std::string& folder, const std::vector<std::string>& args);
    ~LiveSession();
    void Send(const std::string& lines);
    // Events until one of `kind` for which `match` holds (bounded in time).
    bool WaitFor(const std::string& kind, const std::function<bool(const platform::Json&)>& match,
                 double seconds = 30);
    int Finish();  // closes the script and waits for the exit code
    std::vector<platform::Json> events;

private:
    pid_t pid_ = -1;
    int script_ = -1, out_ = -1;
    std::string buffer_;
};

}  // namespace remote_test
