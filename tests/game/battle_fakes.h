// Stand-ins for the two online clients in battle tests: an ad client that
// answers each show request later with the outcome the test chose, and a
// game-services client that records the achievements reported.
#pragma once
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/clients.h"
#include "platform/engine.h"

namespace battle_test {

class ScriptedAds : public platform::AdClient {
public:
    std::vector<std::string> placements;  // every show request, in order
    std::deque<platform::ShowResult> outcomes;  // next answers; Finished when empty
    float latency = 0.5f;                      // seconds of game time before the answer

    void Initialize(const std::string&, bool testMode) override {
        initialised = true;
        this->testMode = testMode;
    }
    void Show(const std::string& placementId, platform::ShowOptions options) override {
        placements.push_back(placementId);
        platform::ShowResult r = platform::ShowResult::Finished;
        if (!outcomes.empty()) {
            r = outcomes.front();
            outcomes.pop_front();
        }
        // Like the real client: the answer comes on the main thread, later.
        auto cb = std::move(options.resultCallback);
        platform::Engine::Current()->Post([cb, r] { if (cb) cb(r); }, latency);
    }
    bool initialised = false;
    bool testMode = true;
};

class RecordingServices : public platform::GameServicesClient {
public:
    std::vector<std::pair<std::string, double>> reports;

    void Initialize(const platform::ClientConfiguration&) override {}
    void Activate() override {}
    void Authenticate(std::function<void(bool)> answer) override { Later([answer] { answer(false); }); }
    void OpenWithAutomaticConflictResolution(const std::string&, platform::DataSource,
                                             platform::ConflictResolutionStrategy,
                                             std::function<void(platform::SavedGameStatus, platform::SavedGameHandle)>
                                                 answer) override {
        Later([answer] { answer(platform::SavedGameStatus::AuthenticationError, nullptr); });
    }
    void ReadBinaryData(platform::SavedGameHandle,
                        std::function<void(platform::SavedGameStatus, std::vector<uint8_t>)> answer) override {
        Later([answer] { answer(platform::SavedGameStatus::AuthenticationError, {}); });
    }
    void CommitUpdate(platform::SavedGameHandle, const platform::SavedGameMetadataUpdate&, std::vector<uint8_t>,
                      std::function<void(platform::SavedGameStatus, platform::SavedGameHandle)> answer) override {
        Later([answer] { answer(platform::SavedGameStatus::AuthenticationError, nullptr); });
    }
    bool IsOpen(const platform::SavedGameHandle&) override { return false; }
    int64_t TotalTimePlayedMs(const platform::SavedGameHandle&) override { return 0; }
    void ReportProgress(const std::string& id, double progress, std::function<void(bool)> answer) override {
        reports.emplace_back(id, progress);
        Later([answer] { if (answer) answer(true); });
    }
    void ShowAchievementsUI() override {}

private:
    static void Later(std::function<void()> fn) {
        if (platform::Engine* e = platform::Engine::Current()) e->Post(std::move(fn));
    }
};

}  // namespace battle_test
