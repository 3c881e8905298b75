// The desktop's transport: libcurl on one worker thread, exchanges one after
// another in the order they were sent (a commit never overtakes the open it
// follows), the connection kept between them. Finished exchanges wait in an
// inbox until the frame loop pumps them onto the main thread.
#ifndef __EMSCRIPTEN__
#include <curl/curl.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <cstdlib>
#include <random>
#include <set>
#include <thread>

#include "platform/remote/http.h"

namespace platform::remote {

namespace {

constexpr size_t kMaxAnswerBytes = 48u << 20;  // a 16 MiB saved game in base64, and room

// One exchange on its way through queue_, the worker and inbox_. It carries the generation current
// at Send; once that differs from generation_, the job is cancelled and `done` is not called.
struct Job {
    uint64_t generation;
    HttpRequest q;
    std::function<void(HttpResponse)> done;
    HttpResponse r;
};

// What the libcurl callbacks of one attempt share through their user pointer. `generation` points
// at the transport's live counter and `mine` is the job's stamp.
struct Transfer {
    std::string body;
    double retryAfter = -1;
    bool tooBig = false;
    const std::atomic<uint64_t>* generation;
    uint64_t mine;
};

// The limit is checked before appending, so the body never grows past it. libcurl takes a count
// other than the one it offered as a write error and ends the transfer.
size_t OnBody(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t bytes = size * n;
    if (t->body.size() + bytes > kMaxAnswerBytes) {
        t->tooBig = true;
        return 0;  // aborts the transfer
    }
    t->body.append(data, bytes);
    return bytes;
}

// Receives one header line per call. A Retry-After given as a date does not parse as a number, so
// retryAfter stays -1, as it does for a day or more. The full count is returned whatever the line
// holds, because a short one would abort the transfer.
size_t OnHeader(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string line(data, size * n);
    if (line.size() > 12 && (line.compare(0, 12, "Retry-After:") == 0 || line.compare(0, 12, "retry-after:") == 0)) {
        char* end = nullptr;
        double v = std::strtod(line.c_str() + 12, &end);
        if (end != line.c_str() + 12 && v >= 0 && v < 86400) t->retryAfter = v;
    }
    return size * n;
}

// Runs on the worker thread without m_, which is why the generation is atomic. A nonzero result
// makes libcurl abort.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    return t->generation->load() != t->mine ? 1 : 0;  // cancelled: stop now
}

class CurlTransport;
// Guards g_live. StopAllAtExit holds it while Stop takes m_, so the order is this mutex first,
// then m_; taking them the other way round could deadlock.
std::mutex g_liveMutex;
std::set<CurlTransport*> g_live;
void StopAllAtExit();

class CurlTransport : public Transport {
public:
    CurlTransport(ServerAddress server, std::string caFile)
        : server_(std::move(server)), caFile_(std::move(caFile)) {
        static std::once_flag global;
        std::call_once(global, [] {
            curl_global_init(CURL_GLOBAL_DEFAULT);
            // Registered after the TLS library's own clean-up, so it runs
            // before it: the workers end while their TLS state can still be
            // freed (a static client outlives main).
            std::atexit(StopAllAtExit);
        });
        // Started in the body, when the members that Run uses are constructed.
        worker_ = std::thread([this] { Run(); });
        std::lock_guard<std::mutex> lock(g_liveMutex);
        g_live.insert(this);
    }
    ~CurlTransport() override {
        {
            std::lock_guard<std::mutex> lock(g_liveMutex);
            g_live.erase(this);
        }
        // Called after g_liveMutex is released, so other transports are not held up while this
        // one's worker ends.
        Stop();
    }

    // Ends the worker for good: the new generation aborts a running transfer through OnProgress,
    // and stop_ ends the loop. The join comes after m_ is released, since the worker needs that
    // lock to finish. A second call, as when the destructor follows StopAllAtExit, finds nothing
    // to join.
    void Stop() {
        {
            std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
            ++generation_;
        }
        wake_.notify_all();
        if (worker_.joinable()) worker_.join();
    }

    // Only queues the job and returns. inFlight_ counts it until Pump delivers it or a cancel
    // drops it. The wake-up does not shorten a retry pause, whose condition ignores new jobs.
    void Send(HttpRequest q, std::function<void(HttpResponse)> done) override {
        {
            std::lock_guard<std::mutex> lock(m_);
            queue_.push_back(Job{generation_.load(), std::move(q), std::move(done), {}});
            ++inFlight_;
        }
        wake_.notify_all();
    }

