// The game-services client of our own server (chibicup-server): an account
// made on the first sign-in and kept in the data folder (Account.json, for
// its owner's eyes only), a session token for its requests, saved games with
// versions, achievements, and moving the account to another device with a
// transfer code.
//
// Every request is answered exactly once, later, on the main thread (from
// the frame loop), never inside the call; with a failure where it cannot
// succeed, and with a time-out failure once `timeout` seconds have passed
// with the server unreachable or slow. Meanwhile failed exchanges are tried
// again with growing pauses. Events are the local client's: `cloud {op,
// name, ok}`, `achievement {id, progress, ok}`, plus `account {op, ok, ...}`.
#pragma once
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/clients.h"
#include "platform/local/local_services.h"
#include "platform/remote/http.h"

namespace platform {
class Engine;
}

namespace platform::remote {

struct RemoteServicesSettings {
    std::string server;   // checked by ParseServerAddress
    std::string caFile;   // an authority to trust instead of the system's
    std::string accountFile;  // empty: Account.json in the data folder
    double timeout = 30;  // seconds before a request is answered with a time-out
    // For tests, as the local client has them: seconds of game time added
    // before each answer, and kinds of request failed without asking.
    double latency = 0;
    std::set<local::ServiceFault> failing;
    // Headless runs: every frame waits for the exchanges in flight, so game
    // time does not run ahead of the network (see Transport::Pump).
    bool lockstep = false;
};

// The keys of an account on one server.
struct AccountKeys {
    std::string account, secret;
};

// Account.json: {"servers": {"<address>": {"account","secret"}}, "replaced": [...]}.
// An account that another replaced (a transfer code redeemed) stays in
// "replaced", so no progress is ever out of reach. A file that does not read
// is moved aside (".damaged"), never overwritten.
class AccountFile {
public:
    explicit AccountFile(std::string path) : path_(std::move(path)) {}
    std::optional<AccountKeys> Load(const std::string& server, std::string& problem) const;
    bool Store(const std::string& server, const AccountKeys& keys, std::string& problem) const;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

class RemoteGameServices : public GameServicesClient {
public:
    RemoteGameServices();
    ~RemoteGameServices() override;

    RemoteServicesSettings settings;
    std::vector<local::AchievementInfo> catalogue;

    // Connects to settings.server (checked first: false with the reason).
    bool Start(std::string& error);
    // The engine whose frames deliver the answers.
    void AttachTo(Engine& engine);

    void Initialize(const ClientConfiguration& config) override;
    void Activate() override;
    void Authenticate(std::function<void(bool success)> answer) override;
    void OpenWithAutomaticConflictResolution(const std::string& name, DataSource source,
                                             ConflictResolutionStrategy strategy,
                                             std::function<void(SavedGameStatus, SavedGameHandle)> answer) override;
    void ReadBinaryData(SavedGameHandle game,
                        std::function<void(SavedGameStatus, std::vector<uint8_t>)> answer) override;
    void CommitUpdate(SavedGameHandle game, const SavedGameMetadataUpdate& update, std::vector<uint8_t> data,
                      std::function<void(SavedGameStatus, SavedGameHandle)> answer) override;
    bool IsOpen(const SavedGameHandle& game) override;
    int64_t TotalTimePlayedMs(const SavedGameHandle& game) override;
    void ReportProgress(const std::string& achievementId, double progress,
                        std::function<void(bool)> answer) override;
    void ShowAchievementsUI() override;

    // Moving progress to another device. A code for this account, good for
    // one use with `password` (answered with the code and its life in
    // seconds, or an error for the player).
    struct TransferCode {
        bool ok = false;
        std::string code;
        int64_t expiresIn = 0;
        std::string error;
    };
    void RequestTransferCode(const std::string& password, std::function<void(TransferCode)> answer);
    // Takes over the account of a code: this device plays it from now on (its
    // own account kept in Account.json's "replaced"). What this run plays
    // is the old account's record: saved games stay closed to it until the
    // game starts again (ResetProcessState) and reads the new account's.
    void RedeemTransferCode(const std::string& code, const std::string& password,
                            std::function<void(bool ok, std::string error)> answer);

    bool SignedIn() const { return signedIn_; }
    std::string AccountPath() const;
    // The last failure's text (for the log and the player's notice).
    const std::string& LastError() const { return lastError_; }

    static constexpr const char* kAchievementsOverlay = "GameServicesAchievements";
    static constexpr const char* kCloseOperation = "GameServicesCloseAchievements";
    void CloseAchievementsUI();

    // A fresh process: signed out, no handles, nothing in flight.
    void ResetProcessState();

private:
    struct OpenGame {
        std::string name;
        std::string version;  // empty: none on the server yet
        std::vector<uint8_t> data;
        uint64_t account = 0;  // which account it was opened with
    };
    using Then = std::function<void(const HttpResponse&)>;
    // Sends now (with the session's token when `auth`), renewing the
    // session once when the server no longer knows the token.
    void Call(HttpRequest q, bool auth, Then then);
    void Send(HttpRequest q, Then then);
    void EnsureSession(SteadyClock::time_point deadline, std::function<void(bool ok, const HttpResponse&)> then);
    HttpRequest Request(const std::string& method, const std::string& path, std::string body = "") const;
    // Answers on the main thread at the earliest in the next frame, after the
    // test latency; a test latency over the time limit is a time-out.
    void Answer(std::function<void(SavedGameStatus)> fn, SavedGameStatus status);
    bool Fails(local::ServiceFault kind) const { return settings.failing.count(kind) != 0; }
    SavedGameStatus StatusOf(const HttpResponse& r) const;
    void PutVersion(const std::string& name, const std::string& ifMatch, const std::string& body, int round,
                    std::function<void(SavedGameStatus, std::string version)> then);

    std::unique_ptr<Transport> transport_;
    std::optional<ServerAddress> address_;
    bool signedIn_ = false;
    bool activated_ = false;
    ClientConfiguration config_;
    std::optional<AccountKeys> keys_;
    uint64_t accountGeneration_ = 1;  // grows when another account takes over
    // Another account took over: this run's record is the old account's, so
    // nothing more is opened until the game starts again on the new one.
    bool moved_ = false;
    std::string token_;
    SteadyClock::time_point tokenExpires_{};
    uint64_t nextHandle_ = 1;
    std::map<uint64_t, OpenGame> open_;
    std::string lastError_;
    std::vector<std::function<void(bool, const HttpResponse&)>> sessionWaiters_;
    std::shared_ptr<int> generation_;
};

}  // namespace platform::remote
