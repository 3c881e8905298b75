#include "services/google_play_manager.h"

#include <cstdio>

#include "platform/files.h"
#include "platform/log.h"
#include "services/gpgs_ids.h"
#include "services/scene_loader.h"

using namespace platform;

ClientConfiguration GooglePlayManager::config;
bool GooglePlayManager::googlePlayEnabled = false;
bool GooglePlayManager::loadFromCloud = false;
std::string GooglePlayManager::cloudSave;
Stopwatch GooglePlayManager::stopWatch;
std::string GooglePlayManager::temp;
SavedGameHandle GooglePlayManager::gameCloud;

namespace {

// Without a client (a bare test engine) every request fails at once, the
// way a phone without game services answers.
GameServicesClient* Client() { return Services(); }

}  // namespace

void GooglePlayManager::Init() {
    stopWatch = Stopwatch();
    stopWatch.Start();
    config = ClientConfiguration{};
    config.savedGamesEnabled = true;
    GameServicesClient* c = Client();
    if (!c) {
        OnAuthenticated(false);
        return;
    }
    c->Initialize(config);
    c->Activate();
    c->Authenticate([](bool success) { OnAuthenticated(success); });
}

void GooglePlayManager::OnAuthenticated(bool success) {
    Log(std::string("Google Play API Enabled: ") + (success ? "True" : "False"));
    if (!success) {
        SceneLoader::Callback();
        return;
    }
    googlePlayEnabled = true;
    OpenSavedGame(kCloudSaveName);
}

void GooglePlayManager::OpenSavedGame(const std::string& name) {
    GameServicesClient* c = Client();
    if (!c) {
        OnSavedGameOpened(SavedGameStatus::InternalError, nullptr);
        return;
    }
    c->OpenWithAutomaticConflictResolution(name, DataSource::ReadCacheOrNetwork,
                                           ConflictResolutionStrategy::UseLongestPlaytime,
                                           [](SavedGameStatus s, SavedGameHandle g) { OnSavedGameOpened(s, g); });
}

void GooglePlayManager::OnSavedGameOpened(SavedGameStatus status, SavedGameHandle game) {
    if (status != SavedGameStatus::Success || !game) {
        SceneLoader::Callback();
        return;
    }
    gameCloud = game;
    LoadGameData(game);
}

void GooglePlayManager::LoadGameData(SavedGameHandle game) {
    GameServicesClient* c = Client();
    if (!c) {
        OnSavedGameDataRead(SavedGameStatus::InternalError, {});
        return;
    }
    c->ReadBinaryData(game, [](SavedGameStatus s, std::vector<uint8_t> data) { OnSavedGameDataRead(s, data); });
}

void GooglePlayManager::OnSavedGameDataRead(SavedGameStatus status, const std::vector<uint8_t>& data) {
    if (status == SavedGameStatus::Success) {
        loadFromCloud = true;
        cloudSave = BytesToString(data);
    }
    SceneLoader::Callback();
}

void GooglePlayManager::SaveToCloud(const std::string& s) {
    if (!gameCloud) return;
    GameServicesClient* c = Client();
    if (!c) return;
    if (c->IsOpen(gameCloud)) {
        SaveGame(gameCloud, StringToBytes(s), stopWatch.ElapsedMs());
        return;
    }
    temp = s;
    OpenSavedGame2(kCloudSaveName);
}

void GooglePlayManager::OpenSavedGame2(const std::string& name) {
    GameServicesClient* c = Client();
    if (!c) return;
    c->OpenWithAutomaticConflictResolution(name, DataSource::ReadCacheOrNetwork,
                                           ConflictResolutionStrategy::UseLongestPlaytime,
                                           [](SavedGameStatus s, SavedGameHandle g) { OnSavedGameOpened2(s, g); });
}

void GooglePlayManager::OnSavedGameOpened2(SavedGameStatus status, SavedGameHandle game) {
    // A failed re-open drops this one copy; the next save tries again.
    if (status != SavedGameStatus::Success || !game) return;
    gameCloud = game;
    SaveGame(gameCloud, StringToBytes(temp), stopWatch.ElapsedMs());
}

void GooglePlayManager::SaveGame(SavedGameHandle game, const std::vector<uint8_t>& data, int64_t elapsedMs) {
    GameServicesClient* c = Client();
    if (!c || !game) return;
    SavedGameMetadataUpdate update;
    // The whole time since boot onto what the saved game carried when it was
    // last opened: the stopwatch is never reset.
    update.playedTimeMs = elapsedMs + (gameCloud ? c->TotalTimePlayedMs(gameCloud) : 0);
    update.description = "Saved game at " + Clock::LocalDateTime();
    std::string stamp = CloudStampOf(BytesToString(data));
    c->CommitUpdate(game, update, data, [stamp = std::move(stamp)](SavedGameStatus s, SavedGameHandle g) {
        // Only a commit that landed moves the stamp; a failed write of the
        // stamp leaves the older one, which at worst keeps the save file in
        // play at the next start (it holds this same text).
        if (s == SavedGameStatus::Success) files::WriteAllTextAtomic(CloudStampPath(), stamp);
        OnSavedGameWritten(s, g);
    });
}

void GooglePlayManager::OnSavedGameWritten(SavedGameStatus, SavedGameHandle) {}

std::string GooglePlayManager::CloudStampPath() { return files::PersistentDataPath() + "/CloudSave.stamp"; }

std::string GooglePlayManager::CloudStampOf(const std::string& text) {
    // FNV-1a over the bytes, with the length: the same text, the same stamp,
    // on every build and platform.
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char ch : text) {
        h ^= ch;
        h *= 0x100000001b3ull;
    }
    char buf[48];
    std::snprintf(buf, sizeof buf, "%zu %016llx", text.size(), static_cast<unsigned long long>(h));
    return buf;
}

std::optional<std::string> GooglePlayManager::LastCloudStamp() {
    const std::string path = CloudStampPath();
    if (!files::Exists(path)) return std::nullopt;
    // An unreadable stamp matches no save text, so the save file stays in
    // play: the safe side.
    return files::ReadAllText(path, 64).value_or(std::string("unreadable"));
}

std::string GooglePlayManager::AchievementId(int i) {
    switch (i) {
        case 0: return GPGSIds::achievement_beginner_cup_cleared;
        case 1: return GPGSIds::achievement_standard_cup_cleared;
        case 2: return GPGSIds::achievement_advanced_cup_cleared;
        case 3: return GPGSIds::achievement_elite_cup_cleared;
        case 4: return GPGSIds::achievement_chaos_cup_cleared;
    }
    return "";
}

void GooglePlayManager::UnlockAchievement(int i) {
    if (GameServicesClient* c = Client()) c->ReportProgress(AchievementId(i), 100.0, [](bool) {});
}

void GooglePlayManager::DisplayAchievements() {
    if (GameServicesClient* c = Client()) c->ShowAchievementsUI();
}

std::vector<uint8_t> GooglePlayManager::StringToBytes(const std::string& text) {
    // std::string already holds UTF-8; no byte-order mark is added.
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::string GooglePlayManager::BytesToString(const std::vector<uint8_t>& data) {
    // Bytes kept as they are: text that is not a record fails to load and
    // the start-up falls back to the save file.
    return std::string(data.begin(), data.end());
}

void GooglePlayManager::ResetProcessState() {
    config = {};
    googlePlayEnabled = false;
    loadFromCloud = false;
    cloudSave.clear();
    stopWatch = Stopwatch();
    temp.clear();
    gameCloud.reset();
}
