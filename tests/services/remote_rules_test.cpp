// The remote client's rules that need no server: which addresses it will
// talk to, when it tries an exchange again, and how it keeps its account.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "common/run_game.h"
#include "platform/files.h"
#include "platform/remote/remote_services.h"

using namespace platform;
using namespace platform::remote;

TEST(RemoteRules, OnlyPlainAddressesAndPlainHttpOnlyOnThisMachine) {
    // The loopback exception for plain http compares the whole host: 127.0.0.1.example.org merely
    // begins like a loopback address and is refused. Ports 0 and 99999, and a colon with no port
    // after it, are refused as well.
    const struct {
        const char* url;
        const char* base;  // nullptr: refused
    } cases[] = {
        {"https://games.example.org", "https://games.example.org"},
        {"https://Games.Example.org:8443/chibi/", "https://games.example.org:8443/chibi"},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080"},
        {"http://localhost:9", "http://localhost:9"},
        {"http://[::1]:8080", "http://[::1]:8080"},
        {"http://games.example.org", nullptr},   // would leave the machine unencrypted
        {"http://10.0.0.5:8080", nullptr},
        {"http://127.0.0.1.example.org", nullptr},
        {"ftp://127.0.0.1", nullptr},
        {"127.0.0.1:8080", nullptr},
        {"https://user@games.example.org", nullptr},  // a user part could hide the host
        {"https://games.example.org?x=1", nullptr},
        {"https://games.example.org/a b", nullptr},
        {"https://games.example.org/%2e%2e/", nullptr},
        {"https://games.example.org/../x", nullptr},
        {"https://games.example.org:0", nullptr},
        {"https://games.example.org:99999", nullptr},
        {"https://games.example.org:", nullptr},
        {"https://", nullptr},
        {"https://[::1", nullptr},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.url);
        // Declared anew for each row, so a text found in it comes from this call and not from an
        // earlier refusal.
        std::string error;
        auto a = ParseServerAddress(c.url, error);
        if (c.base) {
            ASSERT_TRUE(a) << error;
            EXPECT_EQ(a->base, c.base);
        } else {
            EXPECT_FALSE(a);
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(RemoteRules, TriesAgainOnlyWhatAnotherTryCanChangeAndNeverPastTheDeadline) {
    HttpRequest get, post;
    // The other request, get, keeps the default, which the rows below treat as safe to repeat.
    post.idempotent = false;
    auto resp = [](int status, bool reached = true) {
        HttpResponse r;
        r.status = status;
        r.reachedServer = reached;
        return r;
    };
    // Status 0 means no HTTP answer came. reachedServer then decides: a refused connection cannot
    // have changed anything, so even a post may go again, while after a cut-off the server may
    // already have acted on it.
    HttpResponse refused = resp(0, false), cutOff = resp(0, true), badCert = resp(0, false);
    // Otherwise the same as a refused connection, which would be tried again; final overrides
    // that.
    badCert.final = true;
    const struct {
        const char* name;
        // Refers to get or post above, so those must outlive the table.
        const HttpRequest& q;
        HttpResponse r;
        bool again;
    } cases[] = {
        {"ok", get, resp(200), false},
        {"conflict", get, resp(409), false},
        {"bad token", get, resp(401), false},
        {"too large", get, resp(413), false},
        {"unavailable", get, resp(503), true},
        {"rate limited", post, resp(429), true},
        {"server error, safe to repeat", get, resp(500), true},
        {"server error, not safe to repeat", post, resp(500), false},
        {"no connection", post, refused, true},
        {"cut off after sending, not safe to repeat", post, cutOff, false},
        {"cut off after sending, safe to repeat", get, cutOff, true},
        {"certificate refused", get, badCert, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // First attempt with 30 seconds left, so time is no obstacle and only the kind of failure
        // decides.
        EXPECT_EQ(RetryPause(c.q, c.r, 1, 30, 0.5).has_value(), c.again);
    }
    // Growing pauses, capped, and none that would end past the deadline.
    double last = 0;
    for (int attempt = 1; attempt <= 8; ++attempt) {
        // With 1000 seconds left the deadline cannot interfere. Pauses may repeat once they reach
        // the cap of 8 seconds, so the check is for not shrinking rather than for growing.
        auto p = RetryPause(get, resp(503), attempt, 1000, 0.5);
        ASSERT_TRUE(p);
        EXPECT_GE(*p, last);
        EXPECT_LE(*p, 8.0);
        last = *p;
    }
    // The same failure was given a pause at this attempt in the loop above; only the single second
    // left makes the difference.
    EXPECT_FALSE(RetryPause(get, resp(503), 5, 1.0, 0.5));
    HttpResponse later = resp(429);
    later.retryAfter = 5;
    // The wait the server asks for is a lower bound on the pause. When it does not fit, 5 seconds
    // asked with 4 left, there is no further try at all rather than an earlier one.
    EXPECT_GE(*RetryPause(get, later, 1, 30, 0), 5.0);
    EXPECT_FALSE(RetryPause(get, later, 1, 4, 0));
}

TEST(RemoteRules, TheAccountFileIsPrivateKeepsReplacedAccountsAndSurvivesDamage) {
    testing_support::TempDir dir;
    const std::string path = dir.path + "/data/Account.json";
    AccountFile file(path);
    std::string problem;
    // A file that does not exist yet is the normal first run: no account, and no problem reported.
    // Damage further down also gives no account but does fill problem.
    EXPECT_FALSE(file.Load("https://a.example", problem));
    EXPECT_TRUE(problem.empty());

    // The data folder does not exist at this point, so Store has to create it as well as the file.
    ASSERT_TRUE(file.Store("https://a.example", {"acct1", "s1.secret"}, problem)) << problem;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for anyone else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    auto k = file.Load("https://a.example", problem);
    ASSERT_TRUE(k);
    EXPECT_EQ(k->account, "acct1");
    EXPECT_EQ(k->secret, "s1.secret");
    EXPECT_FALSE(file.Load("https://b.example", problem));  // an account is per server

    // Another account taking over keeps the old one reachable.
    ASSERT_TRUE(file.Store("https://a.example", {"acct2", "s2.secret"}, problem));
    EXPECT_EQ(file.Load("https://a.example", problem)->account, "acct2");
    std::string text = files::ReadAllText(path).value_or("");
    EXPECT_NE(text.find("\"replaced\""), std::string::npos);
    EXPECT_NE(text.find("acct1"), std::string::npos);

    // Damage: moved aside whole, never overwritten; the next store starts anew.
    const std::string damaged = "{\"servers\": {\"https://a.example\": {\"account\": \"acct2\", \"secr";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // Load reads the file.
    std::ofstream(path, std::ios::trunc) << damaged;
    problem.clear();
    EXPECT_FALSE(file.Load("https://a.example", problem));
    EXPECT_NE(problem.find("does not read"), std::string::npos);
    EXPECT_EQ(files::ReadAllText(path + ".damaged").value_or(""), damaged);
    EXPECT_FALSE(std::filesystem::exists(path));
    // A field of the wrong kind is no account either.
    std::ofstream(path, std::ios::trunc) << R"({"servers":{"https://a.example":{"account":7,"secret":"x y"}}})";
    problem.clear();
    EXPECT_FALSE(file.Load("https://a.example", problem));
    EXPECT_FALSE(problem.empty());
}
