// The browser's transport: the page's Fetch API (web/server.js), one
// exchange at a time in the order sent, like the desktop's, and tried again
// with the same rule. Answers wait in an inbox for the frame loop.
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#include <emscripten/eventloop.h>

#include <cstdlib>
#include <deque>
#include <map>
#include <nlohmann/json.hpp>
#include <random>

#include "platform/remote/http.h"

namespace platform::remote {

namespace {

// Hands one attempt to the page. UTF8ToString copies the text into JavaScript strings, so the C
// pointers need to last only for this call; the result comes back through chibi_fetch_done under
// the same id.
EM_JS(void, chibi_fetch_send, (int id, const char* method, const char* url, const char* headers, const char* body,
                               int timeoutMs), {
    Module['chibiServer'].send(id, UTF8ToString(method), UTF8ToString(url), UTF8ToString(headers),
                               UTF8ToString(body), timeoutMs);
});

class FetchTransport;
// The timer callback and the exported functions have no object of their own and find the transport
// here. The latest one constructed holds the place, and a destructor clears it only if it is still
// its own.
FetchTransport* g_transport = nullptr;

class FetchTransport : public Transport {
public:
    explicit FetchTransport(ServerAddress server) : server_(std::move(server)) { g_transport = this; }
    ~FetchTransport() override {
        if (g_transport == this) g_transport = nullptr;
    }

    void Send(HttpRequest q, std::function<void(HttpResponse)> done) override {
        // Ids start at 1, which leaves 0 in running_ to mean idle.
        int id = nextId_++;
        // jobs_ holds the request whether it waits or runs; queue_ holds just the ids still to be
        // started.
        jobs_[id] = Job{std::move(q), std::move(done), 0, generation_};
        if (queue_.empty() && !running_) Start(id);
        else queue_.push_back(id);
    }
    // Ignores the wait flag: blocking here would also stop the browser's event loop, which brings
    // the answers. The inbox is moved out first, so a callback may send again without disturbing
    // the loop.
    void Pump(bool) override {
        auto ready = std::move(inbox_);
        inbox_.clear();
        for (auto& [done, r] : ready) done(std::move(r));
    }
    // Clearing jobs_ is what silences late answers: ids are not handed out again, so Finished and
    // Again find no entry and return.
    void CancelAll() override {
        ++generation_;
        jobs_.clear();
        queue_.clear();
        inbox_.clear();
        running_ = 0;
    }
    // An exchange moves from jobs_ to inbox_ in Finished, so it is counted once until Pump takes
    // it.
    size_t InFlight() const override { return jobs_.size() + inbox_.size(); }

    // The page's answer to attempt `id`.
    void Finished(int id, HttpResponse r) {
        // Either arranges another attempt or moves the exchange to the inbox and starts the next
        // one. `done` is left to Pump, so callbacks run from the frame loop.
        auto it = jobs_.find(id);
        if (it == jobs_.end()) return;  // cancelled
        Job& j = it->second;
        r.attempts = ++j.attempts;
        double left = std::chrono::duration<double>(j.q.deadline - SteadyClock::now()).count();
        auto pause = RetryPause(j.q, r, j.attempts, left, std::uniform_real_distribution<double>(0, 1)(rng_));
        if (pause) {
            // The id travels and not a pointer to the job, which a cancel may destroy before the
            // timer fires. running_ stays set through the pause, so later requests do not
            // overtake. The pause is in seconds, the timer in milliseconds.
            emscripten_set_timeout(&FetchTransport::Again, *pause * 1000, reinterpret_cast<void*>(intptr_t(id)));
            return;
        }
        if (r.status == 0 && left <= 0.05) r.timedOut = true;
        // `done` is moved out before the erase, after which `j` no longer refers to anything.
        inbox_.emplace_back(std::move(j.done), std::move(r));
        jobs_.erase(it);
        running_ = 0;
        if (!queue_.empty()) {
            int next = queue_.front();
            queue_.pop_front();
            Start(next);
        }
    }

private:
    struct Job {
        HttpRequest q;
        std::function<void(HttpResponse)> done;
        int attempts = 0;
        uint64_t generation = 0;
    };

    static void Again(void* arg) {
        int id = int(intptr_t(arg));
        // The transport or the job may have gone while the timer ran.
        if (g_transport && g_transport->jobs_.count(id)) g_transport->Attempt(id);
    }

    void Start(int id) {
        running_ = id;
        Attempt(id);
    }

    void Attempt(int id) {
        Job& j = jobs_[id];
        double left = std::chrono::duration<double>(j.q.deadline - SteadyClock::now()).count();
        if (left <= 0) {
            HttpResponse r;
            r.timedOut = true;
            r.error = "time up";
            // This cannot loop: with no time left, RetryPause finds no pause short enough.
            // Finished also erases the job, so `j` must not be used after it.
            Finished(id, r);
            return;
        }
        // Headers cross to the page as one JSON object in a string.
        nlohmann::ordered_json h = nlohmann::ordered_json::object();
        for (auto& [k, v] : j.q.headers) h[k] = v;
        if (j.q.method != "GET") h["Content-Type"] = "application/json";
        std::string url = server_.base + j.q.path;
        // The temporary JSON text lives until the call returns. At least 1 ms is passed, even when
        // less remains.
        chibi_fetch_send(id, j.q.method.c_str(), url.c_str(), h.dump().c_str(), j.q.body.c_str(),
                         int(std::max(1.0, left * 1000)));
    }

    ServerAddress server_;
    int nextId_ = 1;
    int running_ = 0;
    uint64_t generation_ = 0;
    std::map<int, Job> jobs_;
    std::deque<int> queue_;
    std::deque<std::pair<std::function<void(HttpResponse)>, HttpResponse>> inbox_;
    std::mt19937 rng_{std::random_device{}()};
};

}  // namespace

std::unique_ptr<Transport> MakeTransport(const ServerAddress& server, const std::string&) {
    // The browser checks certificates itself, against its own authorities.
    return std::make_unique<FetchTransport>(server);
}

}  // namespace platform::remote

// Called by web/server.js when an attempt ends: the status (0: no answer),
// the body, a Retry-After in seconds (-1: none), whether the request was
// sent at all, and whether trying again is pointless.
extern "C" EMSCRIPTEN_KEEPALIVE void chibi_fetch_done(int id, int status, const char* body, int bodyLen,
                                                      double retryAfter, int reached, int timedOut) {
    using namespace platform::remote;
    // An answer may arrive after the transport is destroyed.
    if (!g_transport) return;
    HttpResponse r;
    r.status = status;
    // Copied by length, so zero bytes in the body survive; the buffer stays the caller's to free.
    if (body && bodyLen > 0) r.body.assign(body, size_t(bodyLen));
    r.retryAfter = retryAfter;
    r.reachedServer = reached != 0;
    r.timedOut = timedOut != 0;
    if (status == 0) r.error = timedOut ? "time up" : "no answer";
    g_transport->Finished(id, std::move(r));
}

// Asks for at least one byte, since malloc(0) may return null, which would look like a failure.
extern "C" EMSCRIPTEN_KEEPALIVE void* chibi_fetch_alloc(int n) { return std::malloc(size_t(n > 0 ? n : 1)); }
extern "C" EMSCRIPTEN_KEEPALIVE void chibi_fetch_free(void* p) { std::free(p); }
#endif
