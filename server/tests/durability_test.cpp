// The server SIGKILLed in the middle of a stream of commits, 50 times on
// each backend: after each restart every acknowledged commit is there, and
// the saved game and its kept versions are each exactly one whole commit.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <random>
#include <thread>

#include "crypto.h"
#include "harness.h"

using namespace servertest;

namespace {

// The bytes commit number `v` carries: its size and content follow from v,
// so a torn or mixed-up copy shows.
std::string payload(int64_t v) {
    size_t size = v % 10 == 0 ? 1024 * 1024 : 512 + static_cast<size_t>(v * 7919 % 30000);
    std::string s(size, '\0');
    uint64_t x = static_cast<uint64_t>(v) * 0x9E3779B97F4A7C15ull + 1;
    for (auto& c : s) {
        x ^= x << 13; x ^= x >> 7; x ^= x << 17;
        c = static_cast<char>(x);
    }
    return s;
}

class Durability : public ::testing::TestWithParam<std::string> {};

TEST_P(Durability, AcknowledgedCommitsSurviveSigkill) {
    TempDir dir;
    std::string db;
    if (GetParam() == "sqlite") {
        db = "sqlite:" + (dir.path / "server.db").string();
    } else {
        std::string why;
        auto u = freshPostgres(&why);
        if (!u) GTEST_SKIP() << why;
        db = *u;
    }
    const std::vector<std::string> args{"--db", db, "--limit-address", "0", "--limit-requests", "0",
                                        "--token-ttl", "86400"};
    Player p;
    {
        ServerProcess s(args);
        auto c = s.client();
        p = newPlayer(c);
    }
    std::mt19937 rng(12345);
    int64_t acked = 0;
    int64_t commits = 0, maybeLanded = 0;
    std::atomic<int> lateLanded{0};
    for (int round = 0; round < 50; ++round) {
        auto server = std::make_unique<ServerProcess>(args);
        // What stands after the last kill: the last acknowledged commit, or
        // the one that was in flight, and whole.
        {
            auto c = server->client();
            auto g = c.Get("/v1/savedgames/CLOUD_SAVE", bearer(p.token));
            ASSERT_TRUE(g);
            if (acked == 0 && g->status == 404) {
                // nothing yet
            } else {
                ASSERT_EQ(g->status, 200) << g->body;
                json j = json::parse(g->body);
                const int64_t v = j["version"];
                ASSERT_TRUE(v == acked || v == acked + 1) << "round " << round << ": version " << v << ", acknowledged " << acked;
                if (v == acked + 1) ++maybeLanded;
                ASSERT_EQ(chibiserver::base64Decode(j["data"].get<std::string>()), payload(v)) << "version " << v;
                ASSERT_EQ(j["playedTimeMs"], v * 1000);
                ASSERT_EQ(j["description"], "commit " + std::to_string(v));
                acked = v;
                auto l = json::parse(c.Get("/v1/savedgames/CLOUD_SAVE/versions", bearer(p.token))->body)["versions"];
                // (The late commit described below may land between the two reads.)
                const int64_t top = l.at(0)["version"];
                ASSERT_TRUE(top == v || top == v + 1) << "listed " << top << ", read " << v;
                ASSERT_EQ(l.size(), static_cast<size_t>(std::min<int64_t>(top, 20)));
                for (size_t i = 0; i < l.size(); ++i) {
                    ASSERT_EQ(l[i]["version"], top - static_cast<int64_t>(i));
                    ASSERT_EQ(l[i]["size"], payload(top - static_cast<int64_t>(i)).size());
                }
                // The oldest kept one, whole too.
                const int64_t oldest = l.back()["version"];
                auto o = c.Get(("/v1/savedgames/CLOUD_SAVE/versions/" + std::to_string(oldest)).c_str(),
                               bearer(p.token));
                ASSERT_TRUE(o);
                if (o->status == 404 && top == 20 + oldest - 1) {
                    // The late commit landed after the list was read and
                    // pushed the oldest kept version out: it must show now.
                    auto again = json::parse(c.Get("/v1/savedgames/CLOUD_SAVE/versions", bearer(p.token))->body);
                    ASSERT_EQ(again["versions"].at(0)["version"], top + 1) << "version " << oldest << " went missing";
                } else {
                    ASSERT_EQ(o->status, 200) << "version " << oldest << ": " << o->body;
                    ASSERT_EQ(chibiserver::base64Decode(json::parse(o->body)["data"].get<std::string>()),
                              payload(oldest));
                }
            }
        }
        // Commit until killed.
        std::atomic<int64_t> lastAck{acked};
        std::atomic<bool> stop{false};
        std::thread writer([&, url = server->url()] {
            httplib::Client c(url);
            c.set_keep_alive(true);
            c.set_tcp_nodelay(true);
            c.set_read_timeout(10);
            int64_t have = lastAck.load();
            while (!stop) {
                const int64_t next = have + 1;
                json body{{"data", chibiserver::base64Encode(payload(next))},
                          {"description", "commit " + std::to_string(next)},
                          {"playedTimeMs", next * 1000}};
                auto r = c.Put("/v1/savedgames/CLOUD_SAVE", bearer(p.token, have), body.dump(), "application/json");
                if (!r) return;  // killed
                // PostgreSQL finishes a COMMIT the killed server had sent
                // even after the restart: the commit in flight then lands
                // late, and this one meets it. Its own copy, whole, is fine.
                if (r->status == 409) {
                    json j = json::parse(r->body);
                    if (j["version"] == next && j["data"].is_string() &&
                        chibiserver::base64Decode(j["data"].get<std::string>()) == payload(next)) {
                        ++lateLanded;
                        have = next;
                        lastAck = have;
                        continue;
                    }
                }
                if (r->status != 200 && r->status != 201) {
                    ADD_FAILURE() << "commit " << next << ": " << r->status << " " << r->body;
                    stop = true;
                    return;
                }
                have = next;
                lastAck = have;
            }
        });
        // Killed after a few acknowledged commits (so every round commits,
        // however slow the machine), at a random moment of the next ones.
        const int64_t target = acked + std::uniform_int_distribution<int>(1, 12)(rng);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (lastAck < target && !stop && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 8000)(rng)));
        server->kill9();
        stop = true;
        writer.join();
        if (HasFailure()) return;
        commits += lastAck - acked;
        acked = lastAck;
    }
    EXPECT_GE(commits, 50);
    std::cout << "durability (" << GetParam() << "): 50 kills, " << commits << " acknowledged commits, "
              << maybeLanded << " unacknowledged commits found landed, " << lateLanded
              << " landed after the restart\n";
}

INSTANTIATE_TEST_SUITE_P(Backends, Durability, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
