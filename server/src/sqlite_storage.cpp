// The embedded backend: one SQLite file in WAL mode with synchronous=FULL,
// so a commit the server acknowledged survives a crash or a power cut. One
// connection behind a mutex: SQLite takes one writer at a time anyway, and
// a saved game's commit is a single short transaction.
#include <sqlite3.h>

#include <filesystem>
#include <mutex>

#include "migrations.h"
#include "storage.h"

namespace chibiserver {
namespace {

// Owns one prepared statement and turns SQLite errors into StorageError. The binders return the
// statement so that calls can be chained, often on a temporary that is finalized at the end of the
// expression. Parameters count from 1, columns from 0. Copying is off because two owners would
// finalize the same handle.
class Stmt {
public:
    Stmt(sqlite3* db, const char* sql) : db_(db) {
        // A failed prepare leaves s_ null, so nothing leaks although the destructor does not run
        // after this throw.
        if (sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) != SQLITE_OK)
            throw StorageError(std::string("sqlite: ") + sqlite3_errmsg(db));
    }
    ~Stmt() { sqlite3_finalize(s_); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    Stmt& bind(int i, const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite take its own copy, so v may be gone before the statement
        // runs.
        check(sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Stmt& blob(int i, const std::string& v) {
        // SQLITE_STATIC avoids copying a large value, so v must stay alive and unchanged until the
        // statement has finished. An empty string is stored as a zero-length blob, not as NULL.
        check(sqlite3_bind_blob64(s_, i, v.data(), v.size(), SQLITE_STATIC));
        return *this;
    }
    Stmt& bind(int i, int64_t v) {
        check(sqlite3_bind_int64(s_, i, v));
        return *this;
    }
    Stmt& bind(int i, double v) {
        check(sqlite3_bind_double(s_, i, v));
        return *this;
    }
    Stmt& null(int i) {
        check(sqlite3_bind_null(s_, i));
        return *this;
    }
    // True while there is a row.
    bool step() {
        int rc = sqlite3_step(s_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw StorageError(std::string("sqlite: ") + sqlite3_errmsg(db_));
    }
    // One step is enough for statements that return no rows, since SQLite runs them to completion
    // in it.
    void run() { step(); }
    int64_t i64(int c) { return sqlite3_column_int64(s_, c); }
    double real(int c) { return sqlite3_column_double(s_, c); }
    bool isNull(int c) { return sqlite3_column_type(s_, c) == SQLITE_NULL; }
    std::string text(int c) {
        // Reading as a blob gives the raw bytes, so the same method serves text and binary
        // columns, embedded zero bytes included. The pointer is null for SQL NULL and for a
        // zero-length blob, and both become an empty string. The bytes are copied because the next
        // step invalidates them.
        const void* p = sqlite3_column_blob(s_, c);
        int n = sqlite3_column_bytes(s_, c);
        return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
    }

private:
    void check(int rc) {
        if (rc != SQLITE_OK) throw StorageError(std::string("sqlite: ") + sqlite3_errmsg(db_));
    }
    sqlite3* db_;
    sqlite3_stmt* s_ = nullptr;
};

// Public methods lock mu_ and then use the private helpers head, row and insertCredential, which
// expect it to be held. The mutex is not recursive, so a public method that called another one
// would deadlock.
class SqliteStorage final : public Storage {
public:
    explicit SqliteStorage(const std::string& path) {
        if (path.empty()) throw StorageError("sqlite: no file named (sqlite:PATH)");
        std::error_code ec;
        auto parent = std::filesystem::path(path).parent_path();
        // An error here is dropped on purpose of order: if the folder is still missing, the open
        // below fails and reports it.
        if (!parent.empty()) std::filesystem::create_directories(parent, ec);
        // NOMUTEX turns off SQLite's own locking of the connection, which makes mu_ the only thing
        // keeping threads apart on it.
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            // SQLite usually hands back a handle even when opening fails. It holds the message, so
            // the text is copied before the close.
            std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw StorageError("sqlite: cannot open " + path + ": " + why);
        }
        // Waits up to five seconds for a lock held by another connection before a statement fails
        // as busy.
        sqlite3_busy_timeout(db_, 5000);
        try {
            exec("PRAGMA journal_mode=WAL");
            exec("PRAGMA synchronous=FULL");
            exec("PRAGMA foreign_keys=ON");
            migrate();
        } catch (...) {
            sqlite3_close(db_);  // the destructor does not run for a constructor that throws
            throw;
        }
    }
    ~SqliteStorage() override { sqlite3_close(db_); }

    int schemaVersion() override {
        std::lock_guard lock(mu_);
        // max over an empty table is NULL, which coalesce turns into version 0.
        Stmt s(db_, "SELECT coalesce(max(version),0) FROM schema_migrations");
        s.step();
        return static_cast<int>(s.i64(0));
    }

    void createAccount(const std::string& accountId, const std::string& credentialId, const std::string& secretHash,
                       int64_t now) override {
        std::lock_guard lock(mu_);
        // Account and first credential are stored together: if the second insert throws, tx rolls
        // the first back. Being declared after lock, tx is destroyed first, so the rollback still
        // runs under the mutex.
        Tx tx(*this);
        Stmt(db_, "INSERT INTO accounts(id, created) VALUES(?,?)").bind(1, accountId).bind(2, now).run();
        insertCredential(accountId, credentialId, secretHash, now);
        tx.commit();
    }
    void addCredential(const std::string& accountId, const std::string& credentialId, const std::string& secretHash,
                       int64_t now) override {
        std::lock_guard lock(mu_);
        insertCredential(accountId, credentialId, secretHash, now);
    }
    std::optional<std::string> credential(const std::string& accountId, const std::string& credentialId) override {
        std::lock_guard lock(mu_);
        Stmt s(db_, "SELECT secret_hash FROM credentials WHERE account_id=? AND id=?");
        s.bind(1, accountId).bind(2, credentialId);
        if (!s.step()) return std::nullopt;
        return s.text(0);
    }

    void createSession(const std::string& tokenHash, const std::string& accountId, int64_t expires) override {
        std::lock_guard lock(mu_);
        Stmt(db_, "INSERT INTO sessions(token_hash, account_id, expires) VALUES(?,?,?)")
            .bind(1, tokenHash).bind(2, accountId).bind(3, expires).run();
    }
    std::optional<std::string> sessionAccount(const std::string& tokenHash, int64_t now) override {
        std::lock_guard lock(mu_);
        // A session whose expiry equals now is already invalid, which matches the <= in
        // purgeExpired.
        Stmt s(db_, "SELECT account_id FROM sessions WHERE token_hash=? AND expires>?");
        s.bind(1, tokenHash).bind(2, now);
        if (!s.step()) return std::nullopt;
        return s.text(0);
    }
    void purgeExpired(int64_t now) override {
        std::lock_guard lock(mu_);
        Stmt(db_, "DELETE FROM sessions WHERE expires<=?").bind(1, now).run();
        Stmt(db_, "DELETE FROM transfers WHERE expires<=? OR used<>0").bind(1, now).run();
    }

    std::optional<SavedGame> savedGame(const std::string& accountId, const std::string& name) override {
        std::lock_guard lock(mu_);
        return head(accountId, name);
    }

    CommitResult commit(const std::string& accountId, const std::string& name, int64_t expectedVersion,
                        const SavedGame& game, int keep) override {
        // Optimistic locking: the write goes through only if the caller knew the latest version,
        // with 0 standing for a game not stored yet. If version 7 is stored and the caller expects
        // 6, nothing is written and version 7 is returned as a conflict.
        std::lock_guard lock(mu_);
        Tx tx(*this);
        int64_t current = 0;
        {
            Stmt s(db_, "SELECT version FROM savedgames WHERE account_id=? AND name=?");
            s.bind(1, accountId).bind(2, name);
            if (s.step()) current = s.i64(0);
        }
        CommitResult r;
        if (current != expectedVersion) {
            r.status = CommitStatus::Conflict;
            // Read inside the same transaction, so no other writer can change the game between the
            // comparison and this answer. If no game is stored, r.current is left as it was
            // constructed.
            if (auto h = head(accountId, name)) r.current = std::move(*h);
            return r;  // rolled back
        }
        const int64_t next = current + 1;
        Stmt(db_,
             "INSERT INTO savedgame_versions(account_id, name, version, data, description, played_ms, modified) "
             "VALUES(?,?,?,?,?,?,?)")
            .bind(1, accountId).bind(2, name).bind(3, next).blob(4, game.data).bind(5, game.description)
            .bind(6, game.playedTimeMs).bind(7, game.modified).run();
        Stmt(db_,
             "INSERT INTO savedgames(account_id, name, version) VALUES(?,?,?) "
             "ON CONFLICT(account_id, name) DO UPDATE SET version=excluded.version")
            .bind(1, accountId).bind(2, name).bind(3, next).run();
        // With next 8 and keep 3, versions up to 5 go and 6, 7 and 8 stay. keep must be at least
        // 1, since 0 would also match the row just inserted.
        Stmt(db_, "DELETE FROM savedgame_versions WHERE account_id=? AND name=? AND version<=?")
            .bind(1, accountId).bind(2, name).bind(3, next - keep).run();
        tx.commit();
        r.current = game;
        // game carries whatever version the caller had put in it, so the stored number replaces
        // it.
        r.current.version = next;
        return r;
    }

    std::vector<SavedGameVersion> versions(const std::string& accountId, const std::string& name) override {
        std::lock_guard lock(mu_);
        // length(data) reports the blob's size in bytes, so the list can show it without returning
        // the saved data.
        Stmt s(db_,
               "SELECT version, description, played_ms, modified, length(data) FROM savedgame_versions "
               "WHERE account_id=? AND name=? ORDER BY version DESC");
        s.bind(1, accountId).bind(2, name);
        std::vector<SavedGameVersion> out;
        while (s.step()) out.push_back({s.i64(0), s.text(1), s.i64(2), s.i64(3), s.i64(4)});
        return out;
    }
    std::optional<SavedGame> savedGameVersion(const std::string& accountId, const std::string& name,
                                              int64_t version) override {
        std::lock_guard lock(mu_);
        return row(accountId, name, version);
    }

    std::vector<Achievement> achievements(const std::string& accountId) override {
        std::lock_guard lock(mu_);
        Stmt s(db_, "SELECT id, progress, unlocked_at FROM achievements WHERE account_id=? ORDER BY id");
        s.bind(1, accountId);
        std::vector<Achievement> out;
        while (s.step()) out.push_back(readAchievement(s));
        return out;
    }
    Achievement reportProgress(const std::string& accountId, const std::string& id, double progress,
                               int64_t now) override {
        std::lock_guard lock(mu_);
        // Progress only rises and the first unlock time is kept: a report of 40 against a stored
        // 60 leaves 60, and a second report of 100 does not move unlocked_at. In the update, bare
        // column names mean the stored row and excluded means the new values.
        Stmt s(db_,
               "INSERT INTO achievements(account_id, id, progress, unlocked_at) VALUES(?,?,?,?) "
               "ON CONFLICT(account_id, id) DO UPDATE SET progress=max(progress, excluded.progress), "
               "unlocked_at=coalesce(unlocked_at, excluded.unlocked_at) "
               "RETURNING id, progress, unlocked_at");
        s.bind(1, accountId).bind(2, id).bind(3, progress);
        // Below 100 the time is bound as NULL, so coalesce keeps an earlier unlock time or leaves
        // the column NULL.
        if (progress >= 100.0) s.bind(4, now); else s.null(4);
        if (!s.step()) throw StorageError("sqlite: no achievement row returned");
        return readAchievement(s);
    }

    void createTransfer(const std::string& codeHash, const std::string& accountId, const std::string& passwordHash,
                        int64_t expires) override {
        std::lock_guard lock(mu_);
        Stmt(db_, "INSERT INTO transfers(code_hash, account_id, password_hash, expires) VALUES(?,?,?,?)")
            .bind(1, codeHash).bind(2, accountId).bind(3, passwordHash).bind(4, expires).run();
    }
    // Looks a transfer up without using it up. Unknown, used and expired codes all give nullopt,
    // so the caller cannot tell them apart.
    std::optional<Transfer> transfer(const std::string& codeHash, int64_t now) override {
        std::lock_guard lock(mu_);
        Stmt s(db_,
               "SELECT account_id, password_hash, expires, failures FROM transfers "
               "WHERE code_hash=? AND used=0 AND expires>?");
        s.bind(1, codeHash).bind(2, now);
        if (!s.step()) return std::nullopt;
        return Transfer{s.text(0), s.text(1), s.i64(2), static_cast<int>(s.i64(3))};
    }
    bool consumeTransfer(const std::string& codeHash, int64_t now) override {
        std::lock_guard lock(mu_);
        // Checking and marking in one UPDATE makes a code work once: of two competing calls, only
        // one still finds used=0.
        Stmt(db_, "UPDATE transfers SET used=1 WHERE code_hash=? AND used=0 AND expires>?")
            .bind(1, codeHash).bind(2, now).run();
        // The count belongs to the connection's latest change, so it must be read before mu_ is
        // released.
        return sqlite3_changes(db_) == 1;
    }
    void transferFailed(const std::string& codeHash, int maxFailures) override {
        std::lock_guard lock(mu_);
        // Expressions in SET see the old row, so failures+1 is the new count. With maxFailures 5
        // and 4 stored, this call sets used, after which transfer no longer finds the code.
        Stmt(db_,
             "UPDATE transfers SET failures=failures+1, used=CASE WHEN failures+1>=? THEN 1 ELSE used END "
             "WHERE code_hash=?")
            .bind(1, static_cast<int64_t>(maxFailures)).bind(2, codeHash).run();
    }

private:
    // BEGIN IMMEDIATE takes the write lock up front, so a transaction never
    // fails half-way on a lock; rolled back unless committed.
    struct Tx {
        // Needs mu_ held and no open transaction, as SQLite does not nest BEGIN. If it throws, the
        // destructor does not run, so no ROLLBACK is sent.
        explicit Tx(SqliteStorage& s) : s(s) { s.exec("BEGIN IMMEDIATE"); }
        ~Tx() {
            // Calls SQLite directly because exec can throw, and this may run while another
            // exception is unwinding.
            if (!done) sqlite3_exec(s.db_, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        void commit() {
            s.exec("COMMIT");
            // Set only after COMMIT succeeds, so a failed commit is still rolled back.
            done = true;
        }
        SqliteStorage& s;
        bool done = false;
    };

    void exec(const char* sql) {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            // SQLite allocated err, so the text is copied before it is freed.
            std::string why = err ? err : "unknown error";
            sqlite3_free(err);
            throw StorageError("sqlite: " + why);
        }
    }
    void migrate() {
        std::lock_guard lock(mu_);
        // All pending steps and their records share one transaction, so a failing step leaves the
        // database at its old version. A second process starting meanwhile waits for the write
        // lock, then reads the version the first one left.
        Tx tx(*this);
        exec("CREATE TABLE IF NOT EXISTS schema_migrations(version INTEGER PRIMARY KEY, applied INTEGER NOT NULL)");
        int64_t at = 0;
        {
            Stmt s(db_, "SELECT coalesce(max(version),0) FROM schema_migrations");
            s.step();
            at = s.i64(0);
        }
        const auto& steps = sqliteMigrations();
        if (at > static_cast<int64_t>(steps.size()))
            throw StorageError("sqlite: the database is at schema version " + std::to_string(at) +
                               ", newer than this server knows (" + std::to_string(steps.size()) + ")");
        // Version v is entry v - 1 of the list: a database at 3 with 5 steps runs entries 3 and 4
        // and records versions 4 and 5. Reordering or inserting entries would therefore make
        // existing databases skip or repeat steps.
        for (size_t v = static_cast<size_t>(at) + 1; v <= steps.size(); ++v) {
            exec(steps[v - 1]);
            // strftime returns text, which the INTEGER column converts to a number.
            Stmt(db_, "INSERT INTO schema_migrations(version, applied) VALUES(?, strftime('%s','now'))")
                .bind(1, static_cast<int64_t>(v)).run();
        }
        tx.commit();
    }
    // Opens no transaction of its own, so createAccount can include it in one; from addCredential
    // the single insert commits by itself.
    void insertCredential(const std::string& accountId, const std::string& credentialId,
                          const std::string& secretHash, int64_t now) {
        Stmt(db_, "INSERT INTO credentials(account_id, id, secret_hash, created) VALUES(?,?,?,?)")
            .bind(1, accountId).bind(2, credentialId).bind(3, secretHash).bind(4, now).run();
    }
    // savedgames holds just the latest version number, and the contents come from the matching
    // savedgame_versions row.
    std::optional<SavedGame> head(const std::string& accountId, const std::string& name) {
        Stmt s(db_, "SELECT version FROM savedgames WHERE account_id=? AND name=?");
        s.bind(1, accountId).bind(2, name);
        if (!s.step()) return std::nullopt;
        return row(accountId, name, s.i64(0));
    }
    std::optional<SavedGame> row(const std::string& accountId, const std::string& name, int64_t version) {
        Stmt s(db_,
               "SELECT data, description, played_ms, modified, version FROM savedgame_versions "
               "WHERE account_id=? AND name=? AND version=?");
        s.bind(1, accountId).bind(2, name).bind(3, version);
        if (!s.step()) return std::nullopt;
        return SavedGame{s.text(0), s.text(1), s.i64(2), s.i64(3), s.i64(4)};
    }
    // Both achievement queries must select id, progress and unlocked_at in this order.
    static Achievement readAchievement(Stmt& s) {
        Achievement a{s.text(0), s.real(1), std::nullopt};
        // i64 would read NULL as 0, so the check is what keeps a locked achievement from looking
        // unlocked at time zero.
        if (!s.isNull(2)) a.unlockedAt = s.i64(2);
        return a;
    }

    sqlite3* db_ = nullptr;
    std::mutex mu_;
};

}  // namespace

// The schema is already migrated when this returns, since the constructor does that work and
// throws if it fails.
std::unique_ptr<Storage> openSqlite(const std::string& path) { return std::make_unique<SqliteStorage>(path); }

}  // namespace chibiserver
