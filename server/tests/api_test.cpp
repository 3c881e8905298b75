// The API end to end: a real chibicup-server on loopback, over HTTP, on
// each backend.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "crypto.h"
#include "harness.h"

using namespace servertest;

namespace {

// Runs each test against a real server process, with the backend's name as the parameter. A test
// calls start() first and returns when `server` is still null. Requests build on each other: the
// versions and counts expected later follow from those before.
class Api : public ::testing::TestWithParam<std::string> {
protected:
    // Returns the --db option pair, or an empty vector when no PostgreSQL database can be had.
    // SQLite gets a file in this test's own folder.
    std::vector<std::string> dbArgs() {
        if (GetParam() == "sqlite") return {"--db", "sqlite:" + (dir.path / "server.db").string()};
        std::string why;
        auto url = freshPostgres(&why);
        if (!url) return {};
        return {"--db", *url};
    }
    // Starts the server with the test's database and `extra` options.
    void start(std::vector<std::string> extra = {}) {
        auto args = dbArgs();
        // The second freshPostgres() call fetches the reason, since dbArgs() has no way to hand it
        // back. GTEST_SKIP returns from start() alone, not from the test calling it, so tests must
        // check `server` before they use it.
        if (args.empty()) {
            std::string why;
            freshPostgres(&why);
            GTEST_SKIP() << why;
        }
        args.insert(args.end(), extra.begin(), extra.end());
        server = std::make_unique<ServerProcess>(args);
    }
    // Sends one commit. `ifMatch` is the version the sender believes is current, and nullopt says
    // it knows of none. The data travels as base64 because a JSON string cannot carry arbitrary
    // bytes.
    httplib::Result put(httplib::Client& c, const Player& p, const std::string& name, const std::string& data,
                        int64_t played, std::optional<int64_t> ifMatch, const std::string& description = "") {
        json body{{"data", chibiserver::base64Encode(data)}, {"description", description}, {"playedTimeMs", played}};
        return c.Put(("/v1/savedgames/" + name).c_str(), bearer(p.token, ifMatch), body.dump(), "application/json");
    }
    // Declared before `server` because members are destroyed in reverse: the ServerProcess goes
    // first, while the folder with its database still exists.
    TempDir dir;
    std::unique_ptr<ServerProcess> server;
};

json body(const httplib::Result& r) { return json::parse(r->body); }

// Walks one saved game from version 1 to 26, with refused commits in between that must not use up
// a number.
TEST_P(Api, SavedGameCommitsConflictsVersionsAndRestores) {
    start();
    if (!server) return;
    auto c = server->client();
    auto h = c.Get("/v1/health");
    ASSERT_TRUE(h);
    EXPECT_EQ(h->status, 200);
    EXPECT_EQ(body(h)["status"], "ok");

    Player p = newPlayer(c);
    EXPECT_EQ(c.Get("/v1/savedgames/CLOUD_SAVE", bearer(p.token))->status, 404);

    auto r = put(c, p, "CLOUD_SAVE", "first", 1000, std::nullopt, "Cup 1");
    ASSERT_EQ(r->status, 201) << r->body;
    EXPECT_EQ(body(r)["version"], 1);
    EXPECT_FALSE(body(r).contains("data"));

    // A second device that read nothing is told what stands.
    r = put(c, p, "CLOUD_SAVE", "other", 50, std::nullopt);
    ASSERT_EQ(r->status, 409);
    EXPECT_EQ(body(r)["version"], 1);
    EXPECT_EQ(body(r)["data"], chibiserver::base64Encode("first"));
    EXPECT_EQ(body(r)["playedTimeMs"], 1000);
    EXPECT_TRUE(body(r).contains("error"));

    // The length 7 is needed: built from the literal alone, the string would end at the NUL with
    // three bytes. The commit names version 1, so it becomes 2, and the NUL has to come back
    // unchanged in the read below.
    r = put(c, p, "CLOUD_SAVE", std::string("sec\0ond", 7), 2000, 1, "Cup 2");
    ASSERT_EQ(r->status, 200) << r->body;
    EXPECT_EQ(body(r)["version"], 2);
    // Stale: names version 1 again.
    r = put(c, p, "CLOUD_SAVE", "stale", 1500, 1);
    ASSERT_EQ(r->status, 409);
    EXPECT_EQ(body(r)["version"], 2);
    EXPECT_EQ(r->get_header_value("ETag"), "\"2\"");

    auto g = c.Get("/v1/savedgames/CLOUD_SAVE", bearer(p.token));
    ASSERT_EQ(g->status, 200);
    EXPECT_EQ(chibiserver::base64Decode(body(g)["data"].get<std::string>()).value(), std::string("sec\0ond", 7));
    EXPECT_EQ(body(g)["description"], "Cup 2");
    EXPECT_EQ(body(g)["playedTimeMs"], 2000);
    EXPECT_EQ(body(g)["version"], 2);
    EXPECT_GT(body(g)["modified"].get<int64_t>(), 1700000000000);

    // Only the last 20 versions are kept, newest first.
    for (int v = 2; v < 25; ++v) ASSERT_EQ(put(c, p, "CLOUD_SAVE", "v" + std::to_string(v + 1), v, v)->status, 200);
    auto l = c.Get("/v1/savedgames/CLOUD_SAVE/versions", bearer(p.token));
    ASSERT_EQ(l->status, 200);
    auto list = body(l)["versions"];
    // Each pass names version v and writes v + 1, so v = 2 to 24 are 23 commits ending at 25.
    // Keeping 20 leaves 25 down to 6, and version 5 must be gone.
    ASSERT_EQ(list.size(), 20u);
    EXPECT_EQ(list[0]["version"], 25);
    EXPECT_EQ(list[19]["version"], 6);
    // The size counts decoded bytes: "v25" is 3, while its base64 form is 4 characters.
    EXPECT_EQ(list[0]["size"], 3);
    EXPECT_EQ(c.Get("/v1/savedgames/CLOUD_SAVE/versions/5", bearer(p.token))->status, 404);
    auto old = c.Get("/v1/savedgames/CLOUD_SAVE/versions/6", bearer(p.token));
    ASSERT_EQ(old->status, 200);
    EXPECT_EQ(body(old)["data"], chibiserver::base64Encode("v6"));

    // Restoring commits the old copy as a new version; the one it replaces stays listed.
    auto rs = c.Post("/v1/savedgames/CLOUD_SAVE/versions/6/restore", bearer(p.token, 25), "", "application/json");
    ASSERT_EQ(rs->status, 200) << rs->body;
    EXPECT_EQ(body(rs)["version"], 26);
    EXPECT_EQ(body(c.Get("/v1/savedgames/CLOUD_SAVE", bearer(p.token)))["data"], chibiserver::base64Encode("v6"));
    EXPECT_EQ(body(c.Get("/v1/savedgames/CLOUD_SAVE/versions", bearer(p.token)))["versions"][1]["version"], 25);
    // Version 7 is still among the newest 20 (26 down to 7), so this refusal is about the named
    // version 25, which the restore above made stale.
    EXPECT_EQ(c.Post("/v1/savedgames/CLOUD_SAVE/versions/7/restore", bearer(p.token, 25), "", "application/json")
                  ->status,
              409);

    // Names outside the strict set never reach the database.
    for (const std::string& bad : std::vector<std::string>{"a%20b", "..", "a.b", "%2e%2e", std::string(65, 'a'), "x%00"})
        EXPECT_EQ(c.Get(("/v1/savedgames/" + bad).c_str(), bearer(p.token))->status, 400) << bad;

    EXPECT_EQ(server->stop(), 0);
    EXPECT_NE(server->log().find("chibicup-server: stopped"), std::string::npos);
}

TEST_P(Api, AchievementsOnlyBuiltInIdsAndProgressNeverGoesDown) {
    start();
    if (!server) return;
    auto c = server->client();
    Player p = newPlayer(c);
    const std::string id = CHIBI_ACH_BEGINNER;
    auto post = [&](const std::string& which, const std::string& b) {
        return c.Post(("/v1/achievements/" + which).c_str(), bearer(p.token), b, "application/json");
    };
    auto r = post(id, R"({"progress":40})");
    ASSERT_EQ(r->status, 200) << r->body;
    EXPECT_EQ(body(r)["progress"], 40.0);
    EXPECT_EQ(body(r)["unlocked"], false);
    EXPECT_EQ(body(post(id, R"({"progress":10})"))["progress"], 40.0);
    r = post(id, R"({"progress":100})");
    EXPECT_EQ(body(r)["unlocked"], true);
    const int64_t at = body(r)["unlockedAt"];
    EXPECT_EQ(body(post(id, R"({"progress":100})"))["unlockedAt"], at);
    EXPECT_EQ(post("NotOurs", R"({"progress":100})")->status, 404);
    // Out of 0 to 100 on either side, a number sent as a string, a missing field, an array and
    // cut-off JSON: a known id with a bad body is 400, not 404.
    for (auto bad : {R"({"progress":101})", R"({"progress":-1})", R"({"progress":"50"})", R"({})", "[]", "{"})
        EXPECT_EQ(post(id, bad)->status, 400) << bad;

    auto l = c.Get("/v1/achievements", bearer(p.token));
    ASSERT_EQ(l->status, 200);
    auto list = body(l)["achievements"];
    // The list holds the built-in achievements and not just the reported ones, so the four
    // untouched ones appear with progress 0.
    ASSERT_EQ(list.size(), 5u);
    for (const auto& a : list) {
        if (a["id"] == id) EXPECT_EQ(a["unlockedAt"], at);
        else EXPECT_EQ(a["progress"], 0.0);
    }
}

TEST_P(Api, TransferCodeMovesTheAccountOnceAndKeepsTheOldDevice) {
    start();
    if (!server) return;
    auto c = server->client();
    Player p = newPlayer(c);
    ASSERT_EQ(put(c, p, "CLOUD_SAVE", "progress", 5000, std::nullopt)->status, 201);
    EXPECT_EQ(c.Post("/v1/transfer", bearer(p.token), R"({"password":"abc"})", "application/json")->status, 400);
    auto t = c.Post("/v1/transfer", bearer(p.token), R"({"password":"open sesame"})", "application/json");
    ASSERT_EQ(t->status, 201) << t->body;
    const std::string code = body(t)["code"];
    EXPECT_EQ(code.size(), 10u);
    EXPECT_EQ(body(t)["expiresIn"], 86400);

    // Redeeming sends no bearer token, because the new device has no session yet.
    auto redeem = [&](const std::string& cd, const std::string& pw) {
        return c.Post("/v1/transfer/redeem", json{{"code", cd}, {"password", pw}}.dump(), "application/json");
    };
    EXPECT_EQ(redeem(code, "wrong password")->status, 401);
    // Typed in lower case, it still works.
    std::string lower = code;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF.
    for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    auto r = redeem(lower, "open sesame");
    ASSERT_EQ(r->status, 200) << r->body;
    EXPECT_EQ(body(r)["account"], p.account);
    EXPECT_EQ(redeem(code, "open sesame")->status, 401) << "single use";

    // The new device signs in with its own secret and sees the progress.
    auto s = c.Post("/v1/sessions", json{{"account", p.account}, {"secret", body(r)["secret"]}}.dump(),
                    "application/json");
    ASSERT_EQ(s->status, 200);
    auto g = c.Get("/v1/savedgames/CLOUD_SAVE", bearer(body(s)["token"]));
    ASSERT_EQ(g->status, 200);
    EXPECT_EQ(body(g)["playedTimeMs"], 5000);
    // The old device still signs in.
    EXPECT_EQ(c.Post("/v1/sessions", json{{"account", p.account}, {"secret", p.secret}}.dump(), "application/json")
                  ->status,
              200);
}

// Another account's token reads, lists, restores and learns nothing; a
// write with it lands in its own account only.
TEST_P(Api, AnotherAccountCannotReachASavedGame) {
    start();
    if (!server) return;
    auto c = server->client();
    Player owner = newPlayer(c), other = newPlayer(c);
    ASSERT_EQ(put(c, owner, "CLOUD_SAVE", "mine", 100, std::nullopt)->status, 201);
    // The answer for a name neither account has saved is the yardstick. Comparing whole bodies
    // catches a difference in wording that equal 404s would hide.
    auto missing = c.Get("/v1/savedgames/NO_SUCH", bearer(other.token));
    auto theirs = c.Get("/v1/savedgames/CLOUD_SAVE", bearer(other.token));
    EXPECT_EQ(theirs->status, 404);
    EXPECT_EQ(theirs->body, missing->body) << "the answer must not tell a missing game from another's";
    EXPECT_EQ(c.Get("/v1/savedgames/CLOUD_SAVE/versions", bearer(other.token))->status, 404);
    EXPECT_EQ(c.Get("/v1/savedgames/CLOUD_SAVE/versions/1", bearer(other.token))->status, 404);
    EXPECT_EQ(c.Post("/v1/savedgames/CLOUD_SAVE/versions/1/restore", bearer(other.token), "", "application/json")
                  ->status,
              404);
    // Naming the owner's version gets a conflict about its own (missing) copy, never the owner's data.
    auto w = put(c, other, "CLOUD_SAVE", "intruder", 999999, 1);
    // Saved games are keyed by account and name together. For `other` nothing exists, so naming
    // version 1 conflicts with version 0, which stands for none, and there is no data to return.
    EXPECT_EQ(w->status, 409);
    EXPECT_EQ(body(w)["version"], 0);
    EXPECT_FALSE(body(w).contains("data"));
    ASSERT_EQ(put(c, other, "CLOUD_SAVE", "intruder", 999999, std::nullopt)->status, 201);
    auto g = c.Get("/v1/savedgames/CLOUD_SAVE", bearer(owner.token));
    EXPECT_EQ(body(g)["data"], chibiserver::base64Encode("mine"));
    EXPECT_EQ(body(g)["version"], 1);
}

TEST_P(Api, BadOrExpiredTokensAndSecretsAreRefused) {
    start({"--token-ttl", "1"});
    if (!server) return;
    auto c = server->client();
    Player p = newPlayer(c);
    // 404 rather than 401 shows that the token was accepted and the game is what is missing;
    // without this the later 401 would not prove expiry.
    EXPECT_EQ(c.Get("/v1/savedgames/CLOUD_SAVE", bearer(p.token))->status, 404);
    for (const httplib::Headers& h :
         {httplib::Headers{}, httplib::Headers{{"Authorization", "Bearer "}},
          httplib::Headers{{"Authorization", "Bearer " + p.token + "x"}},
          httplib::Headers{{"Authorization", "Basic " + p.token}}}) {
        auto r = c.Get("/v1/savedgames/CLOUD_SAVE", h);
        EXPECT_EQ(r->status, 401);
        EXPECT_TRUE(body(r).contains("error"));
        EXPECT_EQ(c.Get("/v1/achievements", h)->status, 401);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_EQ(c.Get("/v1/savedgames/CLOUD_SAVE", bearer(p.token))->status, 401) << "expired";
    auto bad = c.Post("/v1/sessions", json{{"account", p.account}, {"secret", p.secret + "x"}}.dump(),
                      "application/json");
    EXPECT_EQ(bad->status, 401);
    auto unknown = c.Post("/v1/sessions", json{{"account", "nobody"}, {"secret", p.secret}}.dump(),
                          "application/json");
    EXPECT_EQ(unknown->status, 401);
    // A wrong secret and an unknown account must read the same, or sign-in would tell which
    // accounts exist.
    EXPECT_EQ(unknown->body, bad->body);
}

TEST_P(Api, GuessedTransferCodesAreRateLimitedAndCodesExpire) {
    start({"--limit-address", "5"});
    if (!server) return;
    auto c = server->client();
    Player p = newPlayer(c);  // spends 2 of the address's 5
    // Of the 5 allowed, 3 are left: the first three guesses are answered 401 and the other 9 of
    // the 12 get 429. newPlayer() and redeeming draw on the same budget.
    int refused = 0, limited = 0;
    for (int i = 0; i < 12; ++i) {
        auto r = c.Post("/v1/transfer/redeem",
                        json{{"code", chibiserver::randomCode(10)}, {"password", "guess guess"}}.dump(),
                        "application/json");
        if (r->status == 401) ++refused;
        if (r->status == 429) {
            ++limited;
            EXPECT_FALSE(r->get_header_value("Retry-After").empty());
        }
    }
    EXPECT_EQ(refused, 3);
    EXPECT_EQ(limited, 9);
}

TEST_P(Api, FailedSignInsAreLimitedPerAccount) {
    // 0 switches the address limit off; the sign-ins below share one loopback address, and that
    // limit could otherwise answer 429 in place of the account limit of 3.
    start({"--limit-address", "0", "--limit-account", "3"});
    if (!server) return;
    auto c = server->client();
    Player p = newPlayer(c), other = newPlayer(c);
    auto signIn = [&](const Player& who, const std::string& secret) {
        return c.Post("/v1/sessions", json{{"account", who.account}, {"secret", secret}}.dump(), "application/json");
    };
    for (int i = 0; i < 3; ++i) EXPECT_EQ(signIn(p, p.secret + "wrong")->status, 401);
    auto r = signIn(p, p.secret + "wrong");
    EXPECT_EQ(r->status, 429);
    EXPECT_FALSE(r->get_header_value("Retry-After").empty());
    EXPECT_EQ(signIn(p, p.secret)->status, 429) << "held off for a while, even with the right secret";
    EXPECT_EQ(signIn(other, other.secret)->status, 200) << "other accounts are not held off";
}

TEST_P(Api, WrongPasswordsUseUpACode) {
    start();
    if (!server) return;
    auto c = server->client();
    Player p = newPlayer(c);
    auto t = c.Post("/v1/transfer", bearer(p.token), R"({"password":"right one"})", "application/json");
    const std::string code = body(t)["code"];
    // Five failures end the code, so the sixth try gets 401 even with the right password. The
    // unchanged status gives no sign that the code is used up.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(c.Post("/v1/transfer/redeem", json{{"code", code}, {"password", "wrong"}}.dump(),
                         "application/json")->status, 401);
    EXPECT_EQ(c.Post("/v1/transfer/redeem", json{{"code", code}, {"password", "right one"}}.dump(),
                     "application/json")->status, 401) << "five wrong passwords end the code";
}

