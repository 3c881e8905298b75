// Our rewarded-video ad client. `Show` plays a short full-screen countdown
// "video" (scene UI over the game, object "AdVideo" at the scene root) with
// a Skip button, and reports Finished when the countdown runs out, Skipped
// when Skip is pressed, Failed when no video can be shown (not initialised,
// one already playing, told to fail, or the scene went away meanwhile).
// Every request is answered once, later, on the main thread; each answer is
// reported as an `ad {placement, result}` event.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/clients.h"

namespace platform::local {

// How the next show requests end when nobody presses anything: Finished
// plays the video to the end, Skipped plays it and skips after a second,
// Failed has no video to show.
bool ParseShowResult(const std::string& text, ShowResult& out);  // finished|skipped|failed (or finish|skip|fail)

class LocalAds : public AdClient {
public:
    LocalAds();
    ~LocalAds() override;

    ShowResult outcome = ShowResult::Finished;  // every request, unless...
    std::optional<ShowResult> nextOutcome;      // ...this one-off for the next
    double videoSeconds = 5;
    double skipAfterSeconds = 1;  // when the outcome is Skipped

    void Initialize(const std::string& gameId, bool testMode) override;
    void Show(const std::string& placementId, ShowOptions options) override;

    static constexpr const char* kOverlay = "AdVideo";
    static constexpr const char* kSkipOperation = "AdSkip";
    // The Skip button.
    void Skip();
    bool Playing() const { return playing_ != nullptr; }
    bool Initialized() const { return initialized_; }
    const std::string& GameId() const { return gameId_; }
    bool TestMode() const { return testMode_; }

    void ResetProcessState();

private:
    struct Video;
    void Tick(uint64_t id);
    void End(ShowResult r);
    void AnswerLater(const std::string& placement, ShowOptions options, ShowResult r);

    bool initialized_ = false;
    bool testMode_ = false;
    std::string gameId_;
    std::unique_ptr<Video> playing_;
    uint64_t nextId_ = 1;
    std::shared_ptr<int> generation_;
};

}  // namespace platform::local
