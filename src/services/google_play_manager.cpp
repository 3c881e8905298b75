#include "services/google_play_manager.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string_view>

#define XXH_INLINE_ALL
#include <xxhash.h>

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
bool GooglePlayManager::keepCloudCopy = false;

namespace {
std::string g_fileStamp;  // stamp of what Save.data holds, as far as this run knows

int64_t SaturatingAdd(int64_t a, int64_t b) {
    int64_t out;
    if (__builtin_add_overflow(a, b, &out)) return b > 0 ? INT64_MAX : INT64_MIN;
    return out;
}
}  // namespace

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
    // Until the boot read brings the cloud copy, this run has not seen it:
    // a commit must not replace it unkept.
    keepCloudCopy = true;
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
        keepCloudCopy = false;  // seen: the start decides (DataManager::Load)
    }
    SceneLoader::Callback();
}

void GooglePlayManager::SaveToCloud(std::string_view s, bool inFile) {
    SaveToCloud(s, inFile ? CloudStampOf(s) : std::string(), inFile);
}

void GooglePlayManager::SaveToCloud(std::string_view s, std::string stampOfS, bool inFile) {
    if (inFile) {
        g_fileStamp = std::move(stampOfS);
        // Signed in, the file is ahead of the cloud until a commit of this
        // text lands. (Signed out, the stamp tells the same at the next
        // start; a player who never signs in gets no cloud files at all.)
        const std::string pending = CloudPendingPath();
        if (googlePlayEnabled && !files::Exists(pending)) files::WriteAllTextAtomic(pending, Clock::LocalDateTime());
    }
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
    // last opened: the stopwatch is never reset. Held at the top of the
    // range: a hostile copy's played time must not wrap the sum.
    update.playedTimeMs = SaturatingAdd(std::max<int64_t>(elapsedMs, 0),
                                        std::max<int64_t>(gameCloud ? c->TotalTimePlayedMs(gameCloud) : 0, 0));
    update.description = "Saved game at " + Clock::LocalDateTime();
    update.keepReplaced = keepCloudCopy;
    // What the file holds now: when this commit lands, the cloud holds that
    // progress (or newer), whether or not this text reached the file.
    std::string covered = g_fileStamp;
    c->CommitUpdate(game, update, data, [covered = std::move(covered), kept = update.keepReplaced](
                                            SavedGameStatus s, SavedGameHandle g) {
        // Only a commit that landed moves the stamp; a failed write of the
        // stamp leaves the older one, which at worst keeps the save file in
        // play at the next start.
        if (s == SavedGameStatus::Success) {
            if (kept) keepCloudCopy = false;
            if (!covered.empty() && files::WriteAllTextAtomic(CloudStampPath(), covered) && covered == g_fileStamp)
                files::Fs().Remove(CloudPendingPath());
        }
        OnSavedGameWritten(s, g);
    });
}

void GooglePlayManager::OnSavedGameWritten(SavedGameStatus, SavedGameHandle) {}

std::string GooglePlayManager::CloudStampPath() { return files::PersistentDataPath() + "/CloudSave.stamp"; }

namespace {

// Stamps begin with the name of the hash that made them. The first stamps
// (FNV-1a, one byte at a time: 3 ms for a 10,000-unit save) had no mark and
// begin with the length; they are still understood (LegacyStampOf).
constexpr std::string_view kStampMark = "xxh3 ";

std::string LegacyStampOf(std::string_view text) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char ch : text) {
        h ^= ch;
        h *= 0x100000001b3ull;
    }
    char buf[48];
    std::snprintf(buf, sizeof buf, "%zu %016llx", text.size(), static_cast<unsigned long long>(h));
    return buf;
}

}  // namespace

namespace {
std::string StampOfHash(size_t size, unsigned long long h) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*s%zu %016llx", int(kStampMark.size()), kStampMark.data(), size, h);
    return buf;
}
}  // namespace

std::string GooglePlayManager::CloudStampOf(std::string_view text) {
    // XXH3-64 over the bytes, with the length: the same text, the same stamp,
    // on every build and platform (its result does not depend on the CPU's
    // vector unit), a word at a time.
    return StampOfHash(text.size(), XXH3_64bits(text.data(), text.size()));
}

// XXH3's streaming form gives the one-shot hash of the joined parts.
struct GooglePlayManager::StampMaker::State {
    XXH3_state_t xxh;
    size_t size = 0;
};

GooglePlayManager::StampMaker::StampMaker() : state_(std::make_unique<State>()) { XXH3_64bits_reset(&state_->xxh); }
GooglePlayManager::StampMaker::~StampMaker() = default;

void GooglePlayManager::StampMaker::Add(std::string_view part) {
    XXH3_64bits_update(&state_->xxh, part.data(), part.size());
    state_->size += part.size();
}

std::string GooglePlayManager::StampMaker::Stamp() const {
    return StampOfHash(state_->size, XXH3_64bits_digest(&state_->xxh));
}

bool GooglePlayManager::StampMatches(const std::string& stamp, const std::string& text) {
    if (stamp.compare(0, kStampMark.size(), kStampMark) == 0) return stamp == CloudStampOf(text);
    return stamp == LegacyStampOf(text);
}

bool GooglePlayManager::IsLegacyStamp(const std::string& stamp) {
    return stamp.compare(0, kStampMark.size(), kStampMark) != 0;
}

std::optional<std::string> GooglePlayManager::LastCloudStamp() {
    const std::string path = CloudStampPath();
    if (!files::Exists(path)) return std::nullopt;
    // An unreadable stamp matches no save text, so the save file stays in
    // play: the safe side.
    return files::ReadAllText(path, 64).value_or(std::string("unreadable"));
}

void GooglePlayManager::NoteFileText(std::string_view text) { g_fileStamp = CloudStampOf(text); }

std::string GooglePlayManager::CloudPendingPath() { return files::PersistentDataPath() + "/CloudSave.pending"; }

std::optional<std::string> GooglePlayManager::PendingSince() {
    const std::string path = CloudPendingPath();
    if (!files::Exists(path)) return std::nullopt;
    // Unreadable, it still says the file is ahead; only the date is lost.
    std::string since = files::ReadAllText(path, 64).value_or("");
    bool plain = std::all_of(since.begin(), since.end(), [](char ch) { return ch >= 0x20 && ch < 0x7F; });
    return plain ? since : std::string();
}

GooglePlayManager::CloudStatus GooglePlayManager::Status() {
    CloudStatus st;
    if (!googlePlayEnabled) return st;
    if (auto since = PendingSince()) {
        st.state = CloudState::Behind;
        st.since = *since;
    } else {
        st.state = CloudState::UpToDate;
    }
    return st;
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

std::vector<uint8_t> GooglePlayManager::StringToBytes(std::string_view text) {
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
    keepCloudCopy = false;
    g_fileStamp.clear();
}
