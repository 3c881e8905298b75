// Where the server keeps accounts, sessions, saved games, achievements and
// transfer codes. One interface, two backends: SQLite for one machine,
// PostgreSQL for several server processes sharing one database. Every
// method is safe to call from any request thread; times are milliseconds
// since the Unix epoch.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace chibiserver {

// A backend that cannot answer (connection lost, disk full): the request
// fails with 503 and nothing is changed.
struct StorageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct SavedGame {
    std::string data;
    std::string description;
    int64_t playedTimeMs = 0;
    int64_t modified = 0;
    int64_t version = 0;
};

struct SavedGameVersion {
    int64_t version = 0;
    std::string description;
    int64_t playedTimeMs = 0;
    int64_t modified = 0;
    int64_t size = 0;
};

struct Achievement {
    std::string id;
    double progress = 0;
    std::optional<int64_t> unlockedAt;
};

struct Transfer {
    std::string accountId;
    std::string passwordHash;
    int64_t expires = 0;
    int failures = 0;
};

enum class CommitStatus { Committed, Conflict };
struct CommitResult {
    CommitStatus status = CommitStatus::Committed;
    SavedGame current;  // the new copy, or on conflict the copy that stands
};

class Storage {
public:
    virtual ~Storage() = default;
    // The schema version the database is at after the migrations ran.
    virtual int schemaVersion() = 0;

    virtual void createAccount(const std::string& accountId, const std::string& credentialId,
                               const std::string& secretHash, int64_t now) = 0;
    virtual void addCredential(const std::string& accountId, const std::string& credentialId,
                               const std::string& secretHash, int64_t now) = 0;
    // The secret's hash of one of the account's credentials.
    virtual std::optional<std::string> credential(const std::string& accountId,
                                                  const std::string& credentialId) = 0;

    virtual void createSession(const std::string& tokenHash, const std::string& accountId, int64_t expires) = 0;
    // The account a token belongs to while it has not expired.
    virtual std::optional<std::string> sessionAccount(const std::string& tokenHash, int64_t now) = 0;
    // Drops expired sessions and transfer codes.
    virtual void purgeExpired(int64_t now) = 0;

    virtual std::optional<SavedGame> savedGame(const std::string& accountId, const std::string& name) = 0;
    // Commits `game` (its version is ignored) when the saved game is at
    // `expectedVersion` (0: none yet); keeps the newest `keep` versions.
    virtual CommitResult commit(const std::string& accountId, const std::string& name, int64_t expectedVersion,
                                const SavedGame& game, int keep) = 0;
    // Newest first; empty when the saved game does not exist.
    virtual std::vector<SavedGameVersion> versions(const std::string& accountId, const std::string& name) = 0;
    virtual std::optional<SavedGame> savedGameVersion(const std::string& accountId, const std::string& name,
                                                      int64_t version) = 0;

    virtual std::vector<Achievement> achievements(const std::string& accountId) = 0;
    // Raises the progress (never lowers it); sets the unlock time the first
    // time it reaches 100. Returns the record as it stands.
    virtual Achievement reportProgress(const std::string& accountId, const std::string& id, double progress,
                                       int64_t now) = 0;

    virtual void createTransfer(const std::string& codeHash, const std::string& accountId,
                                const std::string& passwordHash, int64_t expires) = 0;
    // An unused, unexpired transfer.
    virtual std::optional<Transfer> transfer(const std::string& codeHash, int64_t now) = 0;
    // Marks it used; false when another request used it first.
    virtual bool consumeTransfer(const std::string& codeHash, int64_t now) = 0;
    // Counts a wrong password; at `maxFailures` the code is used up.
    virtual void transferFailed(const std::string& codeHash, int maxFailures) = 0;
};

// "sqlite:PATH" or "postgresql://..." / "postgres://..."; runs the
// migrations. Throws StorageError with a reason a person can act on.
std::unique_ptr<Storage> openStorage(const std::string& url, int poolSize);

std::unique_ptr<Storage> openSqlite(const std::string& path);
std::unique_ptr<Storage> openPostgres(const std::string& url, int poolSize);

}  // namespace chibiserver