TEST_P(Api, OversizedMalformedAndDeepBodiesAreRefused) {
    start();
    if (!server) return;
    auto c = server->client();
    Player p = newPlayer(c);
    // Names no version, so the one accepted body further down creates the game with 201, provided
    // the refused ones before it left nothing behind.
    auto send = [&](const std::string& b) {
        return c.Put("/v1/savedgames/CLOUD_SAVE", bearer(p.token), b, "application/json");
    };
    // Data of 16 MiB + 1 byte, and a body past the limit altogether.
    std::string big(16 * 1024 * 1024 + 1, 'x');
    // Base64 turns 3 bytes into 4 characters, rounded up: 16777217 bytes and the permitted
    // 16777216 both become 22369624 characters. Body length cannot tell them apart, so the limit
    // has to be checked on the decoded data.
    auto r = send(json{{"data", chibiserver::base64Encode(big)}, {"playedTimeMs", 1}}.dump());
    EXPECT_EQ(r->status, 413);
    EXPECT_TRUE(body(r).contains("error"));
    // 23 MiB of spaces is not JSON either; 413 instead of 400 shows that length is judged before
    // the body is parsed.
    r = send(std::string(23 * 1024 * 1024, ' '));
    EXPECT_EQ(r->status, 413);
    // Exactly the limit is taken.
    big.pop_back();
    EXPECT_EQ(send(json{{"data", chibiserver::base64Encode(big)}, {"playedTimeMs", 1}}.dump())->status, 201);

    // Bad syntax, base64, times and field types come first. The last two nest 200000 and 100000
    // levels deep, where a parser that recursed without a depth limit could exhaust the stack and
    // end the process.
    for (const std::string& bad :
         {std::string("not json"), std::string("[1,2]"), std::string(R"({"data":"!!!","playedTimeMs":1})"),
          std::string(R"({"data":"","playedTimeMs":-5})"), std::string(R"({"data":"","playedTimeMs":1.5})"),
          std::string(R"({"playedTimeMs":1})"), std::string(R"({"data":5,"playedTimeMs":1})"),
          std::string(R"({"data":"","playedTimeMs":1,"description":7})"),
          std::string(200000, '[') + std::string(200000, ']'), "{\"a\":" + std::string(100000, '{')}) {
        // Names version 1, which exists by now, so a 400 comes from the body and cannot stand for
        // a version conflict.
        auto rr = c.Put("/v1/savedgames/CLOUD_SAVE", bearer(p.token, 1), bad, "application/json");
        ASSERT_TRUE(rr);
        EXPECT_EQ(rr->status, 400) << bad.substr(0, 60);
        EXPECT_TRUE(body(rr).contains("error"));
    }
    EXPECT_EQ(body(c.Get("/v1/health"))["status"], "ok") << "the server is still up";
}

