// Scripts and button operations of the platform services, and the local
// clients behind them.
#include "app/scripts.h"
#include "app/services_setup.h"
#include "flow/game_controller.h"
#include "flow/settings_screen.h"
#include "services/ad_manager.h"
#include "services/google_play_manager.h"
#include "services/gpgs_ids.h"
#include "services/scene_loader.h"
#include "platform/files.h"
#include "platform/overlay.h"

namespace app {

using namespace platform;

local::LocalGameServices& LocalServices() {
    static local::LocalGameServices client = [] {
        local::LocalGameServices c;
        // What the console lists for this game, shown on the achievements screen.
        c.catalogue = {
            {GPGSIds::achievement_beginner_cup_cleared, "Beginner Cup", "Clear the Beginner Cup"},
            {GPGSIds::achievement_standard_cup_cleared, "Standard Cup", "Clear the Standard Cup"},
            {GPGSIds::achievement_advanced_cup_cleared, "Advanced Cup", "Clear the Advanced Cup"},
            {GPGSIds::achievement_elite_cup_cleared, "Elite Cup", "Clear the Elite Cup"},
            {GPGSIds::achievement_chaos_cup_cleared, "Chaos Cup", "Clear the Chaos Cup"},
        };
        return c;
    }();
    return client;
}

remote::RemoteGameServices& RemoteServices() {
    static remote::RemoteGameServices client;
    return client;
}

remote::TransferScreen& MoveProgressScreen() {
    static remote::TransferScreen screen(RemoteServices(), [] { OnAccountMoved(); });
    return screen;
}

// The cloud copy on the settings screen: a row saying whether it is up to
// date or behind since when, and the copies a save replaced (kept beside
// the saved game) in the restore list, so a conflict's loser can come back.
void AddCloudRows() {
    static bool added = false;
    if (added) return;
    added = true;
    SettingsScreen::Get().AddRow("CloudCopy", [](Object* row) {
        GooglePlayManager::CloudStatus st = GooglePlayManager::Status();
        std::string text = st.state == GooglePlayManager::CloudState::UpToDate ? "Cloud copy: up to date"
                           : st.state == GooglePlayManager::CloudState::Behind
                               ? "Cloud copy: behind since " + (st.since.empty() ? std::string("the last save") : st.since)
                               : "Cloud copy: off (not signed in)";
        Object* t = AddText(row, "Text", {0.5f, 0.5f}, {0, 0}, text, 22, Color{0.11f, 0.14f, 0.25f, 1});
        t->rect.anchorMin = {0, 0};
        t->rect.anchorMax = {1, 1};
    });
    SettingsScreen::Get().AddRestoreSource([] {
        std::vector<SettingsScreen::RestoreEntry> out;
        if (UsingServer()) return out;  // the server keeps its own versions
        for (auto& v : LocalServices().KeptVersions(GooglePlayManager::kCloudSaveName)) {
            long long minutes = v.record.playedTimeMs / 60000;
            std::string title = "Cloud copy kept " + v.record.modified + " (" + std::to_string(minutes / 60) + " h " +
                                std::to_string(minutes % 60) + " min played)";
            std::string text(v.record.data.begin(), v.record.data.end());
            out.push_back({title, [text] { return std::optional<std::string>(text); }});
        }
        return out;
    });
}

void AddMoveProgressRow() {
    // A row of the settings screen's progress column, added once; it offers
    // the move only against a game server, the one place progress can move from.
    static bool added = false;
    if (added) return;
    added = true;
    SettingsScreen::Get().AddRow("MoveProgress", [](Object* row) {
        Object* b = AddButton(row, "Button", {0.5f, 0.5f}, {0, 0},
                                     UsingServer() ? "Move progress to another device" : "Move progress (needs the game server)",
                                     "MoveProgressOpen");
        b->rect.anchorMin = {0, 0};
        b->rect.anchorMax = {1, 1};
        b->picture->color = Color{0.78f, 0.74f, 1.0f, 1};
        b->button->interactable = UsingServer();
    });
}

local::LocalAds& LocalAdClient() {
    static local::LocalAds client;
    return client;
}

void ResetProcessState() {
    GooglePlayManager::ResetProcessState();
    AdManager::ResetProcessState();
    SceneLoader::ResetProcessState();
    LocalServices().ResetProcessState();
    RemoteServices().ResetProcessState();
    MoveProgressScreen().Close();
    SettingsScreen::Get().ResetProcessState();
    LocalAdClient().ResetProcessState();
    GameController::ResetProcessState();
}

void OnAccountMoved() {
    // The record on this device is kept, numbered, beside the save.
    const std::string save = files::PersistentDataPath() + "/Save.data";
    if (auto text = files::ReadAllText(save)) {
        std::string aside = save + ".before-transfer";
        for (int n = 2; files::Exists(aside) && n < 1000; ++n) aside = save + ".before-transfer-" + std::to_string(n);
        files::WriteAllTextAtomic(aside, *text);
    }
    // Without a stamp of this device's last commit, the cloud copy of the
    // account taken over wins at the next start.
    files::Fs().Remove(GooglePlayManager::CloudStampPath());
}

void RegisterServicesScripts(Engine& engine) {
    (void)engine;
    SetServices(&LocalServices());
    SetAds(&LocalAdClient());
    ScriptRegistry::Get().Add("SceneLoader", [](ScriptContext& c) {
        auto* loader = c.object->AddScript<SceneLoader>();
        c.scene.onStart.push_back([loader] { loader->Start(); });
    });
}

}  // namespace app
