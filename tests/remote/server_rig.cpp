/*
 * Runs the server and the game as child processes and talks to them from the test. Spawn starts
 * each child and Reap collects it within a time limit. ServerProcess learns the server's address
 * from the log the child writes, and Http and TokenFor then send requests to such an address.
 * LiveSession writes script lines into a FIFO and reads JSON events back from a pipe, so its
 * constructor has to start the reader before it opens the writing end. The process ids double as
 * state: -1 means there is no child left to signal or wait for.
 */
#include "server_rig.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/files.h"

namespace remote_test {

namespace {

using Clock = std::chrono::steady_clock;

// The child swaps in the given descriptors and becomes argv[0], which has to be a path because
// execv does not search PATH. A negative descriptor leaves that stream inherited. The parent keeps
// its own copies of the descriptors, so the caller closes them.
pid_t Spawn(const std::vector<std::string>& argv, int stdoutFd, int stderrFd, int stdinFd = -1) {
    pid_t pid = fork();
    if (pid == 0) {
        if (stdinFd >= 0) dup2(stdinFd, 0);
        if (stdoutFd >= 0) dup2(stdoutFd, 1);
        if (stderrFd >= 0) dup2(stderrFd, 2);
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // Reached when execv failed. _exit skips the exit handlers and stdio buffers copied from
        // the test process, and Reap reports the 127.
        _exit(127);
    }
    return pid;
}

// Waits for a child at most `seconds`; kills it past that.
int Reap(pid_t pid, double seconds) {
    // Polls every 10 ms. The result is the exit code, or 128 plus the signal number (143 for
    // SIGTERM, which is 15), or -1 when the time ran out.
    auto until = Clock::now() + std::chrono::milliseconds(int(seconds * 1000));
    int status = 0;
    while (Clock::now() < until) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    // SIGKILL cannot be ignored, so this blocking wait ends and leaves no zombie.
    waitpid(pid, &status, 0);
    return -1;
}

// libcurl's write callback, called once per chunk of the body. Returning anything but the full
// byte count would make libcurl abort the transfer.
size_t Collect(char* data, size_t size, size_t n, void* user) {
    static_cast<std::string*>(user)->append(data, size * n);
    return size * n;
}

}  // namespace

std::string FreshDatabase(const std::string& backend, const std::string& folder, std::string& why) {
    if (backend == "sqlite") return "sqlite:" + folder + "/server.db";
    const std::string state = CHIBI_PG_STATE;
    std::string base = platform::files::ReadAllText(state + "/url").value_or("");
    while (!base.empty() && (base.back() == '\n' || base.back() == ' ')) base.pop_back();
    // A missing or blank url file means no cluster, and the reason then comes from the skipped
    // file if there is one.
    if (base.empty()) {
        why = platform::files::ReadAllText(state + "/skipped")
                  .value_or("no temporary PostgreSQL cluster (ctest starts one with server_pg_start)");
        return "";
    }
    // The process id keeps parallel test programs apart and the counter separates calls within
    // one: process 4321 creates game_4321_1, then game_4321_2.
    static int n = 0;
    const std::string name = "game_" + std::to_string(getpid()) + "_" + std::to_string(++n);
    auto r = testing_support::RunProgram({"/usr/bin/psql", base, "-q", "-c", "CREATE DATABASE " + name});
    if (r.exitCode != 0) {
        why = "psql: " + r.err;
        return "";
    }
    // postgresql://chibicup@/postgres?host=DIR -> .../NAME?host=DIR
    auto at = base.find("/postgres?");
    if (at == std::string::npos) {
        why = "unexpected cluster URL";
        return "";
    }
    return base.substr(0, at) + "/" + name + base.substr(at + 9);
}

ServerProcess::ServerProcess(const std::string& folder, std::vector<std::string> extra, std::string listen,
                             std::string db) {
    log_ = folder + "/server.log";
    int fd = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // Port 0 lets the system pick a free port; the real one is read from the log below.
    std::vector<std::string> argv = {CHIBI_SERVER_BINARY, "--listen", listen.empty() ? "127.0.0.1:0" : listen,
                                     "--db", db.empty() ? "sqlite:" + folder + "/server.db" : db,
                                     // Every test signs in anew from the same address.
                                     "--limit-address", "0"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    // The log is opened for appending, so a second server in the same folder finds the first one's
    // lines there. Measuring before Spawn keeps an old "listening on" line from being taken for
    // the new server's.
    size_t before = platform::files::ReadAllText(log_).value_or("").size();
    pid_ = Spawn(argv, fd, fd);
    ::close(fd);
    std::regex line(R"(listening on (https?://[^ /\n]+))");
    auto until = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < until) {
        std::string text = platform::files::ReadAllText(log_).value_or("").substr(before);
        std::smatch m;
        if (std::regex_search(text, m, line)) {
            url_ = m[1];
            port_ = std::stoi(url_.substr(url_.rfind(':') + 1));
            return;
        }
        int status;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // waitpid has already collected the child, so its id may be reused and must not be
            // signalled again.
            pid_ = -1;
            throw std::runtime_error("chibicup-server ended at start: " + text);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A constructor that throws gets no destructor call, so the child has to be ended here.
    Stop();
    throw std::runtime_error("chibicup-server did not start");
}

ServerProcess::~ServerProcess() { Stop(); }

void ServerProcess::Stop() {
    // Makes a second call harmless, such as the destructor's after an explicit Stop. It also keeps
    // -1 away from kill, which would signal every process the user may signal.
    if (pid_ <= 0) return;
    // A paused process does not act on SIGTERM until it is continued, so without this Reap would
    // wait its full 15 seconds and then kill it.
    kill(pid_, SIGCONT);
    kill(pid_, SIGTERM);
    Reap(pid_, 15);
    pid_ = -1;
}

void ServerProcess::Pause() {
    if (pid_ > 0) kill(pid_, SIGSTOP);
}
void ServerProcess::Resume() {
    if (pid_ > 0) kill(pid_, SIGCONT);
}

std::string ServerProcess::Log() const { return platform::files::ReadAllText(log_).value_or(""); }

// Parses without exceptions: an empty or malformed body gives a null value, which callers can test
// with is_object.
platform::Json HttpResult::Json() const {
    auto j = platform::Json::parse(body, nullptr, false);
    return j.is_discarded() ? platform::Json() : j;
}

// A transfer that fails, by timeout or refused connection for instance, leaves status at 0 unless
// a caller looks further; no exception is thrown.
HttpResult Http(const std::string& method, const std::string& url, const std::string& body,
                const std::vector<std::string>& headers, const std::string& caFile) {
    HttpResult r;
    CURL* c = curl_easy_init();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 20L);
    if (!caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, caFile.c_str());
    if (method != "GET") {
        // libcurl keeps this pointer without copying, so body has to outlive the perform call. The
        // explicit size lets the body contain zero bytes.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, long(body.size()));
    }
    curl_slist* h = nullptr;
    for (auto& x : headers) h = curl_slist_append(h, x.c_str());
    h = curl_slist_append(h, "Content-Type: application/json");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, h);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &r.body);
    if (curl_easy_perform(c) == CURLE_OK) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
    // The handle refers to the header list during the transfer, so the list is freed after it.
    curl_slist_free_all(h);
    curl_easy_cleanup(c);
    return r;
}

