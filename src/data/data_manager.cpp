// Loading, saving and the roster operations of the player's record.
#include "data/data_manager.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "platform/engine.h"
#include "platform/events.h"
#include "data/save_writer.h"
#include "platform/files.h"
#include "services/google_play_manager.h"

DataManager::SelectedUnits DataManager::GetSelectedUnits() const {
    SelectedUnits slots{};
    for (const auto& u : units) {
        if (u->selected <= 0) continue;
        if (u->selected > 4) throw std::out_of_range("battle slot " + std::to_string(u->selected) + " has no place");
        slots[static_cast<size_t>(u->selected - 1)] = u.get();
    }
    return slots;
}

void DataManager::SortUnits() {
    std::sort(units.begin(), units.end(),
              [](const std::unique_ptr<Unit>& a, const std::unique_ptr<Unit>& b) { return Unit::CompareTo(*a, *b) < 0; });
}

DataManager::Unit* DataManager::AddNewUnit(int r) {
    // A unit of another rarity would make the save unreadable; boxes only
    // ever roll 1..5.
    r = std::clamp(r, 1, 5);
    units.push_back(std::make_unique<Unit>(r));
    Unit* unit = units.back().get();
    SortUnits();
    Save();
    return unit;
}

bool DataManager::RemoveUnit(const Unit* unit) {
    auto it = std::find_if(units.begin(), units.end(), [&](const std::unique_ptr<Unit>& u) { return u.get() == unit; });
    if (it == units.end()) return false;
    units.erase(it);
    return true;
}

std::string DataManager::DateToday() { return platform::Clock::LocalDate(); }

std::string DataManager::SavePath() { return platform::files::PersistentDataPath() + "/Save.data"; }

bool DataManager::fileHeld = false;

namespace {

// The save's parts on their way to the file, each also taken into the stamp
// of the text while it is fresh in the cache: a part once it has gone to the
// file, so the disk is already writing it.
class StampedParts : public platform::TextParts {
public:
    explicit StampedParts(const DataManager& record) : writer_(record) {}
    std::string_view Next() override {
        stamp_.Add(last_);
        stamped_ += last_.size();
        last_ = writer_.Next();
        return last_;
    }
    // The whole text, made and stamped to its end (also after a failed write).
    std::string_view Finish() {
        const std::string_view text = writer_.Finish();
        stamp_.Add(text.substr(stamped_));
        stamped_ = text.size();
        last_ = {};
        return text;
    }
    std::string Stamp() const { return stamp_.Stamp(); }

private:
    SaveTextWriter writer_;
    GooglePlayManager::StampMaker stamp_;
    std::string_view last_;
    size_t stamped_ = 0;
};

}  // namespace

void DataManager::Save() {
    // Written while it is made: the disk starts on the first part while the
    // rest is serialised.
    StampedParts parts(*this);
    platform::WriteResult written;
    if (fileHeld) {
        // The only copy of a damaged save is still in Save.data: this session
        // never writes over it.
        written.ok = false;
        written.error = kFileHeldError;
        platform::files::NotifyWrite(SavePath(), written);
    } else {
        // Atomic: a crash or a full disk leaves the previous save whole. Over
        // the file the last save replaced: a big roster's save neither frees
        // nor allocates the disk's blocks.
        written = platform::files::WriteAllTextAtomicOverSpare(SavePath(), parts);
    }
    const std::string_view text = parts.Finish();
    if (platform::Listening()) {  // only made for a listener: it holds the whole text
        if (written)
            platform::EmitText("save", {{"text", text}});
        else
            platform::EmitText("save", {{"text", text}, {"error", written.error}});
    }
    GooglePlayManager::SaveToCloud(text, written.ok ? parts.Stamp() : std::string(), written.ok);
}

