#include "services/google_play_manager.h"

platform::ClientConfiguration GooglePlayManager::config;
bool GooglePlayManager::googlePlayEnabled = false;
bool GooglePlayManager::loadFromCloud = false;
std::string GooglePlayManager::cloudSave;
platform::Stopwatch GooglePlayManager::stopWatch;
std::string GooglePlayManager::temp;
platform::SavedGameHandle GooglePlayManager::gameCloud;

// The client work (Init, the boot read, SaveToCloud's commits, achievements)
// is filled in by the services code; until then nothing is signed in and a
// save has no cloud copy.
void GooglePlayManager::Init() {}
void GooglePlayManager::SaveToCloud(const std::string&) {}
void GooglePlayManager::UnlockAchievement(int) {}
void GooglePlayManager::DisplayAchievements() {}
void GooglePlayManager::OpenSavedGame(const std::string&) {}

std::vector<uint8_t> GooglePlayManager::StringToBytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}
std::string GooglePlayManager::BytesToString(const std::vector<uint8_t>& data) {
    return std::string(data.begin(), data.end());
}

void GooglePlayManager::ResetProcessState() {
    config = {};
    googlePlayEnabled = false;
    loadFromCloud = false;
    cloudSave.clear();
    stopWatch.Reset();
    temp.clear();
    gameCloud.reset();
}