// A client that opens a connection and never finishes its headers is
// dropped after the read timeout.
TEST_P(Api, SlowClientsAreDropped) {
    start({"--read-timeout", "1"});
    if (!server) return;
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(server->port()));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    const char partial[] = "GET /v1/health HTTP/1.1\r\nHost: x\r\n";
    // Both lines are whole, but the empty line that ends the headers is missing. The - 1 keeps the
    // array's terminating NUL off the wire.
    ASSERT_GT(write(fd, partial, sizeof partial - 1), 0);
    // Without a receive timeout, a server that kept the connection open would block read()
    // forever; after 10 s it returns -1 instead.
    timeval tv{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    const auto t0 = std::chrono::steady_clock::now();
    // Until the server closes (it may say 400 first), at most 10 s.
    std::string got;
    char buf[256];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    close(fd);
    // read() gives 0 on an orderly close and -1 on a timeout or error, so 0 is the proof that the
    // server hung up.
    EXPECT_EQ(n, 0) << "the connection was not closed";
    EXPECT_LT(secs, 5.0);
    EXPECT_EQ(got.find("200 OK"), std::string::npos) << "the server answered a request it never got";
    EXPECT_EQ(server->client().Get("/v1/health")->status, 200);
}

TEST_P(Api, NothingSecretIsLoggedOrStored) {
    start();
    if (!server) return;
    auto c = server->client();
    Player p = newPlayer(c);
    auto t = c.Post("/v1/transfer", bearer(p.token), R"({"password":"hunter22 secret"})", "application/json");
    const std::string code = body(t)["code"];
    auto r = c.Post("/v1/transfer/redeem", json{{"code", code}, {"password", "hunter22 secret"}}.dump(),
                    "application/json");
    const std::string secret2 = body(r)["secret"];
    // Failing requests are sent too, with values that contain the real secret and token, because
    // an error path could log what it refused.
    c.Post("/v1/sessions", json{{"account", p.account}, {"secret", "wrong-" + p.secret}}.dump(), "application/json");
    c.Get("/v1/savedgames/CLOUD_SAVE", bearer(p.token + "bad"));
    server->stop();
    const std::string log = server->log();
    EXPECT_NE(log.find("POST /v1/sessions"), std::string::npos) << "requests are logged";
    // What follows the dot in the secret is searched for separately: a line that printed just that
    // half would escape a search for the whole. The password is looked for by its first word for
    // the same reason.
    const std::vector<std::string> secrets{p.secret, p.secret.substr(p.secret.find('.') + 1), p.token, code,
                                           std::string("hunter22"), secret2};
    for (const auto& s : secrets) EXPECT_EQ(log.find(s), std::string::npos) << "logged: " << s;
    // Nor stored: the database holds hashes only.
    if (GetParam() == "sqlite") {
        // With write-ahead logging, fresh rows may still sit in the -wal file; when that file is
        // absent the stream adds nothing. The size check below keeps the search from passing on
        // files that could not be read.
        std::string bytes;
        for (const char* f : {"server.db", "server.db-wal"}) {
            std::ifstream in(dir.path / f, std::ios::binary);
            bytes += std::string(std::istreambuf_iterator<char>(in), {});
        }
        ASSERT_GT(bytes.size(), 4096u);
        for (const auto& s : secrets) EXPECT_EQ(bytes.find(s), std::string::npos) << "stored: " << s;
    }
}