    // Delivers finished exchanges on the calling thread. Without `wait` it makes one pass over
    // what is in the inbox; with it, it repeats until nothing is in flight, including requests
    // sent by the callbacks themselves.
    void Pump(bool wait) override {
        for (;;) {
            std::deque<Job> ready;
            {
                std::unique_lock<std::mutex> lock(m_);
                if (wait && inFlight_ > 0 && inbox_.empty()) {
                    // Bounded: every exchange ends by its deadline, and the
                    // worker marks it done then.
                    finished_.wait(lock, [this] { return !inbox_.empty() || inFlight_ == 0; });
                }
                // Emptied in one step so that the callbacks run without m_; the mutex is not
                // recursive, and a callback may call Send or CancelAll.
                ready.swap(inbox_);
            }
            for (Job& j : ready) {
                {
                    std::lock_guard<std::mutex> lock(m_);
                    // Checked per job, as a callback in this very batch may have cancelled the
                    // rest. CancelAll has already zeroed inFlight_, so counting such a job down
                    // would wrap the unsigned counter.
                    if (j.generation != generation_.load()) continue;  // cancelled by an earlier answer
                    --inFlight_;
                }
                j.done(std::move(j.r));  // may send more: a wait then covers them too
            }
            if (!wait) return;
            std::lock_guard<std::mutex> lock(m_);
            if (inFlight_ == 0 && inbox_.empty()) return;
        }
    }

    // Drops everything without calling a single `done`. The new generation also marks the job the
    // worker holds, which no longer stands in queue_.
    void CancelAll() override {
        std::lock_guard<std::mutex> lock(m_);
        ++generation_;
        inFlight_ = 0;  // the one running, if any, is dropped when it ends
        queue_.clear();
        inbox_.clear();
    }

