// One exchange with our game server, as the remote client sees it, and the
// rule for trying again. Transports carry exchanges; the client never sees a
// socket, a thread or a browser promise.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::remote {

using SteadyClock = std::chrono::steady_clock;

struct HttpRequest {
    std::string method = "GET";
    std::string path;  // "/v1/...", appended to the server's address
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Safe to send twice (GET, a PUT naming its version): tried again after
    // any failure. Otherwise only when it surely never left (no connection).
    bool idempotent = true;
    SteadyClock::time_point deadline;  // the whole exchange, retries included
};

struct HttpResponse {
    int status = 0;               // 0: no answer (no connection, cut off, time up)
    std::string body;
    bool timedOut = false;        // the deadline passed before an answer
    bool reachedServer = false;   // the request may have been acted on
    double retryAfter = -1;       // seconds the server asked us to wait, or -1
    bool final = false;           // no answer, and trying again would not change that
    std::string error;            // what went wrong, for the log; never holds secrets
    int attempts = 0;
};

// The pause before the next attempt after `r` (attempt number `attempt`,
// from 1), or nothing when `r` is the answer: a good answer, a refusal that
// another try would not change, or no time left before the deadline.
// Exponential from 0.25 s, at most 8 s, with `jitter` in 0..1 spreading the
// clients of a restarted server apart.
std::optional<double> RetryPause(const HttpRequest& q, const HttpResponse& r, int attempt, double secondsLeft,
                                 double jitter);

// Carries exchanges. Answers come on the main thread, from Pump (the frame
// loop), exactly one a request; a cancelled transport drops those pending.
class Transport {
public:
    virtual ~Transport() = default;
    virtual void Send(HttpRequest q, std::function<void(HttpResponse)> done) = 0;
    // Hands finished exchanges to their callbacks. With `wait`, first waits
    // (bounded by their deadlines) until none is in flight: headless runs
    // step game time far faster than the network answers, so they play the
    // network as if it answered within the frame.
    virtual void Pump(bool wait) = 0;
    // Drops every exchange, in flight or finished, without answering.
    virtual void CancelAll() = 0;
    virtual size_t InFlight() const = 0;
};

// The server's address checked: http or https, a host, an optional port and
// path, nothing a URL could hide. Plain http only to this machine (loopback):
// traffic that leaves it is encrypted. Empty error when good.
struct ServerAddress {
    std::string base;  // scheme://host[:port][/path], no trailing slash
    std::string host;
    bool https = false;
};
std::optional<ServerAddress> ParseServerAddress(const std::string& url, std::string& error);

// The transport of this build: libcurl on a worker thread on the desktop,
// the Fetch API in the browser. `caFile`: an authority to trust instead of
// the system's (a private one), empty for the system's.
std::unique_ptr<Transport> MakeTransport(const ServerAddress& server, const std::string& caFile);

}  // namespace platform::remote