// The lambda makes the parameter the test name's suffix, as in
// Backends/Api.SlowClientsAreDropped/sqlite. googletest takes letters, digits and underscores
// there, so a new backend name must keep to them.
INSTANTIATE_TEST_SUITE_P(Backends, Api, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

TEST(ServerOptions, VersionHelpAndRefusals) {
    auto run = [](const std::string& args) {
        std::string cmd = std::string(CHIBI_SERVER_BINARY) + " " + args + " 2>&1";
        FILE* f = popen(cmd.c_str(), "r");
        std::string out;
        char buf[512];
        while (size_t n = fread(buf, 1, sizeof buf, f)) out.append(buf, n);
        // pclose() returns a wait status, not the exit code; WEXITSTATUS takes the code out of it.
        int st = pclose(f);
        return std::make_pair(WEXITSTATUS(st), out);
    };
    auto [vc, v] = run("--version");
    EXPECT_EQ(vc, 0);
    EXPECT_EQ(v.rfind("chibicup-server ", 0), 0u);
    auto [hc, h] = run("--help");
    EXPECT_EQ(hc, 0);
    EXPECT_NE(h.find("--tls-cert"), std::string::npos);
    // Exit code 2 is for a command line that is wrong in itself, such as a certificate without a
    // key. Code 1 is for a well-formed option that fails in use: openStorage() throws StorageError
    // for mysql:.
    EXPECT_EQ(run("--bogus").first, 2);
    EXPECT_EQ(run("--listen nonsense").first, 2);
    EXPECT_EQ(run("--tls-cert only.pem").first, 2);
    EXPECT_EQ(run("--db mysql://x").first, 1);
}

}  // namespace

