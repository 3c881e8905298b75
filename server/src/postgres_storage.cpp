// The shared backend: PostgreSQL through libpqxx, a pool of connections a
// process, any number of processes on one database. A commit locks its
// saved game's head row, so two servers committing the same saved game
// take turns and the second sees the first's version.
#include <pqxx/pqxx>

#include <condition_variable>
#include <mutex>

#include "migrations.h"
#include "storage.h"

namespace chibiserver {
namespace {

// Arbitrary, fixed: the advisory lock that lets one process migrate at a time.
constexpr long kMigrationLock = 0x43686962;

// Prepared statements belong to one connection, so each connection must pass through here before
// it runs any of them by name. PostgreSQL checks the tables when it prepares, so the schema has to
// exist first.
void prepareAll(pqxx::connection& c) {
    c.prepare("credential_add", "INSERT INTO credentials(account_id, id, secret_hash, created) VALUES($1,$2,$3,$4)");
    c.prepare("account_add", "INSERT INTO accounts(id, created) VALUES($1,$2)");
    c.prepare("credential", "SELECT secret_hash FROM credentials WHERE account_id=$1 AND id=$2");
    c.prepare("session_add", "INSERT INTO sessions(token_hash, account_id, expires) VALUES($1,$2,$3)");
    // A session whose expiry equals now is already invalid; the purge below uses the matching <=,
    // so it never deletes one this query would still accept.
    c.prepare("session", "SELECT account_id FROM sessions WHERE token_hash=$1 AND expires>$2");
    c.prepare("purge_sessions", "DELETE FROM sessions WHERE expires<=$1");
    c.prepare("purge_transfers", "DELETE FROM transfers WHERE expires<=$1 OR used<>0");
    // Version 0 is the placeholder that head_make inserts, so it is not reported as a saved game.
    c.prepare("head", "SELECT version FROM savedgames WHERE account_id=$1 AND name=$2 AND version>0");
    c.prepare("head_make",
              "INSERT INTO savedgames(account_id, name, version) VALUES($1,$2,0) ON CONFLICT DO NOTHING");
    c.prepare("head_lock", "SELECT version FROM savedgames WHERE account_id=$1 AND name=$2 FOR UPDATE");
    c.prepare("head_set", "UPDATE savedgames SET version=$3 WHERE account_id=$1 AND name=$2");
    c.prepare("version_add",
              "INSERT INTO savedgame_versions(account_id, name, version, data, description, played_ms, modified) "
              "VALUES($1,$2,$3,$4,$5,$6,$7)");
    c.prepare("version_prune", "DELETE FROM savedgame_versions WHERE account_id=$1 AND name=$2 AND version<=$3");
    c.prepare("version",
              "SELECT data, description, played_ms, modified, version FROM savedgame_versions "
              "WHERE account_id=$1 AND name=$2 AND version=$3");
    c.prepare("versions",
              "SELECT version, description, played_ms, modified, octet_length(data) FROM savedgame_versions "
              "WHERE account_id=$1 AND name=$2 ORDER BY version DESC");
    c.prepare("achievements", "SELECT id, progress, unlocked_at FROM achievements WHERE account_id=$1 ORDER BY id");
    // Progress never falls and the first unlock time stays: 40 reported after 60 leaves 60, and a
    // second report of 100 keeps the earlier time.
    const char* upsert =
        "INSERT INTO achievements(account_id, id, progress, unlocked_at) VALUES($1,$2,$3,$4) "
        "ON CONFLICT(account_id, id) DO UPDATE SET progress=GREATEST(achievements.progress, EXCLUDED.progress), "
        "unlocked_at=COALESCE(achievements.unlocked_at, EXCLUDED.unlocked_at) RETURNING id, progress, unlocked_at";
    c.prepare("achievement_set", upsert);
    c.prepare("transfer_add",
              "INSERT INTO transfers(code_hash, account_id, password_hash, expires) VALUES($1,$2,$3,$4)");
    c.prepare("transfer",
              "SELECT account_id, password_hash, expires, failures FROM transfers "
              "WHERE code_hash=$1 AND used=0 AND expires>$2");
    // The test for used=0 sits in the update itself, so of two requests with one code only the
    // first changes a row.
    c.prepare("transfer_use", "UPDATE transfers SET used=1 WHERE code_hash=$1 AND used=0 AND expires>$2");
    // The right-hand sides read the row as it was, hence failures+1 in both places: with a limit
    // of 5 and 4 failures stored, this writes 5 and marks the code used.
    c.prepare("transfer_fail",
              "UPDATE transfers SET failures=failures+1, used=CASE WHEN failures+1>=$2 THEN 1 ELSE used END "
              "WHERE code_hash=$1");
}

// Each operation borrows a connection through run and works in a transaction of its own. A
// transaction that ends without commit is rolled back, which is why the plain reads below do not
// commit. The mutex guards the pool's bookkeeping only and is not held while a query runs.
class PostgresStorage final : public Storage {
    // For writes of a single statement whose result does not matter.
    template <typename... Args>
    void exec0(const char* stmt, Args&&... args) {
        run([&](pqxx::connection& c) {
            pqxx::work w(c);
            w.exec_prepared(stmt, std::forward<Args>(args)...);
            w.commit();
            return 0;
        });
    }

