// One storage suite, run against both backends: SQLite in a temporary file
// and PostgreSQL in the temporary cluster.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <pqxx/pqxx>
#include <thread>

#include "harness.h"
#include "storage.h"

using namespace chibiserver;
using namespace servertest;

namespace {

// Each test gets its own fixture and so its own empty database. The parameter is the backend's
// name; tests talk to it through `store` alone, except where the migration test writes to the
// database directly.
class StorageSuite : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (GetParam() == "sqlite") {
            url = "sqlite:" + (dir.path / "s.db").string();
        } else {
            std::string why;
            auto u = freshPostgres(&why);
            // GTEST_SKIP returns from SetUp, so `store` stays null; the test body is then not run.
            if (!u) GTEST_SKIP() << why;
            url = *u;
        }
        store = openStorage(url, 8);
    }
    void account(const std::string& id) { store->createAccount(id, "c1", "hash-" + id, 1); }
    // The fixed description "d" and modified time 42 let a test check that both come back from the
    // storage.
    SavedGame game(const std::string& data, int64_t played) { return SavedGame{data, "d", played, 42, 0}; }

    // Members are destroyed in reverse order, so the store closes its database before the folder
    // holding the file is removed. Keep `dir` above `store`.
    TempDir dir;
    std::string url;
    std::unique_ptr<Storage> store;
};

// Times are plain numbers passed in by the test, so nothing waits on a clock. The expiry moment is
// itself too late: a session made to expire at 1000 is good at 999 and gone at 1000.
TEST_P(StorageSuite, AccountsCredentialsAndSessionsThatExpire) {
    account("a");
    store->addCredential("a", "c2", "second", 2);
    EXPECT_EQ(store->credential("a", "c1"), "hash-a");
    EXPECT_EQ(store->credential("a", "c2"), "second");
    EXPECT_FALSE(store->credential("a", "c3"));
    EXPECT_FALSE(store->credential("b", "c1"));
    EXPECT_THROW(account("a"), StorageError) << "an account id is made once";

    store->createSession("tok", "a", 1000);
    EXPECT_EQ(store->sessionAccount("tok", 999), "a");
    EXPECT_FALSE(store->sessionAccount("tok", 1000));
    EXPECT_FALSE(store->sessionAccount("other", 1));
    store->purgeExpired(2000);
    // Asked as of time 0 the session would not have expired yet, so an empty answer shows that the
    // row itself was deleted.
    EXPECT_FALSE(store->sessionAccount("tok", 0)) << "purged";
}

// A commit names the version it was based on, 0 for a game not saved yet, and succeeds only if
// that is still the current one. Its last argument is how many versions are kept.
TEST_P(StorageSuite, CommitsNameTheVersionTheyReadAndKeepTheNewest) {
    account("a");
    account("b");
    EXPECT_FALSE(store->savedGame("a", "G"));
    // The explicit length 3 keeps the leading zero byte, where a plain literal would end at once;
    // the data must be stored as bytes, not as text.
    auto r = store->commit("a", "G", 0, game(std::string("\0\x01\xff", 3), 10), 3);
    ASSERT_EQ(r.status, CommitStatus::Committed);
    EXPECT_EQ(r.current.version, 1);
    // Version 0 is out of date after the first commit. The refusal carries the stored game, so a
    // caller can see what it lost against.
    r = store->commit("a", "G", 0, game("again", 5), 3);
    ASSERT_EQ(r.status, CommitStatus::Conflict);
    EXPECT_EQ(r.current.version, 1);
    EXPECT_EQ(r.current.data, std::string("\0\x01\xff", 3));
    EXPECT_EQ(r.current.playedTimeMs, 10);
    // A version the saved game never had, and another account's name.
    EXPECT_EQ(store->commit("a", "G", 7, game("x", 1), 3).status, CommitStatus::Conflict);
    r = store->commit("b", "G", 1, game("x", 1), 3);
    EXPECT_EQ(r.status, CommitStatus::Conflict);
    EXPECT_EQ(r.current.version, 0) << "b has no G: nothing of a's comes back";
    EXPECT_TRUE(r.current.data.empty());

    // Each pass names version v and writes the text of v + 1, ending at version 6 with "v6". With
    // 3 versions kept, 6, 5 and 4 remain, newest first, and 3 is gone.
    for (int v = 1; v <= 5; ++v) ASSERT_EQ(store->commit("a", "G", v, game("v" + std::to_string(v + 1), v), 3).status,
                                           CommitStatus::Committed);
    auto g = store->savedGame("a", "G");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->version, 6);
    EXPECT_EQ(g->data, "v6");
    EXPECT_EQ(g->description, "d");
    EXPECT_EQ(g->modified, 42);
    auto list = store->versions("a", "G");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].version, 6);
    EXPECT_EQ(list[2].version, 4);
    EXPECT_EQ(list[0].size, 2);
    EXPECT_EQ(store->savedGameVersion("a", "G", 4)->data, "v4");
    EXPECT_FALSE(store->savedGameVersion("a", "G", 3));
    EXPECT_FALSE(store->savedGameVersion("b", "G", 4));
    EXPECT_TRUE(store->versions("b", "G").empty());
    EXPECT_FALSE(store->savedGame("b", "G"));

    // A big save goes in and out whole.
    std::string big(4 * 1024 * 1024, '\0');
    // The pattern repeats every 251 bytes, which does not divide power-of-two block sizes, so
    // swapped or repeated blocks would show. It also contains zero bytes and bytes above 127.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 % 251);
    ASSERT_EQ(store->commit("a", "Big", 0, game(big, 1), 20).status, CommitStatus::Committed);
    EXPECT_EQ(store->savedGame("a", "Big")->data, big);
}

