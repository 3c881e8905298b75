/*
 * Player sign-in, saved games and achievements are served here from a local folder, while behaving
 * like a remote service. Requests that take a callback go through Later, which picks the delay and
 * the starting status; the posted step then checks sign-in and input, does the file work, emits an
 * event and answers. Saved games pass from open to read to commit through a handle whose record
 * sits in open_, and a commit takes that record out. Achievements have no copy in memory: each use
 * loads the file again. Authenticate must succeed, after Activate, before the other requests can.
 */
#include "platform/local/local_services.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/clock.h"
#include "platform/engine.h"
#include "platform/events.h"
#include "platform/files.h"
#include "platform/local/overlay.h"

namespace platform::local {

const char* ToString(ServiceFault f) {
    switch (f) {
        case ServiceFault::SignIn: return "signin";
        case ServiceFault::Open: return "open";
        case ServiceFault::Read: return "read";
        case ServiceFault::Commit: return "commit";
        case ServiceFault::Report: return "report";
    }
    return "";
}

// Compares against ToString, so the two directions cannot disagree. A new fault must be added to
// this list as well as to the switch. `out` is untouched on failure.
bool ParseServiceFault(const std::string& text, ServiceFault& out) {
    for (ServiceFault f : {ServiceFault::SignIn, ServiceFault::Open, ServiceFault::Read, ServiceFault::Commit,
                           ServiceFault::Report}) {
        if (text == ToString(f)) {
            out = f;
            return true;
        }
    }
    return false;
}

LocalGameServices::LocalGameServices() : generation_(std::make_shared<int>(0)) {}
LocalGameServices::~LocalGameServices() = default;

// Worked out on each call, so a changed folder setting takes effect with the next file operation.
std::string LocalGameServices::Folder() const {
    return settings.folder.empty() ? files::PersistentDataPath() + "/SavedGames" : settings.folder;
}

std::vector<SavedGameStore::KeptVersion> LocalGameServices::KeptVersions(const std::string& name) const {
    return SavedGameStore(Folder()).KeptVersions(name);
}

std::string LocalGameServices::AchievementsPath() const { return Folder() + "/achievements.json"; }

std::string LocalGameServices::Now() const { return Clock::LocalDateTime(); }

// The delay and the fault are settled when the request is made, not when the answer is due. With a
// latency of 3 and a timeout of 2, the answer is TimeoutError after 2 seconds, even if a fault was
// also due. The callback receives this status and may still turn a Success into an error of its
// own.
void LocalGameServices::Later(ServiceFault kind, std::function<void(SavedGameStatus)> fn) {
    Engine* e = Engine::Current();
    if (!e) return;  // no main thread to answer on: the process is going away
    double delay = settings.latency;
    SavedGameStatus status = Fails(kind) ? SavedGameStatus::InternalError : SavedGameStatus::Success;
    // Written as a negation so that a latency that is not a number also counts as a timeout.
    if (!(delay <= settings.timeout)) {
        delay = settings.timeout;
        status = SavedGameStatus::TimeoutError;
    }
    // Negative values, and a timeout that is not a number, end up as zero here.
    if (!(delay > 0)) delay = 0;
    // Never inside the request: at the earliest in the next frame.
    float wait = std::max(float(delay), 1e-5f);
    std::weak_ptr<int> gen = generation_;
    // A reset or the destruction of this object expires the generation, and the request is then
    // dropped unanswered. The callbacks capture `this`, so this test must come before they run.
    e->Post([gen, status, fn = std::move(fn)] {
        if (gen.expired()) return;
        fn(status);
    }, wait);
}

void LocalGameServices::Initialize(const ClientConfiguration& config) { config_ = config; }

void LocalGameServices::Activate() { activated_ = true; }

void LocalGameServices::Authenticate(std::function<void(bool)> answer) {
    Later(ServiceFault::SignIn, [this, answer = std::move(answer)](SavedGameStatus s) {
        // activated_ is read when the answer is due, so an Activate made while the request waits
        // still counts. A failed attempt also signs out a player who was signed in.
        bool ok = s == SavedGameStatus::Success && settings.signInOk && activated_;
        signedIn_ = ok;
        answer(ok);
    });
}

void LocalGameServices::OpenWithAutomaticConflictResolution(
    const std::string& name, DataSource, ConflictResolutionStrategy,
    std::function<void(SavedGameStatus, SavedGameHandle)> answer) {
    // The local folder is both the cache and the network, and the longest
    // played time is the one policy it knows.
    Later(ServiceFault::Open, [this, name, answer = std::move(answer)](SavedGameStatus s) {
        // The first check that fails decides the status, since the later ones look only at a
        // Success. A signed-out player with a bad name gets AuthenticationError, not
        // BadInputError.
        if (s == SavedGameStatus::Success && !signedIn_) s = SavedGameStatus::AuthenticationError;
        if (s == SavedGameStatus::Success && !config_.savedGamesEnabled) s = SavedGameStatus::InternalError;
        if (s == SavedGameStatus::Success && !ValidSavedGameName(name)) s = SavedGameStatus::BadInputError;
        std::optional<SavedGameRecord> rec;
        // The version of the file found at opening. It is kept with the record and handed back at
        // commit, to notice a write made by someone else in between.
        std::optional<FileVersion> seen;
        if (s == SavedGameStatus::Success) {
            std::string error;
            SavedGameStore store(Folder());
            rec = store.Open(name, error, &seen);
            if (!rec) s = SavedGameStatus::InternalError;
        }
        Emit("cloud", Json{{"op", "open"}, {"name", name}, {"ok", s == SavedGameStatus::Success}});
        if (s != SavedGameStatus::Success) {
            answer(s, nullptr);
            return;
        }
        auto h = std::make_shared<SavedGameMetadata>();
        h->id = nextHandle_++;
        h->filename = name;
        h->description = rec->description;
        h->totalTimePlayedMs = rec->playedTimeMs;
        h->isOpen = true;
        // Reads are served from this copy and not from the file. The record is moved here, so the
        // handle's fields have to be filled from it beforehand.
        open_[h->id] = OpenGame{name, std::move(*rec), seen};
        answer(SavedGameStatus::Success, h);
    });
}

// Both the flag and the table must agree. After a reset an old handle still has its flag set, but
// its entry is gone, so it counts as closed.
bool LocalGameServices::IsOpen(const SavedGameHandle& game) {
    return game && game->isOpen && open_.count(game->id) != 0;
}

int64_t LocalGameServices::TotalTimePlayedMs(const SavedGameHandle& game) {
    return game ? game->totalTimePlayedMs : 0;
}

void LocalGameServices::ReadBinaryData(SavedGameHandle game,
                                       std::function<void(SavedGameStatus, std::vector<uint8_t>)> answer) {
    // What the handle holds when asked: a commit asked for right after
    // does not change what this read returns.
    std::optional<std::vector<uint8_t>> data;
    // Left without a value when the handle is null or closed, which the answer below reports as
    // BadInputError. An open save with no bytes still has a value and reads as a Success with
    // empty data.
    if (IsOpen(game)) data = open_[game->id].record.data;
    Later(ServiceFault::Read, [this, game, data = std::move(data), answer = std::move(answer)](SavedGameStatus s) {
        if (s == SavedGameStatus::Success && !signedIn_) s = SavedGameStatus::AuthenticationError;
        if (s == SavedGameStatus::Success && !data) s = SavedGameStatus::BadInputError;
        std::string name = game ? game->filename : "";
        Emit("cloud", Json{{"op", "read"}, {"name", name}, {"ok", s == SavedGameStatus::Success}});
        if (s != SavedGameStatus::Success) {
            answer(s, {});
            return;
        }
        answer(s, *data);
    });
}

void LocalGameServices::CommitUpdate(SavedGameHandle game, const SavedGameMetadataUpdate& update,
                                     std::vector<uint8_t> data,
                                     std::function<void(SavedGameStatus, SavedGameHandle)> answer) {
    // A commit uses the handle up: the next one needs a new open.
    std::optional<OpenGame> opened;
    // This happens at the request, not at the answer, so a second commit made straight after gets
    // BadInputError. The handle stays used up even if this commit fails later.
    if (IsOpen(game)) {
        opened = std::move(open_[game->id]);
        open_.erase(game->id);
        game->isOpen = false;
    }
    Later(ServiceFault::Commit, [this, game, update, data = std::move(data), opened = std::move(opened),
                                 answer = std::move(answer)](SavedGameStatus s) mutable {
        if (s == SavedGameStatus::Success && !signedIn_) s = SavedGameStatus::AuthenticationError;
        // A negative played time or oversized data is refused, while a played time above the
        // maximum is accepted and cut down to it below.
        if (s == SavedGameStatus::Success && (!opened || update.playedTimeMs < 0 || data.size() > kMaxSavedGameBytes))
            s = SavedGameStatus::BadInputError;
        std::string name = game ? game->filename : "";
        SavedGameHandle result;
        if (s == SavedGameStatus::Success) {
            // Starts from the record as opened, so any field not set below carries over unchanged.
            SavedGameRecord r = opened->record;
            r.name = opened->name;
            // Revision 7 becomes 8; at the largest value it stays put, because signed overflow is
            // undefined.
            if (r.revision < INT64_MAX) r.revision += 1;
            r.playedTimeMs = std::min(update.playedTimeMs, kMaxPlayedTimeMs);
            r.description = update.description;
            r.modified = Now();
            r.data = std::move(data);
            std::string error;
            // The stored copy is kept when the game asks, or when another
            // device wrote it since this handle was opened.
            if (SavedGameStore(Folder()).Write(r, error, update.keepReplaced, &opened->record.data, &opened->seen)) {
                // A new object that keeps the old handle's id and name. Its entry in open_ is
                // already gone, so it describes the save but cannot be read or committed. The
                // handle is not null here, as otherwise nothing would have been opened.
                result = std::make_shared<SavedGameMetadata>(*game);
                result->description = r.description;
                result->totalTimePlayedMs = r.playedTimeMs;
                result->isOpen = false;
            } else {
                // The result stays null, so the caller gets a handle only with Success.
                s = SavedGameStatus::InternalError;
            }
        }
        Emit("cloud", Json{{"op", "commit"}, {"name", name}, {"ok", s == SavedGameStatus::Success}});
        answer(s, result);
    });
}

// A missing, unreadable or malformed file gives an empty map rather than an error. The parser is
// told not to throw and returns a discarded value instead, which is tested before any lookup.
std::map<std::string, LocalGameServices::AchievementState> LocalGameServices::LoadAchievements() const {
    std::map<std::string, AchievementState> out;
    auto text = files::ReadAllText(AchievementsPath(), 1 << 20);
    if (!text) return out;
    auto j = nlohmann::ordered_json::parse(*text, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("achievements") || !j["achievements"].is_object())
        return out;
    for (auto& [id, v] : j["achievements"].items()) {
        // One bad entry is passed over without losing the rest.
        if (!v.is_object() || !v.contains("progress") || !v["progress"].is_number()) continue;
        double p = v["progress"].get<double>();
        if (!std::isfinite(p)) continue;
        AchievementState st;
        // A stored 140 is read as 100 and a stored -5 as 0, so callers can rely on the range.
        st.progress = std::clamp(p, 0.0, 100.0);
        if (v.contains("unlocked") && v["unlocked"].is_string()) st.unlocked = v["unlocked"].get<std::string>();
        out[id] = st;
    }
    return out;
}

// Replaces the whole file with the map given, so callers must pass every achievement and not just
// the changed one.
bool LocalGameServices::SaveAchievements(const std::map<std::string, AchievementState>& all) const {
    const std::string path = AchievementsPath();
    files::Fs().MakeDirs(Folder());
    // A file that does not read is kept aside, never overwritten.
    if (files::Exists(path)) {
        auto text = files::ReadAllText(path, 1 << 20);
        auto j = text ? nlohmann::ordered_json::parse(*text, nullptr, false) : nlohmann::ordered_json();
        if (!text || j.is_discarded() || !j.is_object()) {
            std::string aside = files::FreeName(path + ".damaged");
            // When the damaged file cannot be moved aside, nothing is written and the report that
            // asked for the save answers false.
            if (aside.empty() || !files::Rename(path, aside)) return false;
        }
    }
    nlohmann::ordered_json j;
    j["profile"] = settings.profile;
    j["achievements"] = nlohmann::ordered_json::object();
    for (auto& [id, st] : all) {
        j["achievements"][id] = {{"progress", st.progress}};
        if (!st.unlocked.empty()) j["achievements"][id]["unlocked"] = st.unlocked;
    }
    // Written on one line. Invalid UTF-8 in a profile or id is replaced, where the default
    // handling would throw.
    return bool(files::WriteAllTextAtomic(path, j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)));
}

