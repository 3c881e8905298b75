// Our game-services client: a local profile that signs in, saved games kept
// in a folder of their own (saved_game_store.h), achievements and their
// progress beside them, and an achievements screen drawn over the game.
//
// Every request is answered later on the main thread through Engine::Post
// (at the earliest in the next frame), never inside the call, and every
// request is answered: with a failure where it cannot succeed, with a
// timeout failure where it would take longer than `timeout`. For testing it
// can start signed out, be slow, or fail any kind of request.
// Each answer is reported as an event: `log` for sign-in is the game's own;
// the client adds `cloud {op, name, ok}` and `achievement {id, progress, ok}`.
#pragma once
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/clients.h"
#include "platform/local/saved_game_store.h"

namespace platform::local {

enum class ServiceFault { SignIn, Open, Read, Commit, Report };
const char* ToString(ServiceFault f);
// "signin", "open", "read", "commit", "report"; false for anything else.
bool ParseServiceFault(const std::string& text, ServiceFault& out);

struct AchievementInfo {
    std::string id, name, description;
};

struct LocalServicesSettings {
    bool signInOk = true;
    std::string folder;              // empty: "SavedGames" in the data folder
    std::string profile = "Player";
    double latency = 0;              // seconds before an answer; 0: next frame
    double timeout = 30;             // slower than this: answered with a failure
    std::set<ServiceFault> failing;  // kinds of request that fail
};

class LocalGameServices : public GameServicesClient {
public:
    LocalGameServices();
    ~LocalGameServices() override;

    LocalServicesSettings settings;
    // The achievements as the console lists them (ids and display names).
    std::vector<AchievementInfo> catalogue;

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

    std::string Folder() const;
    // The kept versions of a saved game in the folder, newest first: copies
    // a commit replaced and versions conflict resolution passed over (for
    // the settings screen's restore list; see SavedGameStore::KeptVersions).
    std::vector<SavedGameStore::KeptVersion> KeptVersions(const std::string& name) const;
    bool SignedIn() const { return signedIn_; }
    // Stored progress 0..100 of an achievement, -1 when never reported.
    double Progress(const std::string& id) const;
    // The achievements screen: object "GameServicesAchievements" at the
    // scene root; its Close button calls "GameServicesCloseAchievements".
    static constexpr const char* kAchievementsOverlay = "GameServicesAchievements";
    static constexpr const char* kCloseOperation = "GameServicesCloseAchievements";
    void CloseAchievementsUI();

    // A fresh process: signed out, no open handles; answers already posted
    // are dropped.
    void ResetProcessState();

private:
    struct OpenGame {
        std::string name;
        SavedGameRecord record;  // as opened: what a read returns
        std::optional<FileVersion> seen;  // the stored file it came from, as it was
    };
    // Posts `fn` for later; `failed` tells it whether this request fails
    // (fault switched on, or slower than the timeout).
    void Later(ServiceFault kind, std::function<void(SavedGameStatus failure)> fn);
    bool Fails(ServiceFault kind) const { return settings.failing.count(kind) != 0; }
    struct AchievementState {
        double progress = 0;
        std::string unlocked;  // local time of reaching 100, or empty
    };
    std::map<std::string, AchievementState> LoadAchievements() const;
    bool SaveAchievements(const std::map<std::string, AchievementState>& all) const;
    std::string AchievementsPath() const;
    std::string Now() const;

    bool signedIn_ = false;
    bool activated_ = false;
    ClientConfiguration config_;
    uint64_t nextHandle_ = 1;
    std::map<uint64_t, OpenGame> open_;
    std::shared_ptr<int> generation_;  // answers carry it; a reset makes them void
};

}  // namespace platform::local
