// chibicup-server-load: N simulated players, each signing up, signing in
// and committing its saved game K times (each commit naming the version it
// read), C at a time, spread over one or more servers as a load balancer
// would (a player's commits go to the servers in turn). Then every saved
// game is read back: the last commit of its own player, whole, or the run
// fails. Prints throughput and commit latency. Loopback only, bounded in
// count (players x commits) and time (--deadline).
//   chibicup-server-load --url http://127.0.0.1:PORT [--url ...] [--players 1000]
//       [--size BYTES] [--commits 2] [--concurrency 64] [--deadline 600]
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "crypto.h"

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// A save-like text (the game's record is compact JSON) of about `size`
// bytes, different for every player and commit so a crossed or stale
// write shows.
std::string saveFor(int player, int commit, size_t size) {
    // The player number comes first because the read-back tells a mixed-up save from a stale one
    // by this prefix.
    std::string s = "{\"player\":" + std::to_string(player) + ",\"commit\":" + std::to_string(commit) + ",\"units\":[";
    // Seeded from player and commit alone, so the read-back can rebuild the expected text instead
    // of keeping a copy of it.
    uint32_t x = static_cast<uint32_t>(player * 2654435761u + static_cast<uint32_t>(commit) * 40503u + 1);
    int id = 0;
    // A unit entry is shorter than 120 characters, so the loop stops before the text can pass
    // size. A small size gives no units at all.
    while (s.size() + 120 < size) {
        x ^= x << 13; x ^= x >> 17; x ^= x << 5;
        s += "{\"id\":" + std::to_string(id++) + ",\"kind\":" + std::to_string(x % 97) + ",\"stars\":" +
             std::to_string(1 + x % 5) + ",\"level\":" + std::to_string(x % 60) + ",\"hp\":" +
             std::to_string(x % 9000) + "},";
    }
    // The empty object follows the last unit's trailing comma, which keeps the array valid JSON.
    s += "{}]}";
    // Pads with spaces, which JSON allows after the value. The max stops resize from cutting the
    // text when size is smaller than the fixed parts.
    s.resize(std::max(s.size(), size), ' ');
    return s;
}

// Sign-in fills the token, and the commits move the version on. Within a pass one worker handles a
// given player, so these fields need no lock.
struct Player {
    std::string token;
    // 0 means nothing committed yet, and the commit then goes out without If-Match.
    int64_t version = 0;
};

