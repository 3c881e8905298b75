// A small rig for the services: an engine whose "Boot" scene runs the real
// SceneLoader and whose "Main" is an empty scene, our local game-services and
// ad clients over a temporary folder, events captured.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/services_setup.h"
#include "common/run_game.h"
#include "platform/clock.h"
#include "platform/engine.h"
#include "platform/files.h"
#include "platform/local/local_ads.h"
#include "platform/local/local_services.h"
#include "services/ad_manager.h"
#include "services/google_play_manager.h"
#include "services/gpgs_ids.h"
#include "services/scene_loader.h"

namespace services_test {

using namespace platform;

// Forwards to a real client and keeps what the game asked of it.
class RecordingServices : public GameServicesClient {
public:
    // The inner client is kept by reference and not owned, so it has to outlive this object.
    explicit RecordingServices(GameServicesClient& inner) : inner_(inner) {}
    // A copy of one commit request, taken when it is made: a commit the inner client goes on to
    // refuse is listed too, so the list tells what was asked and not what was stored.
    struct Commit {
        std::string text;
        int64_t playedTimeMs;
        std::string description;
    };
    std::vector<Commit> commits;
    std::vector<std::pair<std::string, double>> reports;
    // Counts the requests to open, whether or not they succeed.
    int opens = 0;

    void Initialize(const ClientConfiguration& c) override { inner_.Initialize(c); }
    void Activate() override { inner_.Activate(); }
    void Authenticate(std::function<void(bool)> a) override { inner_.Authenticate(std::move(a)); }
    void OpenWithAutomaticConflictResolution(const std::string& n, DataSource d, ConflictResolutionStrategy s,
                                             std::function<void(SavedGameStatus, SavedGameHandle)> a) override {
        ++opens;
        inner_.OpenWithAutomaticConflictResolution(n, d, s, std::move(a));
    }
    void ReadBinaryData(SavedGameHandle g, std::function<void(SavedGameStatus, std::vector<uint8_t>)> a) override {
        inner_.ReadBinaryData(std::move(g), std::move(a));
    }
    void CommitUpdate(SavedGameHandle g, const SavedGameMetadataUpdate& u, std::vector<uint8_t> data,
                      std::function<void(SavedGameStatus, SavedGameHandle)> a) override {
        // The bytes are copied into text before the forward, because the next line moves data away
        // and leaves nothing dependable to record.
        commits.push_back({std::string(data.begin(), data.end()), u.playedTimeMs, u.description});
        inner_.CommitUpdate(std::move(g), u, std::move(data), std::move(a));
    }
    bool IsOpen(const SavedGameHandle& g) override { return inner_.IsOpen(g); }
    int64_t TotalTimePlayedMs(const SavedGameHandle& g) override { return inner_.TotalTimePlayedMs(g); }
    void ReportProgress(const std::string& id, double p, std::function<void(bool)> a) override {
        // Kept in call order with repeats, and before the inner client has answered.
        reports.push_back({id, p});
        inner_.ReportProgress(id, p, std::move(a));
    }
    void ShowAchievementsUI() override { inner_.ShowAchievementsUI(); }

private:
    GameServicesClient& inner_;
};

// Members are destroyed in reverse order of declaration, so the folder goes last and the recorder
// goes before the client it refers to. Keep that order when adding members.
struct Rig {
    testing_support::TempDir dir;
    std::unique_ptr<Engine> engine;
    local::LocalGameServices client;
    RecordingServices recorder{client};
    local::LocalAds ads;
    static constexpr double kFrame = 1.0 / 60.0;