// Many writers on one saved game, each reading then committing the version
// it read: every commit that succeeds gets its own version, none is lost.
TEST_P(StorageSuite, ConcurrentCommitsNeverShareAVersion) {
    // 8 writers with 15 commits each make 120. The limit of 200 kept versions lies above that, so
    // none is pruned before the final count.
    account("a");
    std::atomic<int> committed{0};
    std::vector<std::thread> writers;
    std::vector<std::vector<int64_t>> got(8);
    for (int w = 0; w < 8; ++w)
        writers.emplace_back([&, w] {
            for (int i = 0; i < 15; ++i) {
                // A conflict means another writer got in between the read and the commit, so the
                // loop reads again. The others make 105 commits together, so 200 tries are enough
                // if each lost try is owed to one of them.
                for (int attempt = 0; attempt < 200; ++attempt) {
                    auto cur = store->savedGame("a", "G");
                    int64_t v = cur ? cur->version : 0;
                    auto r = store->commit("a", "G", v, game("w" + std::to_string(w) + "-" + std::to_string(i), v), 200);
                    if (r.status == CommitStatus::Committed) {
                        // Each thread appends only to its own slot of a vector sized beforehand,
                        // so no lock is needed.
                        got[w].push_back(r.current.version);
                        ++committed;
                        break;
                    }
                }
            }
        });
    for (auto& t : writers) t.join();
    EXPECT_EQ(committed.load(), 120);
    std::vector<int64_t> all;
    for (auto& g : got) all.insert(all.end(), g.begin(), g.end());
    std::sort(all.begin(), all.end());
    // Sorted, the versions must be exactly 1 to 120. A version given twice, such as 1, 2, 2, fails
    // at index 2, where 3 is expected.
    for (size_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i], static_cast<int64_t>(i + 1));
    EXPECT_EQ(store->versions("a", "G").size(), 120u);
}

// A lower report leaves the stored progress alone: 10 after 30 still answers 30. Reaching 100
// records the time of that report, and a repeat at time 9 keeps the first unlock time, 7.
TEST_P(StorageSuite, AchievementProgressOnlyRises) {
    account("a");
    EXPECT_EQ(store->reportProgress("a", "X", 30, 5).progress, 30);
    auto r = store->reportProgress("a", "X", 10, 6);
    EXPECT_EQ(r.progress, 30);
    EXPECT_FALSE(r.unlockedAt);
    r = store->reportProgress("a", "X", 100, 7);
    EXPECT_EQ(r.unlockedAt, 7);
    EXPECT_EQ(store->reportProgress("a", "X", 100, 9).unlockedAt, 7);
    store->reportProgress("a", "Y", 1, 1);
    auto list = store->achievements("a");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, "X");
    EXPECT_TRUE(store->achievements("b").empty());
}