namespace {

// The browser build beside the API: files inside the folder only, the .br
// or .gz copy when the browser takes it, nothing hidden, no way out by a link.
TEST(Site, ServesOnlyTheFolderWithCompressedCopies) {
    TempDir dir;
    namespace fs = std::filesystem;
    fs::create_directories(dir.path / "site/sub");
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the server is asked for it.
    auto write = [](const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; };
    write(dir.path / "site/index.html", "<html>game</html>");
    write(dir.path / "site/chibicup-web.wasm", "WASM-BYTES");
    write(dir.path / "site/chibicup-web.wasm.gz", "GZ-OF-WASM");
    write(dir.path / "site/sub/a.js", "var a;");
    write(dir.path / "site/manifest.webmanifest", R"({"name":"Chibi Cup"})");
    write(dir.path / "site/.secret", "hidden");
    write(dir.path / "outside.txt", "private");
    // Two ways out of the folder by link: one to a file, one to the parent directory, through
    // which /up/outside.txt would be reachable if links were followed.
    fs::create_symlink(dir.path / "outside.txt", dir.path / "site/link.txt");
    fs::create_directory_symlink(dir.path, dir.path / "site/up");
    ServerProcess server({"--db", "sqlite:" + (dir.path / "db").string(), "--site", (dir.path / "site").string()});
    auto c = server.client();
    // The client must hand over the bytes as sent; decompressing the .gz file's plain marker text
    // would fail.
    c.set_decompress(false);

    auto r = c.Get("/");
    ASSERT_EQ(r->status, 200);
    EXPECT_EQ(r->body, "<html>game</html>");
    EXPECT_EQ(r->get_header_value("Content-Type"), "text/html; charset=utf-8");
    r = c.Get("/chibicup-web.wasm", {{"Accept-Encoding", "gzip, deflate"}});
    EXPECT_EQ(r->body, "GZ-OF-WASM");
    EXPECT_EQ(r->get_header_value("Content-Encoding"), "gzip");
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/wasm");
    r = c.Get("/chibicup-web.wasm");
    EXPECT_EQ(r->body, "WASM-BYTES");
    EXPECT_FALSE(r->has_header("Content-Encoding"));
    // A phone reads the web app's manifest by its own type.
    r = c.Get("/manifest.webmanifest");
    ASSERT_EQ(r->status, 200);
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/manifest+json");
    // Brotli first when both are taken and the file has that copy; a coding
    // refused with q=0 is never sent.
    write(dir.path / "site/chibicup-web.wasm.br", "BR-OF-WASM");
    // The .br copy was written while the server was running, so it has to be noticed without a
    // restart. Rows in turn: br wins over gzip; upper case and a weight of 0.5 still match; q=0
    // falls back to gzip; "brotli" is not the coding's name, so gzip again; with both refused the
    // plain file goes out.
    struct Case {
        const char* accept;
        const char* body;
        const char* encoding;
    } cases[] = {{"gzip, deflate, br", "BR-OF-WASM", "br"},
                 {"BR;q=0.5", "BR-OF-WASM", "br"},
                 {"gzip, br;q=0", "GZ-OF-WASM", "gzip"},
                 {"brotli, gzip", "GZ-OF-WASM", "gzip"},
                 {"br;q=0.0, gzip;q=0", "WASM-BYTES", ""}};
    for (const Case& k : cases) {
        r = c.Get("/chibicup-web.wasm", {{"Accept-Encoding", k.accept}});
        EXPECT_EQ(r->body, k.body) << k.accept;
        EXPECT_EQ(r->get_header_value("Content-Encoding"), k.encoding) << k.accept;
    }
    auto head = c.Head("/sub/a.js");
    EXPECT_EQ(head->status, 200);
    EXPECT_TRUE(head->body.empty());
    // "var a;" is 6 bytes: HEAD reports the length that GET would send, without the body.
    EXPECT_EQ(head->get_header_value("Content-Length"), "6");
    // Covers a hidden file, both links, dot-dot paths plain and percent-encoded, a folder, a
    // missing name and an encoded NUL, which could cut a C string down to index.html. The uniform
    // 404 does not tell what exists.
    for (const char* bad : {"/.secret", "/link.txt", "/up/outside.txt", "/../outside.txt", "/sub/../../outside.txt",
                            "/%2e%2e/outside.txt", "/sub/", "/nothing", "/index.html%00.js"}) {
        auto b = c.Get(bad);
        ASSERT_TRUE(b) << bad;
        EXPECT_EQ(b->status, 404) << bad;
        EXPECT_EQ(b->body.find("private"), std::string::npos) << bad;
    }
    EXPECT_EQ(c.Post("/index.html", "", "text/plain")->status, 404);
    // The API still answers beside the site.
    EXPECT_EQ(c.Get("/v1/health")->status, 200);
}

}  // namespace

