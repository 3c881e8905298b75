// The game's one link to the game-services client: sign-in result, the cloud
// saved game "CLOUD_SAVE" kept in step with the save file, achievements.
// Process-wide state and static operations only; no instance is ever made.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/clients.h"
#include "platform/clock.h"

class GooglePlayManager {
public:
    static platform::ClientConfiguration config;
    static bool googlePlayEnabled;
    static bool loadFromCloud;
    static std::string cloudSave;
    static platform::Stopwatch stopWatch;
    static std::string temp;
    static platform::SavedGameHandle gameCloud;

    static void Init();
    static void SaveToCloud(const std::string& s);
    static void UnlockAchievement(int i);
    static void DisplayAchievements();
    static void OpenSavedGame(const std::string& name);

    static std::vector<uint8_t> StringToBytes(const std::string& text);
    static std::string BytesToString(const std::vector<uint8_t>& data);

    // Back to the state of a freshly started app (tests, restarts).
    static void ResetProcessState();
};
