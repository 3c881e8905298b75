// The two online clients the game talks to, as interfaces. Every answer comes
// later, on the main thread, through the callback given with the request; a
// client answers every request, with a failure where it cannot succeed.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// ---- game services -------------------------------------------------------

struct ClientConfiguration {
    bool savedGamesEnabled = false;
};

enum class SavedGameStatus { Success, InternalError, AuthenticationError, TimeoutError, BadInputError };
enum class DataSource { ReadCacheOrNetwork, ReadNetworkOnly };
enum class ConflictResolutionStrategy { UseLongestPlaytime, UseOriginal, UseUnmerged };

// What a saved-game handle tells: its name, whether commits may go to it,
// and the total played time it carried when it was opened.
struct SavedGameMetadata {
    uint64_t id = 0;
    std::string filename;
    std::string description;
    int64_t totalTimePlayedMs = 0;
    bool isOpen = false;
};
using SavedGameHandle = std::shared_ptr<SavedGameMetadata>;

struct SavedGameMetadataUpdate {
    int64_t playedTimeMs = 0;
    std::string description;
    // The copy this commit replaces holds progress the committing device
    // never had: keep it as a version the player can go back to. A client
    // that cannot keep it fails the commit rather than lose it.
    bool keepReplaced = false;
};

class GameServicesClient {
public:
    virtual ~GameServicesClient() = default;
    virtual void Initialize(const ClientConfiguration& config) = 0;
    virtual void Activate() = 0;
    virtual void Authenticate(std::function<void(bool success)> answer) = 0;
    virtual void OpenWithAutomaticConflictResolution(
        const std::string& name, DataSource source, ConflictResolutionStrategy strategy,
        std::function<void(SavedGameStatus, SavedGameHandle)> answer) = 0;
    virtual void ReadBinaryData(SavedGameHandle game,
                                std::function<void(SavedGameStatus, std::vector<uint8_t>)> answer) = 0;
    virtual void CommitUpdate(SavedGameHandle game, const SavedGameMetadataUpdate& update,
                              std::vector<uint8_t> data,
                              std::function<void(SavedGameStatus, SavedGameHandle)> answer) = 0;
    virtual bool IsOpen(const SavedGameHandle& game) = 0;
    virtual int64_t TotalTimePlayedMs(const SavedGameHandle& game) = 0;
    virtual void ReportProgress(const std::string& achievementId, double progress,
                                std::function<void(bool)> answer) = 0;
    virtual void ShowAchievementsUI() = 0;
};

// ---- rewarded ads --------------------------------------------------------

enum class ShowResult { Failed, Skipped, Finished };

struct ShowOptions {
    std::function<void(ShowResult)> resultCallback;
};

class AdClient {
public:
    virtual ~AdClient() = default;
    virtual void Initialize(const std::string& gameId, bool testMode) = 0;
    virtual void Show(const std::string& placementId, ShowOptions options) = 0;
};

// The clients in use (set by the composition root); nullptr until then.
GameServicesClient* Services();
void SetServices(GameServicesClient* c);
AdClient* Ads();
void SetAds(AdClient* c);

const char* ToString(ShowResult r);

}  // namespace platform