    // The data path, the clock and the process-wide state are set before the engine is made. The
    // clock starts at noon on 23 December 2026, so results do not hang on the day the tests run.
    Rig() {
        files::SetPersistentDataPath(dir.path + "/data");
        Clock::UseSetTime(CivilTime{2026, 12, 23, 12, 0, 0});
        ResetAll();
        engine = std::make_unique<Engine>(1);
        engine->events.capture = true;
        // Any name but "Boot" gives an empty scene, so a mistyped scene name loads without
        // complaint and shows only in SceneName().
        engine->sceneBuilder = [](const std::string& name) {
            auto s = std::make_unique<Scene>(name);
            if (name == "Boot") {
                Object* o = s->Root()->AddChild("SceneLoader");
                auto* loader = o->AddScript<SceneLoader>();
                // Start waits for the scene's own start instead of running while the scene is
                // still being built. The handler holds a bare pointer to the loader, so it must
                // not outlive the scene.
                s->onStart.push_back([loader] { loader->Start(); });
            }
            return s;
        };
        client.catalogue = {{GooglePlayManager::AchievementId(0), "Beginner Cup", "Clear the Beginner Cup"},
                            {GooglePlayManager::AchievementId(3), "Elite Cup", "Clear the Elite Cup"}};
        // The game is given the recorder, not the client, so its requests are noted on their way.
        // A test can still set up the client directly.
        SetServices(&recorder);
        SetAds(&ads);
    }
    // The engine goes first, while the services and ads are still registered. The global pointers
    // are then cleared before the members they point to are destroyed.
    ~Rig() {
        engine.reset();  // pending answers go with it
        SetServices(nullptr);
        SetAds(nullptr);
        ResetAll();
    }
    static void ResetAll() { app::ResetProcessState(); }
    std::string SavedGamesDir() const { return dir.path + "/data/SavedGames"; }

    // Loads the scene and steps one frame; the loader usually needs more, which is what BootToMain
    // runs.
    void Boot() { engine->LoadScene("Boot"); Frame(); }
    void Frame() { engine->StepSeconds(kFrame); }
    void Frames(int n) { for (int i = 0; i < n; ++i) Frame(); }
    // Frames until the game time reaches t (within a frame).
    void Until(double t) {
        while (FlicksToSeconds(engine->Now()) + kFrame / 2 < t) Frame();
    }
    std::string SceneName() { return engine->ActiveScene() ? engine->ActiveScene()->Name() : ""; }
    // Boots and runs until the main scene is shown (or gives up after 60 s).
    void BootToMain() {
        Boot();
        // 3600 frames at 1/60 s make the 60 s limit.
        for (int i = 0; i < 3600 && SceneName() != "Main"; ++i) Frame();
        // A failed ASSERT leaves only this helper; the calling test runs on unless it checks for
        // the failure itself.
        ASSERT_EQ(SceneName(), "Main");
    }
    // Returns copies in the order captured, each with its time added under "t", which would
    // replace a field of that name.
    std::vector<Json> EventsOf(const std::string& kind) const {
        std::vector<Json> out;
        for (auto& e : engine->events.captured) {
            if (e.kind != kind) continue;
            Json j = e.fields;
            j["t"] = e.t;
            out.push_back(j);
        }
        return out;
    }
    // Puts a record in the folder as if an earlier session had saved it. With file given, the
    // record keeps its name but lies under another file name, where StoredSavedGame(name) does not
    // look.
    void StoreSavedGame(const std::string& name, const std::string& text, int64_t playedMs,
                        const std::string& file = "") {
        local::SavedGameRecord r;
        r.name = name;
        r.revision = 1;
        r.playedTimeMs = playedMs;
        r.description = "Saved game at 2026/12/01 09:00:00";
        r.data.assign(text.begin(), text.end());
        // The folder may not exist yet when a test stores a game before booting.
        files::Fs().MakeDirs(SavedGamesDir());
        ASSERT_TRUE(files::WriteAllTextAtomic(SavedGamesDir() + "/" + (file.empty() ? name + ".savedgame" : file),
                                              local::EncodeSavedGame(r)));
    }
    // A missing file gives nullopt; otherwise the answer is whatever the decoder makes of the
    // text.
    std::optional<local::SavedGameRecord> StoredSavedGame(const std::string& name) {
        auto text = files::ReadAllText(SavedGamesDir() + "/" + name + ".savedgame");
        return text ? local::DecodeSavedGame(*text) : std::nullopt;
    }
};

}  // namespace services_test