    // Borrows a connection for `fn`; a connection that broke is dropped and
    // made anew by a later request, so the server rides out a database
    // restart with 503s instead of stopping.
    template <typename Fn>
    auto run(Fn&& fn) {
        // Stays null when no idle connection was found; this call then owns a reserved place in
        // the pool and opens the connection itself.
        std::unique_ptr<pqxx::connection> c;
        {
            std::unique_lock lock(mu_);
            // Waits without a time limit until a connection is idle or the pool may grow.
            cv_.wait(lock, [&] { return !idle_.empty() || made_ < size_; });
            if (!idle_.empty()) {
                c = std::move(idle_.back());
                idle_.pop_back();
            } else {
                // Counted before connecting, so the slow connect happens outside the lock and
                // parallel callers still cannot exceed size_.
                ++made_;
            }
        }
        // Gives the place back on every way out. It is declared outside the try block, so it runs
        // after the catch handlers and sees the reset pointer. A null or closed connection lowers
        // made_, which lets a later caller open a fresh one. One place becomes free, so waking one
        // waiter is enough.
        struct Return {
            PostgresStorage& s;
            std::unique_ptr<pqxx::connection>& c;
            ~Return() {
                std::lock_guard lock(s.mu_);
                if (c && c->is_open()) s.idle_.push_back(std::move(c));
                else --s.made_;
                s.cv_.notify_one();
            }
        } giveBack{*this, c};
        try {
            if (!c) c = connect(true);
            return fn(*c);
        } catch (const pqxx::broken_connection& e) {
            // Drops the connection so that giveBack frees its place instead of returning it to the
            // pool. This handler must precede the next one, because broken_connection derives from
            // failure.
            c.reset();
            throw StorageError(std::string("postgresql: connection lost: ") + e.what());
        } catch (const pqxx::failure& e) {
            // A failed statement does not mean a lost connection: if it is still open, it goes
            // back to the pool.
            throw StorageError(std::string("postgresql: ") + e.what());
        }
    }


public:
    // The first connection is opened at once, so an unreachable database fails the start and not
    // the first request. It connects without preparing, because on a new database the tables only
    // exist after migrate.
    PostgresStorage(const std::string& url, int poolSize) : url_(url) {
        try {
            auto first = connect(false);
            migrate(*first);
            prepareAll(*first);
            idle_.push_back(std::move(first));
        } catch (const pqxx::failure& e) {
            throw StorageError(std::string("postgresql: ") + e.what());
        }
        size_ = poolSize;
        // Counts the connection put into idle_ above; the others are opened on demand.
        made_ = 1;
    }

    int schemaVersion() override {
        return run([&](pqxx::connection& c) {
            pqxx::work w(c);
            auto r = w.exec("SELECT coalesce(max(version),0) FROM schema_migrations");
            return r[0][0].as<int>();
        });
    }

    void createAccount(const std::string& accountId, const std::string& credentialId, const std::string& secretHash,
                       int64_t now) override {
        // Both rows are written in one transaction, so no account is left without its credential.
        // The account goes first because the credential references it.
        run([&](pqxx::connection& c) {
            pqxx::work w(c);
            w.exec_prepared("account_add", accountId, now);
            w.exec_prepared("credential_add", accountId, credentialId, secretHash, now);
            w.commit();
            return 0;
        });
    }
    void addCredential(const std::string& accountId, const std::string& credentialId, const std::string& secretHash,
                       int64_t now) override {
        exec0("credential_add", accountId, credentialId, secretHash, now);
    }
    std::optional<std::string> credential(const std::string& accountId, const std::string& credentialId) override {
        return run([&](pqxx::connection& c) -> std::optional<std::string> {
            pqxx::work w(c);
            auto r = w.exec_prepared("credential", accountId, credentialId);
            if (r.empty()) return std::nullopt;
            return r[0][0].as<std::string>();
        });
    }