// Looking a code up leaves it in place, while consuming it succeeds once. Both refuse from the
// expiry time on, and the refused attempt at 1000 must not use the code up, since the race below
// still needs it.
TEST_P(StorageSuite, TransferCodesAreSingleUseAndExpire) {
    account("a");
    store->createTransfer("code", "a", "pw", 1000);
    auto t = store->transfer("code", 10);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->accountId, "a");
    EXPECT_EQ(t->passwordHash, "pw");
    EXPECT_FALSE(store->transfer("code", 1000)) << "expired";
    EXPECT_FALSE(store->consumeTransfer("code", 1000));
    // Two devices redeeming at once: one wins.
    std::atomic<int> wins{0};
    std::vector<std::thread> racers;
    // All six ask as of time 10, well before expiry, so only the single-use rule can turn five of
    // them away.
    for (int i = 0; i < 6; ++i) racers.emplace_back([&] { wins += store->consumeTransfer("code", 10) ? 1 : 0; });
    for (auto& r : racers) r.join();
    EXPECT_EQ(wins.load(), 1);
    EXPECT_FALSE(store->transfer("code", 10));

    store->createTransfer("c2", "a", "pw", 1000);
    // The second argument is the number of failures that ends the code: with 2, the first leaves
    // it usable with a count of 1 and the second removes it.
    store->transferFailed("c2", 2);
    EXPECT_EQ(store->transfer("c2", 10)->failures, 1);
    store->transferFailed("c2", 2);
    EXPECT_FALSE(store->transfer("c2", 10)) << "used up by wrong passwords";
    store->createTransfer("c3", "a", "pw", 50);
    store->purgeExpired(100);
    EXPECT_FALSE(store->transfer("c3", 0));
}

TEST_P(StorageSuite, MigrationsRunOnceAndANewerDatabaseIsRefused) {
    account("a");
    ASSERT_EQ(store->commit("a", "G", 0, game("kept", 1), 20).status, CommitStatus::Committed);
    const int version = store->schemaVersion();
    EXPECT_GE(version, 1);
    // The first store is closed before the reopening, so the migrations meet a database that
    // already has the schema and a saved game.
    store.reset();
    store = openStorage(url, 2);
    EXPECT_EQ(store->schemaVersion(), version);
    EXPECT_EQ(store->savedGame("a", "G")->data, "kept");
    store.reset();
    // A database a newer server migrated.
    if (GetParam() == "sqlite") {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((dir.path / "s.db").c_str(), &db), SQLITE_OK);
        // Version 999 stands for a migration this server does not know; the row is written behind
        // the storage's back, with no store open.
        ASSERT_EQ(sqlite3_exec(db, "INSERT INTO schema_migrations VALUES(999, 0)", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    } else {
        pqxx::connection c(url);
        pqxx::work w(c);
        w.exec("INSERT INTO schema_migrations VALUES(999, 0)");
        w.commit();
    }
    try {
        openStorage(url, 2);
        ADD_FAILURE() << "opened a database from a newer server";
    } catch (const StorageError& e) {
        // The wording is checked so that some other StorageError, such as a failed connection,
        // does not pass for the refusal.
        EXPECT_NE(std::string(e.what()).find("newer"), std::string::npos) << e.what();
    }
}

// The generator uses the parameter as the test name's suffix, so a backend name may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Backends, StorageSuite, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

// Three ways to fail: an unknown scheme, a SQLite URL without a path, and a PostgreSQL server that
// cannot be reached. Each must surface as StorageError rather than as the database library's own
// exception.
TEST(StorageUrls, UnknownOrEmptyAreRefused) {
    EXPECT_THROW(openStorage("mysql://x", 1), StorageError);
    EXPECT_THROW(openStorage("sqlite:", 1), StorageError);
    EXPECT_THROW(openStorage("postgresql://nobody@/none?host=/nonexistent-dir", 1), StorageError);
}

}  // namespace