    size_t InFlight() const override {
        std::lock_guard<std::mutex> lock(m_);
        return inFlight_;
    }

private:
    // The worker's loop. The curl handle is created, used and freed on this thread and serves one
    // job after another, which keeps both the order and the connection. On a stop, jobs still
    // queued are abandoned.
    void Run() {
        CURL* curl = curl_easy_init();
        std::mt19937 jitter{std::random_device{}()};
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> lock(m_);
                wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
                if (stop_) break;
                job = std::move(queue_.front());
                queue_.pop_front();
            }
            // Runs without m_, so Send, Pump and CancelAll are not blocked for the length of an
            // exchange.
            job.r = Exchange(curl, job, jitter);
            {
                // A cancelled job was already taken off the count.
                std::lock_guard<std::mutex> lock(m_);
                if (job.generation == generation_.load()) inbox_.push_back(std::move(job));
            }
            finished_.notify_all();
        }
        if (curl) curl_easy_cleanup(curl);
    }

    // Repeats Attempt until RetryPause declines, the deadline passes or the job is cancelled, and
    // returns the last answer. The deadline covers the whole exchange: a second attempt gets only
    // what the first attempt and the pause left over.
    HttpResponse Exchange(CURL* curl, const Job& job, std::mt19937& rng) {
        HttpResponse r;
        for (int attempt = 1;; ++attempt) {
            double left = std::chrono::duration<double>(job.q.deadline - SteadyClock::now()).count();
            // Reached on a later round too, when the pause overran the deadline; `r` then keeps
            // the earlier attempt's count. A handle that could not be created ends here as an
            // error response.
            if (left <= 0 || !curl) {
                r.status = 0;
                r.timedOut = left <= 0;
                if (!curl) r.error = "no HTTP client";
                break;
            }
            HttpResponse a = Attempt(curl, job, left);
            a.attempts = attempt;
            r = std::move(a);
            if (job.generation != generation_.load()) break;
            double now_left = std::chrono::duration<double>(job.q.deadline - SteadyClock::now()).count();
            auto pause = RetryPause(job.q, r, attempt, now_left, std::uniform_real_distribution<double>(0, 1)(rng));
            if (!pause) {
                // A failure with 50 ms or less to go counts as a timeout, whatever error libcurl
                // gave.
                if (r.status == 0 && now_left <= 0.05) r.timedOut = true;
                break;
            }
            // Sleeps, but wakes for a cancel or a stop.
            std::unique_lock<std::mutex> lock(m_);
            uint64_t gen = job.generation;
            wake_.wait_for(lock, std::chrono::duration<double>(*pause),
                           [this, gen] { return stop_ || generation_.load() != gen; });
            // The unfinished answer goes back to Run, which discards it: a stop raises the
            // generation as well.
            if (stop_ || generation_.load() != gen) break;
        }
        return r;
    }

    // Sets up the handle, performs one request and translates the result. Options are set anew
    // each time because the reset clears them. `t` lives on this stack frame, and the callbacks
    // use it while curl_easy_perform runs.
    HttpResponse Attempt(CURL* curl, const Job& job, double secondsLeft) {
        HttpResponse r;
        Transfer t;
        t.generation = &generation_;
        t.mine = job.generation;
        curl_easy_reset(curl);  // keeps the connection cache
        std::string url = server_.base + job.q.path;
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, server_.https ? "https" : "http");
        // A redirect comes back as its own 3xx status; the request and its headers are not sent on
        // to another address.
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        // Keeps libcurl from using signals for timeouts, which does not work with several threads.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        // 2 demands that the certificate names the host being connected to.
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!caFile_.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile_.c_str());
        // At least 1, because libcurl reads 0 as no time limit: 0.0004 s left would otherwise
        // truncate to that.
        long ms = std::max(1L, long(secondsLeft * 1000));
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, ms);
        // Connecting gets 10 s at most: with 30 s left the limit is 10000, with 4 s left it is
        // 4000.
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, std::min(ms, 10000L));
        curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");  // whatever this libcurl decodes
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
        curl_easy_setopt(curl, CURLOPT_USERAGENT, "chibicup");
        curl_slist* headers = nullptr;
        // curl_slist_append copies the text, so the temporary string may go. The list itself must
        // last until the transfer is over.
        for (auto& [k, v] : job.q.headers) headers = curl_slist_append(headers, (k + ": " + v).c_str());
        if (!job.q.body.empty() || job.q.method == "POST" || job.q.method == "PUT")
            headers = curl_slist_append(headers, "Content-Type: application/json");
        headers = curl_slist_append(headers, "Expect:");  // no 100-continue round trip
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        if (job.q.method == "GET") {
            curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        } else {
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, job.q.method.c_str());
            // libcurl keeps this pointer without copying; the job outlives the call. The explicit
            // size below lets a body hold zero bytes.
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, job.q.body.data());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(job.q.body.size()));
        }
        CURLcode rc = curl_easy_perform(curl);
        curl_slist_free_all(headers);
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        // Means that an HTTP answer came in, not that it was a good one: a 503 lands here too,
        // with its status left for RetryPause to judge.
        if (rc == CURLE_OK) {
            r.status = int(status);
            r.body = std::move(t.body);
            r.retryAfter = t.retryAfter;
            r.reachedServer = true;
            return r;
        }
        r.status = 0;
        // Nothing reached the server when it could not even be connected to
        // (or its certificate was refused before a byte was sent).
        r.reachedServer = !(rc == CURLE_COULDNT_CONNECT || rc == CURLE_COULDNT_RESOLVE_HOST ||
                            rc == CURLE_PEER_FAILED_VERIFICATION || rc == CURLE_SSL_CONNECT_ERROR ||
                            rc == CURLE_SSL_CACERT_BADFILE);
        r.timedOut = rc == CURLE_OPERATION_TIMEDOUT;
        // The callback's abort would otherwise show up as a mere write error.
        r.error = t.tooBig ? "the answer is too large" : curl_easy_strerror(rc);
        if (rc == CURLE_PEER_FAILED_VERIFICATION || rc == CURLE_SSL_CACERT_BADFILE) {
            r.error = std::string("the server's certificate cannot be verified (") + curl_easy_strerror(rc) + ")";
            r.final = true;  // no retry changes a refused certificate
        }
        return r;
    }

    ServerAddress server_;
    std::string caFile_;
    mutable std::mutex m_;
    // wake_ rouses the worker for a job or a stop; finished_ rouses a waiting Pump.
    std::condition_variable wake_, finished_;
    // m_ guards both queues, inFlight_ and stop_. generation_ is raised under it as well, but is
    // read without it during a transfer.
    std::deque<Job> queue_, inbox_;
    size_t inFlight_ = 0;
    std::atomic<uint64_t> generation_{0};
    bool stop_ = false;
    std::thread worker_;
};

// Holding g_liveMutex through the joins is possible because the workers never take it.
void StopAllAtExit() {
    std::lock_guard<std::mutex> lock(g_liveMutex);
    for (CurlTransport* t : g_live) t->Stop();
}

}  // namespace

std::unique_ptr<Transport> MakeTransport(const ServerAddress& server, const std::string& caFile) {
    return std::make_unique<CurlTransport>(server, caFile);
}

}  // namespace platform::remote
#endif