// Returns -1 when nothing is stored for the id, which tells it apart from a reported progress of
// 0.
double LocalGameServices::Progress(const std::string& id) const {
    auto all = LoadAchievements();
    auto it = all.find(id);
    return it == all.end() ? -1 : it->second.progress;
}

void LocalGameServices::ReportProgress(const std::string& achievementId, double progress,
                                       std::function<void(bool)> answer) {
    Later(ServiceFault::Report, [this, achievementId, progress, answer = std::move(answer)](SavedGameStatus s) {
        // With an empty catalogue any id that is not empty is accepted; otherwise the id must be
        // listed.
        bool known = catalogue.empty() ? !achievementId.empty()
                                       : std::any_of(catalogue.begin(), catalogue.end(),
                                                     [&](const AchievementInfo& a) { return a.id == achievementId; });
        // The finite test has to come before the clamp below, which would let a value that is not
        // a number through.
        bool ok = s == SavedGameStatus::Success && signedIn_ && known && std::isfinite(progress);
        if (ok) {
            auto all = LoadAchievements();
            AchievementState& st = all[achievementId];
            // Progress only grows; the first time it reaches 100 is the unlock.
            st.progress = std::max(st.progress, std::clamp(progress, 0.0, 100.0));
            // With 60 stored, a report of 40 leaves 60; a report of 130 stores 100 and sets the
            // unlock time. Later reports keep that first time, because it is no longer empty.
            if (st.progress >= 100.0 && st.unlocked.empty()) st.unlocked = Now();
            ok = SaveAchievements(all);
        }
        // Carries the progress as reported, which may differ from what was stored.
        Emit("achievement", Json{{"id", achievementId}, {"progress", progress}, {"ok", ok}});
        answer(ok);
    });
}