    void createSession(const std::string& tokenHash, const std::string& accountId, int64_t expires) override {
        exec0("session_add", tokenHash, accountId, expires);
    }
    std::optional<std::string> sessionAccount(const std::string& tokenHash, int64_t now) override {
        return run([&](pqxx::connection& c) -> std::optional<std::string> {
            pqxx::work w(c);
            auto r = w.exec_prepared("session", tokenHash, now);
            if (r.empty()) return std::nullopt;
            return r[0][0].as<std::string>();
        });
    }
    void purgeExpired(int64_t now) override {
        run([&](pqxx::connection& c) {
            pqxx::work w(c);
            w.exec_prepared("purge_sessions", now);
            w.exec_prepared("purge_transfers", now);
            w.commit();
            return 0;
        });
    }

    // With a snapshot for each statement, a commit between the two reads could prune the version
    // the head had named: keeping 1, a commit of version 8 deletes 7, and the game would seem to
    // be missing.
    std::optional<SavedGame> savedGame(const std::string& accountId, const std::string& name) override {
        return run([&](pqxx::connection& c) -> std::optional<SavedGame> {
            // One snapshot for the head and its row.
            pqxx::transaction<pqxx::repeatable_read> w(c);
            auto h = w.exec_prepared("head", accountId, name);
            if (h.empty()) return std::nullopt;
            return row(w, accountId, name, h[0][0].as<int64_t>());
        });
    }

    // Stores a new version only if the caller has seen the latest one; expectedVersion is 0 for a
    // game with no version yet. On a mismatch nothing is written, and the result carries the
    // stored game, so the caller can see what it collided with.
    CommitResult commit(const std::string& accountId, const std::string& name, int64_t expectedVersion,
                        const SavedGame& game, int keep) override {
        return run([&](pqxx::connection& c) {
            pqxx::work w(c);
            // FOR UPDATE can only lock a row that exists. Making the head first means two first
            // commits also queue on one row: the second waits, then reads version 1 and gets a
            // conflict.
            w.exec_prepared("head_make", accountId, name);
            int64_t current = w.exec_prepared("head_lock", accountId, name)[0][0].as<int64_t>();
            CommitResult r;
            if (current != expectedVersion) {
                r.status = CommitStatus::Conflict;
                // At 0 there is no stored game to return. The rollback also removes a placeholder
                // head made just now.
                if (current > 0)
                    if (auto g = row(w, accountId, name, current)) r.current = std::move(*g);
                return r;  // rolled back
            }
            const int64_t next = current + 1;
            // binarystring passes the data as bytes, so zero bytes inside it survive.
            w.exec_prepared("version_add", accountId, name, next, pqxx::binarystring(game.data), game.description,
                            game.playedTimeMs, game.modified);
            w.exec_prepared("head_set", accountId, name, next);
            // Leaves the newest `keep` versions: with keep 20 and next 25, versions up to 5 go and
            // 6 to 25 stay. While next is at most keep, nothing is deleted.
            w.exec_prepared("version_prune", accountId, name, next - keep);
            w.commit();
            r.current = game;
            // Overrides whatever version the caller had put into game.
            r.current.version = next;
            return r;
        });
    }

    // Newest first, without the data itself: the database computes the size, so no blob is
    // transferred. An unknown game gives an empty list.
    std::vector<SavedGameVersion> versions(const std::string& accountId, const std::string& name) override {
        return run([&](pqxx::connection& c) {
            pqxx::work w(c);
            std::vector<SavedGameVersion> out;
            for (const auto& f : w.exec_prepared("versions", accountId, name))
                out.push_back({f[0].as<int64_t>(), f[1].as<std::string>(), f[2].as<int64_t>(), f[3].as<int64_t>(),
                               f[4].as<int64_t>()});
            return out;
        });
    }
    // Empty for a version that never existed and for one already pruned.
    std::optional<SavedGame> savedGameVersion(const std::string& accountId, const std::string& name,
                                              int64_t version) override {
        return run([&](pqxx::connection& c) {
            pqxx::work w(c);
            return row(w, accountId, name, version);
        });
    }

    std::vector<Achievement> achievements(const std::string& accountId) override {
        return run([&](pqxx::connection& c) {
            pqxx::work w(c);
            std::vector<Achievement> out;
            for (const auto& f : w.exec_prepared("achievements", accountId)) out.push_back(readAchievement(f));
            return out;
        });
    }
    Achievement reportProgress(const std::string& accountId, const std::string& id, double progress,
                               int64_t now) override {
        return run([&](pqxx::connection& c) {
            pqxx::work w(c);
            // The unlock time is passed only from 100 up; otherwise a null goes in, and COALESCE
            // keeps any time already stored.
            pqxx::result r = progress >= 100.0 ? w.exec_prepared("achievement_set", accountId, id, progress, now)
                                               : w.exec_prepared("achievement_set", accountId, id, progress, nullptr);
            w.commit();
            // The upsert returns a row whether it inserted or updated, so r[0] exists. It holds
            // the merged values, which may be higher than the progress just reported.
            return readAchievement(r[0]);
        });
    }