namespace {

// --tls-cert/--tls-key: https only, with a certificate the test makes.
TEST(Tls, ServesHttpsWithTheGivenCertificate) {
    TempDir dir;
    const std::string cert = (dir.path / "cert.pem").string(), key = (dir.path / "key.pem").string();
    const std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost "
                            "-addext subjectAltName=IP:127.0.0.1 -keyout " + key + " -out " + cert +
                            " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "openssl could not make a certificate";
    ServerProcess server({"--db", "sqlite:" + (dir.path / "db").string(), "--tls-cert", cert, "--tls-key", key});
    ASSERT_EQ(server.url().rfind("https://", 0), 0u) << server.url();

    // A self-signed certificate is its own issuer, so passing it as the CA file lets verification
    // succeed.
    httplib::SSLClient trusted("127.0.0.1", server.port());
    trusted.set_ca_cert_path(cert.c_str());
    trusted.enable_server_certificate_verification(true);
    auto r = trusted.Post("/v1/accounts", "", "application/json");
    ASSERT_TRUE(r) << httplib::to_string(r.error());
    EXPECT_EQ(r->status, 201);

    // A client that cannot verify the certificate gets no answer, and
    // plain http on the port gets none either.
    httplib::SSLClient untrusted("127.0.0.1", server.port());
    // This file does not exist, so no CA is loaded and the handshake fails; the result is then
    // empty instead of holding an error status.
    untrusted.set_ca_cert_path((dir.path / "none.pem").c_str());
    untrusted.enable_server_certificate_verification(true);
    EXPECT_FALSE(untrusted.Get("/v1/health"));
    httplib::Client plain("127.0.0.1", server.port());
    // Bounded to 3 s, since the server may sit waiting for a TLS handshake that plain http does
    // not send.
    plain.set_read_timeout(3);
    auto p = plain.Get("/v1/health");
    EXPECT_TRUE(!p || p->status != 200);

    // A key that is not the certificate's is refused at start.
    std::ofstream(dir.path / "bad.pem") << "not a key";
    // The constructor is expected to throw when the process does not come up. A separate db2 is
    // used because the first server is still running on db.
    EXPECT_THROW(ServerProcess({"--db", "sqlite:" + (dir.path / "db2").string(), "--tls-cert", cert, "--tls-key",
                                (dir.path / "bad.pem").string()}),
                 std::runtime_error);
}

}  // namespace