void LocalGameServices::ShowAchievementsUI() {
    Engine* e = Engine::Current();
    Scene* scene = e ? e->ActiveScene() : nullptr;
    if (!scene || !signedIn_) return;  // the real screen needs a signed-in player too
    // Removes a screen that is already up, so that showing it twice does not stack two.
    CloseAchievementsUI();
    e->operations.Add(kCloseOperation, [this] { CloseAchievementsUI(); });

    auto all = LoadAchievements();
    std::vector<AchievementView> rows;
    // Rows follow the catalogue's order. Stored ids that are not in it are not shown, and entries
    // with nothing stored appear with progress 0 and no unlock time.
    for (const AchievementInfo& a : catalogue) {
        auto it = all.find(a.id);
        rows.push_back({a.name, a.description, it == all.end() ? 0 : it->second.progress,
                        it == all.end() ? "" : it->second.unlocked});
    }
    ShowAchievementsScreen(*scene, kAchievementsOverlay, kCloseOperation, "Signed in as " + settings.profile, rows);
}

// Does nothing when no screen is up, so it can be called before showing one as well as from the
// Close button.
void LocalGameServices::CloseAchievementsUI() {
    Object* o = FindOverlay(kAchievementsOverlay);
    if (!o) return;
    o->SetActive(false);
    // Freed now: the pressed Close button is looked up again by path
    // afterwards, so nothing holds it.
    if (Scene* s = o->GetScene()) s->Destroy(o);
}

// Requests still waiting are dropped without an answer. Files, settings and the catalogue stay,
// and handle ids go on counting, so a handle from before the reset cannot match a save opened
// after it.
void LocalGameServices::ResetProcessState() {
    generation_ = std::make_shared<int>(0);
    signedIn_ = false;
    activated_ = false;
    config_ = {};
    open_.clear();
}

}  // namespace platform::local