    void createTransfer(const std::string& codeHash, const std::string& accountId, const std::string& passwordHash,
                        int64_t expires) override {
        exec0("transfer_add", codeHash, accountId, passwordHash, expires);
    }
    // Only reads: the code stays valid until consumeTransfer marks it used, failures reach their
    // limit or it expires.
    std::optional<Transfer> transfer(const std::string& codeHash, int64_t now) override {
        return run([&](pqxx::connection& c) -> std::optional<Transfer> {
            pqxx::work w(c);
            auto r = w.exec_prepared("transfer", codeHash, now);
            if (r.empty()) return std::nullopt;
            return Transfer{r[0][0].as<std::string>(), r[0][1].as<std::string>(), r[0][2].as<int64_t>(),
                            r[0][3].as<int>()};
        });
    }
    // True for one caller only. A parallel update waits for the row lock, then finds used already
    // set, changes no row and returns false.
    bool consumeTransfer(const std::string& codeHash, int64_t now) override {
        return run([&](pqxx::connection& c) {
            pqxx::work w(c);
            auto r = w.exec_prepared("transfer_use", codeHash, now);
            w.commit();
            return r.affected_rows() == 1;
        });
    }
    // An unknown code matches no row and raises no error.
    void transferFailed(const std::string& codeHash, int maxFailures) override {
        exec0("transfer_fail", codeHash, maxFailures);
    }

private:
    // `prepared` is false only for the constructor's first connection, which prepares after
    // migrating.
    std::unique_ptr<pqxx::connection> connect(bool prepared) {
        auto c = std::make_unique<pqxx::connection>(url_);
        if (prepared) prepareAll(*c);
        return c;
    }

    // Runs all outstanding steps in one transaction. PostgreSQL rolls back schema changes too, so
    // a failing step leaves the database at its former version.
    void migrate(pqxx::connection& c) {
        pqxx::work w(c);
        // Taken before anything is read and released when the transaction ends: a second process
        // starting meanwhile waits here, then finds the steps already recorded.
        w.exec("SELECT pg_advisory_xact_lock(" + std::to_string(kMigrationLock) + ")");
        w.exec("CREATE TABLE IF NOT EXISTS schema_migrations(version INTEGER PRIMARY KEY, applied BIGINT NOT NULL)");
        const int at = w.exec("SELECT coalesce(max(version),0) FROM schema_migrations")[0][0].as<int>();
        const auto& steps = postgresMigrations();
        // A database ahead of this list may have tables these statements do not fit, so the start
        // is refused.
        if (at > static_cast<int>(steps.size()))
            throw StorageError("postgresql: the database is at schema version " + std::to_string(at) +
                               ", newer than this server knows (" + std::to_string(steps.size()) + ")");
        // Versions count from 1 and the list from 0: at version 0, steps[0] runs and is recorded
        // as 1; a database already at the last version skips the loop.
        for (size_t v = static_cast<size_t>(at) + 1; v <= steps.size(); ++v) {
            w.exec(steps[v - 1]);
            w.exec_params("INSERT INTO schema_migrations(version, applied) VALUES($1, extract(epoch from now())::bigint)",
                          static_cast<int>(v));
        }
        w.commit();
    }

    // Takes the base transaction type, so both the repeatable-read transaction in savedGame and
    // the plain ones can pass theirs. The column order of the "version" statement must match the
    // field order of SavedGame.
    static std::optional<SavedGame> row(pqxx::transaction_base& w, const std::string& accountId, const std::string& name,
                                        int64_t version) {
        auto r = w.exec_prepared("version", accountId, name, version);
        if (r.empty()) return std::nullopt;
        pqxx::binarystring data(r[0][0]);
        return SavedGame{data.str(), r[0][1].as<std::string>(), r[0][2].as<int64_t>(), r[0][3].as<int64_t>(),
                         r[0][4].as<int64_t>()};
    }
    // Serves the "achievements" query and the upsert's RETURNING list, so both must keep the order
    // id, progress, unlocked_at.
    static Achievement readAchievement(const pqxx::row& f) {
        Achievement a{f[0].as<std::string>(), f[1].as<double>(), std::nullopt};
        if (!f[2].is_null()) a.unlockedAt = f[2].as<int64_t>();
        return a;
    }

private:
    std::string url_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<std::unique_ptr<pqxx::connection>> idle_;
    // made_ counts idle, borrowed and just-opening connections together and stays within size_;
    // both it and idle_ change under mu_ once the constructor is done.
    int size_ = 1, made_ = 0;
};

}  // namespace

// Returns only after connecting and migrating, so failures there surface here as exceptions.
std::unique_ptr<Storage> openPostgres(const std::string& url, int poolSize) {
    return std::make_unique<PostgresStorage>(url, poolSize);
}

}  // namespace chibiserver