namespace {

// "Save.data.unreadable-20260307-142501", with "-2", "-3" ... when taken;
// never a name already in use. Empty when none is free.
std::string AsidePath(const std::string& base) {
    platform::CivilTime t = platform::Clock::Now();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return platform::files::FreeName(base + ".unreadable-" + stamp);
}

// A text we cannot read is kept, never overwritten by the next save: the
// player (or we) may still mend it. When it cannot be kept (a read-only
// folder), Save.data is held: no save of this session replaces it.
void KeepAsideFile(const std::string& path, const std::string* text) {
    const std::string aside = AsidePath(path);
    if (!aside.empty() && platform::files::Rename(path, aside)) return;
    // Could not move it (odd file system): keep a copy so that the next save
    // may overwrite the original without losing it.
    if (text && !aside.empty() && platform::files::WriteAllTextAtomic(aside, *text)) return;
    DataManager::fileHeld = true;
}

void KeepAsideCloudText(const std::string& text) {
    if (text.empty()) return;  // a new saved game: nothing to keep
    const std::string base = platform::files::PersistentDataPath() + "/CloudSave.data";
    const std::string aside = AsidePath(base);
    if (!aside.empty()) platform::files::WriteAllTextAtomic(aside, text);
}

// The cloud copy read at boot normally wins over the save file. It must
// not when the file holds progress that never reached the cloud: a commit
// that never landed (the pending record), or a file that differs from what
// the cloud last took from this device (the stamp). Returns that file's
// record; nothing when the cloud copy may stand (the cloud took this file,
// or nothing says the file is ahead, or there is no readable file).
std::optional<DataManager> LocalSaveAheadOfCloud() {
    std::optional<std::string> stamp = GooglePlayManager::LastCloudStamp();
    const bool pending = GooglePlayManager::PendingSince().has_value();
    if (!stamp && !pending) return std::nullopt;
    const std::string path = DataManager::SavePath();
    if (!platform::files::Exists(path)) return std::nullopt;
    std::optional<std::string> text = platform::files::ReadAllText(path);
    if (!text) {
        KeepAsideFile(path, nullptr);
        return std::nullopt;
    }
    // A stamp of an older build is checked with its own hash once, then
    // written in the current form for the text it stands for.
    auto refresh = [&](const std::string& of) {
        if (stamp && GooglePlayManager::IsLegacyStamp(*stamp))
            platform::files::WriteAllTextAtomic(GooglePlayManager::CloudStampPath(), GooglePlayManager::CloudStampOf(of));
    };
    if (stamp && GooglePlayManager::StampMatches(*stamp, *text)) {
        refresh(*text);
        GooglePlayManager::NoteFileText(*text);
        return std::nullopt;
    }
    try {
        DataManager local = DataManager::FromSaveText(*text);
        GooglePlayManager::NoteFileText(*text);
        // The cloud copy this file replaces at the next save is kept when it
        // may hold progress of another device (anything but what this device
        // last committed from this very file's past).
        const std::string& cloud = GooglePlayManager::cloudSave;
        if (!cloud.empty() && cloud != *text) {
            if (stamp && GooglePlayManager::StampMatches(*stamp, cloud))
                refresh(cloud);
            else
                GooglePlayManager::keepCloudCopy = true;
        }
        return local;
    } catch (const DataManager::LoadError&) {
        // Damaged: kept aside before the cloud record's first save can
        // overwrite it.
        if (!text->empty()) KeepAsideFile(path, &*text);
        return std::nullopt;
    }
}

}  // namespace

DataManager DataManager::Load() {
    fileHeld = false;
    if (GooglePlayManager::loadFromCloud) {
        if (std::optional<DataManager> local = LocalSaveAheadOfCloud()) {
            // Played from the file; the next save takes it to the cloud.
            GooglePlayManager::loadFromCloud = false;
            return std::move(*local);
        }
        try {
            return FromSaveText(GooglePlayManager::cloudSave);
        } catch (const LoadError&) {
            KeepAsideCloudText(GooglePlayManager::cloudSave);
            throw;
        }
    }
    const std::string path = SavePath();
    if (!platform::files::Exists(path)) return DataManager();
    std::optional<std::string> text = platform::files::ReadAllText(path);
    if (!text) {
        KeepAsideFile(path, nullptr);
        throw LoadError("Save.data could not be read");
    }
    try {
        DataManager record = FromSaveText(*text);
        GooglePlayManager::NoteFileText(*text);
        return record;
    } catch (const LoadError&) {
        if (!text->empty()) KeepAsideFile(path, &*text);
        throw;
    }
}
