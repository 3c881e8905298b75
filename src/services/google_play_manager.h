// The game's one link to the game-services client: sign-in at boot, the
// cloud saved game "CLOUD_SAVE" kept in step with the save file, and the
// cups' achievements. Process-wide state and static operations only; no
// instance is ever made, and all of it outlives the boot scene.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clients.h"
#include "platform/clock.h"

class GooglePlayManager {
public:
    static constexpr const char* kCloudSaveName = "CLOUD_SAVE";

    static platform::ClientConfiguration config;
    static bool googlePlayEnabled;   // sign-in succeeded; never cleared
    static bool loadFromCloud;       // the boot read succeeded
    static std::string cloudSave;    // the text read at boot
    static platform::Stopwatch stopWatch;  // time since boot, never reset
    static std::string temp;         // newest save text waiting for a re-open
    static platform::SavedGameHandle gameCloud;  // last successful open

    // Boot: stopwatch, configuration, client start and sign-in. Returns at
    // once; the answer comes to OnAuthenticated.
    static void Init();
    // The sign-in handler: logs "Google Play API Enabled: True|False", then
    // releases the boot (failure) or starts the boot read.
    static void OnAuthenticated(bool success);

    // The cloud copy of a save; returns at once. `inFile`: the same text
    // reached Save.data (a failed file write still goes to the cloud, but is
    // never stamped as the file's).
    static void SaveToCloud(std::string_view s, bool inFile = true);
    // The same with the stamp of `s` already made (a save makes it while it
    // writes the text).
    static void SaveToCloud(std::string_view s, std::string stampOfS, bool inFile);
    // Reports cup i (0..4) cleared with progress 100.0, signed in or not.
    static void UnlockAchievement(int i);
    static void DisplayAchievements();

    // Boot read chain: open -> read -> SceneLoader::Callback().
    static void OpenSavedGame(const std::string& name);
    static void OnSavedGameOpened(platform::SavedGameStatus status, platform::SavedGameHandle game);
    static void LoadGameData(platform::SavedGameHandle game);
    static void OnSavedGameDataRead(platform::SavedGameStatus status, const std::vector<uint8_t>& data);

    // Re-open for a save made while the saved game is closed.
    static void OpenSavedGame2(const std::string& name);
    static void OnSavedGameOpened2(platform::SavedGameStatus status, platform::SavedGameHandle game);

    // Commits data with played time elapsedMs + the saved game's played time
    // at its last open and the description "Saved game at <local time>".
    static void SaveGame(platform::SavedGameHandle game, const std::vector<uint8_t>& data, int64_t elapsedMs);
    static void OnSavedGameWritten(platform::SavedGameStatus status, platform::SavedGameHandle game);

    // Which save text the cloud copy last took from this device: a stamp of
    // the committed text, written beside Save.data each time a commit
    // succeeds (in the order the answers come, so it follows what the cloud
    // holds). A save file that differs from it holds progress the cloud never
    // got, and the boot must not let the cloud copy replace it.
    static std::string CloudStampPath();
    static std::string CloudStampOf(std::string_view text);
    // CloudStampOf a text handed over in parts, as they are made.
    class StampMaker {
    public:
        StampMaker();
        ~StampMaker();
        void Add(std::string_view part);
        std::string Stamp() const;

    private:
        struct State;
        std::unique_ptr<State> state_;
    };
    // Whether a stamp read from the file is that of `text`: a stamp of the
    // current form, or one written by an older build (its own hash).
    static bool StampMatches(const std::string& stamp, const std::string& text);
    // A stamp of an older build's form: the boot rewrites it in the current
    // form once it knows which text it stands for.
    static bool IsLegacyStamp(const std::string& stamp);
    // The stamp, or nothing when no commit from this device ever succeeded.
    // A landed commit stamps the text Save.data held when it was asked for
    // (the cloud copy then holds that progress, or newer), never a text that
    // failed to reach the file.
    static std::optional<std::string> LastCloudStamp();
    // The text Save.data holds as far as this run knows (read at start or
    // last written); the boot and every save tell it.
    static void NoteFileText(std::string_view text);

    // "CloudSave.pending" beside Save.data: the file has progress the cloud
    // copy has not taken yet (a save whose commit never landed, a run signed
    // out), and since when. It counts as the file being ahead at the next
    // start even without a stamp, and a landed commit of the file's text
    // removes it.
    static std::string CloudPendingPath();
    // The local time the file first got ahead, or nothing when it is not.
    static std::optional<std::string> PendingSince();

    // Set by the boot when the file is played over a cloud copy that holds
    // progress this device never had, or when signed in the boot could not
    // read the cloud copy at all: the next commit asks the client to keep
    // the copy it replaces (SavedGameMetadataUpdate::keepReplaced).
    static bool keepCloudCopy;

    // What the settings screen shows of the cloud copy.
    enum class CloudState { Off, UpToDate, Behind };
    struct CloudStatus {
        CloudState state = CloudState::Off;
        std::string since;  // Behind: local time the file first got ahead
    };
    static CloudStatus Status();

    // The achievement id of cup i; empty outside 0..4.
    static std::string AchievementId(int i);

    static std::vector<uint8_t> StringToBytes(std::string_view text);
    static std::string BytesToString(const std::vector<uint8_t>& data);

    // Back to the state of a freshly started app (tests, restarts, the
    // monkey player).
    static void ResetProcessState();
};