std::string TokenFor(const std::string& serverUrl, const std::string& dataDir) {
    auto j = platform::Json::parse(platform::files::ReadAllText(dataDir + "/Account.json").value_or("{}"), nullptr,
                                   false);
    // The lookup needs the same URL text the game stored, port included. A missing file reads as
    // {} and ends here with an empty token and no request.
    if (!j.is_object() || !j.contains("servers") || !j["servers"].contains(serverUrl)) return "";
    auto& k = j["servers"][serverUrl];
    auto r = Http("POST", serverUrl + "/v1/sessions",
                  platform::Json{{"account", k["account"]}, {"secret", k["secret"]}}.dump());
    auto t = r.Json();
    return t.is_object() && t.contains("token") ? t["token"].get<std::string>() : "";
}

LiveSession::LiveSession(const std::string& folder, const std::vector<std::string>& args) {
    std::string fifo = folder + "/live-script";
    ::unlink(fifo.c_str());
    if (mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
    int pipes[2];
    if (pipe(pipes) != 0) throw std::runtime_error("pipe");
    std::vector<std::string> argv = {CHIBI_BINARY, "--headless", "--script", fifo};
    argv.insert(argv.end(), args.begin(), args.end());
    int err = ::open((folder + "/live.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_ = Spawn(argv, pipes[1], err);
    ::close(pipes[1]);
    ::close(err);
    out_ = pipes[0];
    // Opening a FIFO for writing blocks until someone opens it for reading, which is why Spawn
    // comes first.
    script_ = ::open(fifo.c_str(), O_WRONLY);  // meets the game's open
}

LiveSession::~LiveSession() {
    // Closing the script gives the game its end of input, so it has to come before the wait. After
    // Finish, only out_ is left to close.
    if (script_ >= 0) ::close(script_);
    if (pid_ > 0) Reap(pid_, 30);
    if (out_ >= 0) ::close(out_);
}

// Loops because write may take just part of the text. Nothing is added to it, so callers supply
// the newlines.
void LiveSession::Send(const std::string& lines) {
    size_t done = 0;
    while (done < lines.size()) {
        ssize_t n = ::write(script_, lines.data() + done, lines.size() - done);
        if (n <= 0) return;
        done += size_t(n);
    }
}

// Consumes events in order and records each in events, matching or not. Lines after the match stay
// in buffer_ for the next call, which does not look back at events already passed.
bool LiveSession::WaitFor(const std::string& kind, const std::function<bool(const platform::Json&)>& match,
                          double seconds) {
    auto until = Clock::now() + std::chrono::milliseconds(int(seconds * 1000));
    for (;;) {
        size_t nl;
        // One read may end in the middle of a line, so only text up to a newline is parsed and the
        // rest waits for more.
        while ((nl = buffer_.find('\n')) != std::string::npos) {
            auto j = platform::Json::parse(buffer_.substr(0, nl), nullptr, false);
            buffer_.erase(0, nl + 1);
            if (j.is_discarded()) continue;
            events.push_back(j);
            if (j.value("event", "") == kind && match(j)) return true;
        }
        // Checked after the buffered lines, so even a zero time limit examines what has already
        // arrived.
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
        if (left <= 0) return false;
        pollfd p{out_, POLLIN, 0};
        if (poll(&p, 1, left) <= 0) return false;
        char buf[65536];
        ssize_t n = ::read(out_, buf, sizeof buf);
        if (n <= 0) return false;
        buffer_.append(buf, size_t(n));
    }
}

int LiveSession::Finish() {
    if (script_ >= 0) ::close(script_);
    script_ = -1;
    // The match never holds, so this reads until the game closes its output or 30 seconds pass.
    // Without draining, a game with much left to print could block on a full pipe and not exit.
    WaitFor("", [](const platform::Json&) { return false; }, 30);  // the rest of the events
    int rc = Reap(pid_, 30);
    pid_ = -1;
    return rc;
}

}  // namespace remote_test