// Sorts v in place and picks by rank: with 200 samples and p 0.99 the index is 198. The min keeps
// p = 1 inside the vector, and an empty vector gives 0.
double pct(std::vector<double>& v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> urls;
    int players = 1000, commits = 2, concurrency = 64, deadline = 600;
    size_t size = 4096;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the argument after the option and moves i past it, so the loop does not read the
        // value as another option.
        auto v = [&]() -> std::string {
            if (i + 1 >= argc) { std::cerr << a << " needs a value\n"; std::exit(2); }
            return argv[++i];
        };
        if (a == "--url") urls.push_back(v());
        else if (a == "--players") players = std::stoi(v());
        else if (a == "--size") size = std::stoul(v());
        else if (a == "--commits") commits = std::stoi(v());
        else if (a == "--concurrency") concurrency = std::stoi(v());
        else if (a == "--deadline") deadline = std::stoi(v());
        else { std::cerr << "chibicup-server-load: unknown option " << a << "\n"; return 2; }
    }
    if (urls.empty()) { std::cerr << "chibicup-server-load: --url needed\n"; return 2; }
    // The match starts at "://", so a URL without a scheme is refused too. This runs before any
    // thread or connection is started.
    for (const auto& u : urls)
        if (u.find("://127.") == std::string::npos && u.find("://localhost") == std::string::npos &&
            u.find("://[::1]") == std::string::npos) {
            std::cerr << "chibicup-server-load: loopback servers only\n";
            return 2;
        }
    // One deadline covers all three passes. It is checked before a player is taken, so a job
    // already begun runs to its end.
    const auto stopAt = Clock::now() + std::chrono::seconds(deadline);

    std::vector<Player> who(static_cast<size_t>(players));
    std::atomic<int> next{0}, failures{0};
    std::mutex mu;
    std::vector<double> latencies;
    std::atomic<long long> bytes{0};

    // Each worker keeps one keep-alive connection a server.
    auto work = [&](auto&& job) {
        // Runs job once per player index on a pool of threads and joins them before returning. The
        // join is what lets a later pass read tokens and versions written by the one before.
        std::vector<std::thread> pool;
        next = 0;
        for (int t = 0; t < concurrency; ++t)
            pool.emplace_back([&] {
                // The clients belong to one thread and are in the order of urls, so a job picks
                // its server by index.
                std::vector<std::unique_ptr<httplib::Client>> cs;
                for (const auto& u : urls) {
                    auto c = std::make_unique<httplib::Client>(u);
                    c->set_keep_alive(true);
                    c->set_tcp_nodelay(true);
                    c->set_read_timeout(120);
                    c->set_write_timeout(120);
                    cs.push_back(std::move(c));
                }
                // The atomic increment hands an index to one worker only. Workers push next past
                // players as they finish, which is why work sets it back to 0.
                for (int i; (i = next++) < players && Clock::now() < stopAt;) job(i, cs);
            });
        for (auto& t : pool) t.join();
    };
    // Counts all failures but prints the first ten, so a dead server does not flood the terminal.
    auto fail = [&](const std::string& what) {
        if (failures++ < 10) std::cerr << "chibicup-server-load: " << what << "\n";
    };

    // Sign-up and sign-in.
    auto t0 = Clock::now();
    work([&](int i, auto& cs) {
        auto& c = *cs[static_cast<size_t>(i) % cs.size()];
        auto a = c.Post("/v1/accounts", "", "application/json");
        if (!a || a->status != 201) return fail("sign-up refused");
        // The sign-up answer is sent back unchanged, as it already holds the account and secret
        // that sign-in reads.
        auto s = c.Post("/v1/sessions", a->body, "application/json");
        if (!s || s->status != 200) return fail("sign-in refused");
        // After a refusal the token stays empty, and the later passes skip that player.
        who[static_cast<size_t>(i)].token = json::parse(s->body)["token"];
    });
    const double signupSecs = std::chrono::duration<double>(Clock::now() - t0).count();

    // The commits.
    t0 = Clock::now();
    work([&](int i, auto& cs) {
        Player& p = who[static_cast<size_t>(i)];
        if (p.token.empty()) return;
        for (int k = 1; k <= commits; ++k) {
            // With two servers, player 3 sends commit 1 to server 0 (4 % 2) and commit 2 to server
            // 1 (5 % 2), so a version written through one must be seen by the other.
            auto& c = *cs[static_cast<size_t>(i + k) % cs.size()];
            const std::string body = json{{"data", chibiserver::base64Encode(saveFor(i, k, size))},
                                          {"description", "player " + std::to_string(i)},
                                          {"playedTimeMs", k * 60000}}.dump();
            httplib::Headers h{{"Authorization", "Bearer " + p.token}};
            if (p.version > 0) h.emplace("If-Match", "\"" + std::to_string(p.version) + "\"");
            // Started after the body is built, so encoding the save is not counted as latency.
            auto start = Clock::now();
            auto r = c.Put("/v1/savedgames/CLOUD_SAVE", h, body, "application/json");
            double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            if (!r || (r->status != 200 && r->status != 201)) {
                // Ends this player's commits, since the next one would rest on a version that was
                // never stored.
                return fail("commit refused: " + (r ? std::to_string(r->status) + " " + r->body.substr(0, 200)
                                                    : httplib::to_string(r.error())));
            }
            p.version = json::parse(r->body)["version"];
            bytes += static_cast<long long>(size);
            // Guards latencies, which all workers append to; bytes is atomic and needs no lock.
            std::lock_guard lock(mu);
            latencies.push_back(ms);
        }
    });
    const double commitSecs = std::chrono::duration<double>(Clock::now() - t0).count();

    // Every player's own last commit, whole, from the server it did not commit to last.
    std::atomic<int> checked{0}, lost{0}, crossed{0};
    work([&](int i, auto& cs) {
        Player& p = who[static_cast<size_t>(i)];
        if (p.token.empty()) return;
        // The next server in turn after the last commit: player 3 with 2 commits wrote to 5 % 2 =
        // 1 and reads from 6 % 2 = 0. With one URL it is the same server.
        auto& c = *cs[static_cast<size_t>(i + commits + 1) % cs.size()];
        auto r = c.Get("/v1/savedgames/CLOUD_SAVE", {{"Authorization", "Bearer " + p.token}});
        if (!r || r->status != 200) { ++lost; return fail("read-back failed"); }
        json j = json::parse(r->body);
        auto data = chibiserver::base64Decode(j["data"].get<std::string>());
        // Expects a new player's versions to count up by one per commit, so the last one equals
        // commits.
        if (j["version"] != commits || !data || *data != saveFor(i, commits, size)) {
            // The comma after the number keeps player 1 from matching player 12. Another player's
            // prefix counts as crossed, anything else wrong as lost.
            if (data && data->rfind("{\"player\":" + std::to_string(i) + ",", 0) != 0) ++crossed;
            else ++lost;
            return;
        }
        ++checked;
    });

    const double n = static_cast<double>(latencies.size());
    std::vector<double> l = latencies;
    json out{{"servers", urls.size()},
             {"players", players},
             {"saveBytes", size},
             {"commitsPerPlayer", commits},
             {"concurrency", concurrency},
             {"signupSeconds", signupSecs},
             {"commits", latencies.size()},
             {"commitSeconds", commitSecs},
             {"commitsPerSecond", n / commitSecs},
             {"megabytesPerSecond", static_cast<double>(bytes.load()) / 1e6 / commitSecs},
             {"p50Ms", pct(l, 0.50)},
             {"p99Ms", pct(l, 0.99)},
             {"verified", checked.load()},
             {"lost", lost.load()},
             {"crossed", crossed.load()},
             {"failures", failures.load()}};
    std::cout << out.dump() << std::endl;
    // Comparing checked with players also fails a run that the deadline cut short, where skipped
    // players raise no failure.
    return failures == 0 && lost == 0 && crossed == 0 && checked == players ? 0 : 1;
}
