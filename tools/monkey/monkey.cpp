#include "monkey/monkey.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <algorithm>
#include <set>
#include <string>
#include <unordered_map>
#include <cstdint>

#include "monkey/monkey_checks.h"
#include "monkey/monkey_disk.h"
#include "app/save_notice.h"
#include "app/services_setup.h"
#include "platform/layout.h"
#include "platform/numbers.h"
#include "battle/battle_system.h"
#include "data/data_manager.h"
#include "flow/game_controller.h"
#include "platform/clients.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/journal.h"
#include "platform/local/saved_game_store.h"
#include "platform/random.h"
#include "presentation/chest_maker.h"
#include "services/ad_manager.h"
#include "services/google_play_manager.h"
#include "services/scene_loader.h"

namespace monkey {

using namespace platform;
using app::kSaveFailedNotice;
using app::LocalAdClient;
using app::LocalServices;
using app::ResetProcessState;
using app::Session;

namespace {

struct FrameView {
    int cameras = 0;
    std::vector<Object*> chests;
    std::vector<Object*> buttons;  // reachable, in drawing order
};

// One look over the shown part of the scene: the enabled cameras, the chests
// on show, and the buttons a player could tap (the layout module's
// reachable buttons: shown, enabled, on the screen and inside their list's
// view, on top at the centre of what can be seen of them).
FrameView Look(Scene& scene, const std::set<std::string>& chestNames) {
    FrameView v;
    // A chest on show is a clone of a chest template: free-standing, at the
    // top of the tree, under the template's name (scenery may have lids too).
    std::function<void(Object*, bool)> walk = [&](Object* o, bool inChest) {
        if (!o->ActiveSelf()) return;
        bool chest = inChest || (o->Parent() == scene.Root() && chestNames.count(o->name));
        if (o->camera && o->camera->enabled) ++v.cameras;
        if (o->lid && chest) v.chests.push_back(o);
        for (auto& c : o->Children()) walk(c.get(), chest);
    };
    for (auto& c : scene.Root()->Children()) walk(c.get(), false);
    for (const Reachable& r : ReachableButtons(scene, Rect{0, 0, scene.refWidth, scene.refHeight}))
        v.buttons.push_back(r.button);
    return v;
}

class Monkey {
public:
    Monkey(const MonkeyConfig& c, std::function<void(const std::string&)> out) : cfg_(c), out_(std::move(out)) {
        rng_.Seed(c.seed * 0x9E3779B97F4A7C15ull + 0x5EEDull);
    }

    MonkeyReport Run();

private:
    void Fail(const std::string& invariant, const std::string& detail) {
        if (!rep_.ok) return;
        rep_.ok = false;
        rep_.brokeAtFrame = rep_.frames;
        rep_.invariant = invariant;
        rep_.detail = detail;
    }
    bool InMain() {
        Scene* sc = session_->scene();
        return sc && sc->Name() == "Main" && sc->started && GameController::singleton &&
               GameController::singleton->scene == sc;
    }
    void Install();
    void CheckFrame(double dt);
    void Act();
    void Restart();
    void OnSaveWritten(const std::string& path);
    // Another device's copy arrives in the saved-games folder (as a sync
    // tool brings it): the record on disk with a unit of its own, longer
    // played. No save may make that unit vanish: it is played, or it stays
    // in the cloud copy or in a kept version.
    void PlantOtherDevicesCopy();
    void CheckOtherDevicesUnits();
    std::vector<std::string> owed_;  // names of other devices' units not played yet
    uint64_t planted_ = 0;
    std::string dataDir_;

    MonkeyConfig cfg_;
    std::function<void(const std::string&)> out_;
    MonkeyReport rep_;
    SeededRandom rng_;
    FaultyDisk disk_;
    std::unique_ptr<Session> session_;
    std::string savePath_;
    std::string lastWritten_;     // the last save text that reached the disk
    // Each save text (by hash) and the number of its latest save, over all
    // runs: a cloud copy may replace the file's record only with a later one.
    std::unordered_map<size_t, uint64_t> saveOrder_;
    uint64_t saveCount_ = 0;
    uint64_t SaveOrder(const std::string& text) const {
        auto it = saveOrder_.find(std::hash<std::string>{}(text));
        return it == saveOrder_.end() ? 0 : it->second;
    }
    bool loadChecked_ = false;    // the record of this run compared with the disk
    Scene* mainSeen_ = nullptr;   // the main scene of this run of the app
    double stuckFor_ = 0, idleFor_ = 0;
    double faultUntil_ = -1;
    bool toldStreak_ = false;      // the player was told of the failing saves
    double noticeDueSince_ = -1;   // a save failed and the player is not told yet
    FrameView view_;
    std::set<std::string> chestNames_;
    size_t rosterSize_ = SIZE_MAX;
};

void Monkey::Install() {
    session_->out = [this](const std::string& line) {
        if (line.find("\"event\":\"ad\"") != std::string::npos) {
            if (line.find("\"result\":\"finished\"") != std::string::npos) ++rep_.adFinished;
            if (line.find("\"result\":\"skipped\"") != std::string::npos) ++rep_.adSkipped;
            if (line.find("\"result\":\"failed\"") != std::string::npos) ++rep_.adFailed;
        }
        if (line.find("\"event\":\"save\"") != std::string::npos) {
            Json e = Json::parse(line, nullptr, false);
            if (e.is_object() && e.contains("text") && e["text"].is_string())
                saveOrder_[std::hash<std::string>{}(e["text"].get<std::string>())] = ++saveCount_;
        }
        if (line.find("\"event\":\"save\"") != std::string::npos && line.find("\"error\":") != std::string::npos) {
            ++rep_.failedSaves;
            if (!toldStreak_ && noticeDueSince_ < 0) noticeDueSince_ = rep_.gameSeconds;
        }
        rep_.lastEvents.push_back(line);
        while (rep_.lastEvents.size() > cfg_.keepEvents) rep_.lastEvents.pop_front();
        if (out_) out_(line);
    };
}

void Monkey::OnSaveWritten(const std::string& path) {
    if (path != savePath_) return;
    ++rep_.saves;
    auto text = files::ReadAllText(path);
    if (!text) return Fail("save reads back", "the save file cannot be read right after it was written");
    lastWritten_ = *text;
    toldStreak_ = false;
    std::string again;
    try {
        again = DataManager::FromSaveText(*text).ToSaveText();
    } catch (const std::exception& e) {
        return Fail("save reads back", std::string("the written save does not load: ") + e.what() + "\n  " + *text);
    }
    if (!InMain()) return;
    std::string mem = GameController::data.ToSaveText();
    if (again != mem || *text != mem)
        Fail("save reads back", "the file and the record in memory differ\n  file:   " + *text + "\n  memory: " + mem);
}

void Monkey::PlantOtherDevicesCopy() {
    const std::string folder = LocalServices().Folder(), path = folder + "/CLOUD_SAVE.savedgame";
    PosixFileSystem real;  // the other device writes past this one's disk
    real.MakeDirs(folder);
    local::SavedGameRecord r;
    r.name = "CLOUD_SAVE";
    if (auto t = real.Read(path, 64u << 20))
        if (auto stored = local::DecodeSavedGame(*t)) r = *stored;
    // The other device goes on from its own last copy while that holds a
    // unit of it not played here yet, else from this device's record.
    std::string base = lastWritten_.empty() ? DataManager().ToSaveText() : lastWritten_;
    const std::string stored(r.data.begin(), r.data.end());
    for (const std::string& name : owed_)
        if (stored.find("\"name\":\"" + name + "\"") != std::string::npos) base = stored;
    DataManager d;
    try {
        d = DataManager::FromSaveText(base);
    } catch (const std::exception&) {
        return;
    }
    auto u = std::make_unique<DataManager::Unit>(1 + int(rng_.Below(5)));
    u->name = "Elsewhere" + std::to_string(++planted_);
    u->selected = 0;
    d.rarity = std::max(d.rarity, u->rarity);  // the other device drew it from a box
    owed_.push_back(u->name);
    d.units.push_back(std::move(u));
    d.SortUnits();
    const std::string text = d.ToSaveText();
    r.data.assign(text.begin(), text.end());
    r.revision = r.revision < INT64_MAX ? r.revision + 1 : r.revision;
    r.playedTimeMs = std::min<int64_t>(r.playedTimeMs, local::kMaxPlayedTimeMs - 7200000) + 3600000;
    r.description = "Saved game on another device";
    const std::string tmp = path + ".other";
    std::string err;
    int fd = real.CreateTemp(tmp, err);
    if (fd < 0) return;
    bool ok = real.WriteAll(fd, local::EncodeSavedGame(r), err) && real.Close(fd, err) && real.Rename(tmp, path, err);
    if (!ok) {
        real.Remove(tmp);
        owed_.pop_back();
        return;
    }
    // Newer than anything this device saved so far.
    saveOrder_[std::hash<std::string>{}(text)] = ++saveCount_;
    ++rep_.otherDevices;
    Emit("monkey", Json{{"action", "other device"}, {"unit", owed_.back()}});
}

void Monkey::CheckOtherDevicesUnits() {
    if (owed_.empty()) return;
    std::vector<std::string> texts{lastWritten_};
    PosixFileSystem real;
    const std::string folder = LocalServices().Folder();
    if (auto t = real.Read(folder + "/CLOUD_SAVE.savedgame", 64u << 20))
        if (auto r = local::DecodeSavedGame(*t)) texts.emplace_back(r->data.begin(), r->data.end());
    for (auto& v : local::SavedGameStore(folder).KeptVersions("CLOUD_SAVE"))
        texts.emplace_back(v.record.data.begin(), v.record.data.end());
    for (const std::string& name : owed_) {
        const std::string key = "\"name\":\"" + name + "\"";
        bool somewhere = false;
        for (auto& t : texts) somewhere = somewhere || t.find(key) != std::string::npos;
        if (!somewhere)
            return Fail("no cloud copy lost", "another device's unit " + name +
                                                   " is in neither the save file, the cloud copy nor a kept version");
    }
}

void Monkey::Restart() {
    ++rep_.restarts;
    Emit("monkey", Json{{"action", "restart"}});
    // One game per folder: while this run of the app lives, a second start
    // on its folder is refused; once it is gone, the folder is free.
    if (!files::DataFolderBusy(dataDir_))
        return Fail("one game per folder", "a second start could take the data folder of a running game");
    files::UnlockDataFolder(dataDir_);
    if (files::DataFolderBusy(dataDir_))
        return Fail("one game per folder", "the data folder stays held after the game has ended");
    std::string lockError;
    if (files::LockDataFolder(dataDir_, lockError) != files::LockResult::Held)
        return Fail("one game per folder", "the next start cannot hold the data folder: " + lockError);
    CheckOtherDevicesUnits();
    if (cfg_.faults && rng_.Below(4) == 0) PlantOtherDevicesCopy();
    // A fresh process: nothing process-wide survives, only the data folder
    // (the session's set-up resets the services and their clients).
    ResetProcessState();
    session_->Restart();
    if (cfg_.faults) {
        // The online services misbehave in some way for this run of the app.
        auto& s = LocalServices().settings;
        s.failing.clear();
        for (auto k : {local::ServiceFault::SignIn, local::ServiceFault::Open, local::ServiceFault::Read,
                       local::ServiceFault::Commit, local::ServiceFault::Report})
            if (rng_.Below(4) == 0) s.failing.insert(k);
        s.latency = rng_.Below(3) == 0 ? rng_.Below(100) / 10.0 : 0;
        ++rep_.serviceFaults;
        Json kinds = Json::array();
        for (auto k : s.failing) kinds.push_back(local::ToString(k));
        Emit("monkey", Json{{"action", "services"}, {"failing", kinds}, {"latency", s.latency}});
    }
    // Each run of the app draws anew, as a phone's would.
    session_->engine().random.Seed(rng_.Next() | (uint64_t(rng_.Next()) << 32));
    Install();
    loadChecked_ = false;
    rosterSize_ = SIZE_MAX;
    mainSeen_ = nullptr;
    stuckFor_ = idleFor_ = 0;
    toldStreak_ = false;
    noticeDueSince_ = -1;
}

void Monkey::Act() {
    uint32_t roll = rng_.Below(1000);
    if (roll < 4) return Restart();
    if (roll < 10) {
        Clock::AddDays(1);
        ++rep_.days;
        Emit("monkey", Json{{"action", "day"}, {"date", Clock::LocalDate()}});
        return;
    }
    if (cfg_.faults && roll < 16 && faultUntil_ < 0) {
        // The disk fills up (or fails) for a while, from a few steps on.
        static const int kErrs[] = {ENOSPC, EIO, EROFS};
        int err = kErrs[rng_.Below(3)];
        disk_.FailAt(disk_.Steps() + 1 + rng_.Below(7), err, true);
        faultUntil_ = rep_.gameSeconds + 5 + rng_.Below(60);
        ++rep_.writeFaults;
        Emit("monkey", Json{{"action", "disk"}, {"error", std::strerror(err)}});
        return;
    }
    if (view_.buttons.empty()) return;
    // A player mostly watches a video that has started, so that it can end.
    if (LocalAdClient().Playing() && rng_.Below(10) != 0) return;
    // Whatever ad the tap may ask for ends one of the three ways.
    static const ShowResult kOutcomes[] = {ShowResult::Finished, ShowResult::Skipped, ShowResult::Failed};
    LocalAdClient().outcome = kOutcomes[rng_.Below(3)];
    Object* b = view_.buttons[rng_.Below(uint32_t(view_.buttons.size()))];
    ++rep_.taps;
    Emit("monkey", Json{{"action", "tap"}, {"path", b->Path()}});
    session_->engine().QueuePress(b);
}

void Monkey::CheckFrame(double dt) {
    Scene* sc = session_->scene();
    if (!sc) return;
    bool main = InMain();
    if (main && ChestMaker::singleton && chestNames_.empty())
        for (Object* t : ChestMaker::singleton->modelTemplates)
            if (t) chestNames_.insert(t->name);
    view_ = Look(*sc, chestNames_);
    if (!main) return;  // the boot scene: only "never stuck" below

    if (mainSeen_ && mainSeen_ != sc) return Fail("main scene once", "a second main scene in one run of the app");
    mainSeen_ = sc;

    if (!loadChecked_) {
        loadChecked_ = true;
        ++rep_.loadsChecked;
        // What this run started with is what the disk held: nothing saved
        // is lost by a restart. A cloud copy read at boot may differ only by
        // being newer: a later save that reached the cloud but not the disk.
        std::string expect = lastWritten_.empty() ? DataManager().ToSaveText() : lastWritten_;
        std::string got = GameController::data.ToSaveText();
        if (got != expect) {
            if (!GooglePlayManager::loadFromCloud)
                return Fail("restart keeps the record",
                            "the record after a restart differs from the save file\n  file:   " + expect +
                                "\n  loaded: " + got);
            if (SaveOrder(got) <= SaveOrder(expect))
                return Fail("restart keeps the record",
                            "an older cloud copy replaced the save file\n  file:   " + expect + "\n  cloud:  " + got);
            ++rep_.cloudDiffered;
        }
    }

    if (noticeDueSince_ >= 0) {
        Object* box = GameController::singleton->noMoneyBoxUI;
        Object* label = box && box->Child(0) ? box->Child(0)->Child(0) : nullptr;
        if (box && box->ActiveInHierarchy() && label && label->Text() == kSaveFailedNotice) {
            toldStreak_ = true;
            noticeDueSince_ = -1;
            ++rep_.noticesSeen;
        } else if (rep_.gameSeconds - noticeDueSince_ > 3) {
            return Fail("a failed save is told", "no notice in the error box 3 s after a save failed");
        }
    }

    // A unit never changes after it is made but for its battle slot, and the
    // roster changes only by a unit more or less: the units are checked
    // whole when the roster's size changes (and after each start), their
    // slots every frame.
    const size_t size = GameController::data.units.size();
    bool whole = size != rosterSize_;
    rosterSize_ = size;
    if (whole && !owed_.empty()) {
        // Another device's unit that came into play is the player's now.
        for (const auto& u : GameController::data.units)
            owed_.erase(std::remove(owed_.begin(), owed_.end(), u->name), owed_.end());
    }
    std::string why = CheckRecord(GameController::data, GameController::selectedUnits,
                                  [whole](const DataManager::Unit&) { return !whole; });
    if (!why.empty()) return Fail("record", why);
    GameController& gc = *GameController::singleton;
    if (gc.unitPreviewUI && gc.unitPreviewUI->ActiveInHierarchy() && gc.selectedUnit) {
        why = CheckUnit(*gc.selectedUnit);
        if (!why.empty()) return Fail("shown unit", "preview: " + why);
    }
    if (auto* b = dynamic_cast<BattleSystem*>(gc.battle); b && gc.battleUI && gc.battleUI->ActiveInHierarchy() && b->playerUnit &&
                                         b->enemyUnit) {
        why = CheckBattle(*b);
        if (!why.empty()) return Fail("battle", why);
    }
    if (view_.cameras != 1) return Fail("one camera", std::to_string(view_.cameras) + " cameras are enabled");
    if (view_.chests.size() > 1) {
        std::string where;
        for (Object* c : view_.chests) where += " " + c->Path();
        return Fail("one chest", std::to_string(view_.chests.size()) + " chests are shown:" + where);
    }

    Engine& e = session_->engine();
    bool pending = e.scheduler.Pending() > 0 || e.PostedPending() > 0 || e.PendingLoad() != nullptr;
    if (view_.buttons.empty()) {
        idleFor_ += dt;
        stuckFor_ = pending ? 0 : stuckFor_ + dt;
    } else {
        idleFor_ = stuckFor_ = 0;
    }
    if (stuckFor_ > cfg_.stuckSeconds)
        return Fail("never stuck", "no button to tap and nothing pending for " + Events::FormatTime(stuckFor_) + " s");
    if (idleFor_ > cfg_.idleSeconds)
        return Fail("never stuck", "no button to tap for " + Events::FormatTime(idleFor_) + " s");
}

MonkeyReport Monkey::Run() {
    std::string dir = cfg_.dataDir;
    bool ownDir = dir.empty();
    if (ownDir) {
        char tmpl[] = "/tmp/chibi-monkey-XXXXXX";
        if (!mkdtemp(tmpl)) {
            Fail("setup", "cannot make a temporary data folder");
            return rep_;
        }
        dir = tmpl;
    }
    dataDir_ = dir;
    {
        std::string lockError;
        if (files::LockDataFolder(dir, lockError) == files::LockResult::Busy) {
            Fail("setup", "another game holds the data folder " + dir);
            return rep_;
        }
    }
    files::SetFileSystem(&disk_);
    disk_.onReplaced = [this](const std::string& p) { OnSaveWritten(p); };

    Options o;
    o.headless = true;
    o.dataDir = dir;
    o.seed = cfg_.seed;
    o.frameTime = cfg_.frameTime;
    o.date = cfg_.date;
    o.journal = false;  // the monkey's own journal names the run (RunMonkey)
    Clock::UseSetTime(CivilTime{});
    try {
        session_ = std::make_unique<Session>(o);
        savePath_ = DataManager::SavePath();
        Install();
        session_->EnsureStarted();
        if (!files::Exists(savePath_) && rng_.Below(2) == 1) {
            // Half the runs start from a well-played record, so that every cup
            // and the continue offer come up within minutes.
            DataManager d;
            d.gold = int(rng_.Below(200001));
            int n = 4 + int(rng_.Below(6));
            for (int i = 0; i < n; ++i) {
                int r = 1 + int(rng_.Below(5));
                auto u = std::make_unique<DataManager::Unit>(r);
                u->selected = i < 4 ? i + 1 : 0;
                d.rarity = std::max(d.rarity, r);
                d.units.push_back(std::move(u));
            }
            d.SortUnits();
            if (!files::WriteAllTextAtomic(savePath_, d.ToSaveText())) Fail("setup", "cannot write the first record");
            Emit("monkey", Json{{"action", "start"}, {"record", "played"}});
        }
        if (auto t = files::ReadAllText(savePath_)) lastWritten_ = *t;  // what the first start must load
        const double total = cfg_.minutes * 60;
        double nextAct = 0.2 + rng_.Below(1801) / 1000.0;
        Flicks last = session_->engine().PlayerNow();
        while (rep_.ok && rep_.gameSeconds < total) {
            session_->RunFrames(1);
            Flicks now = session_->engine().PlayerNow();
            double dt = FlicksToSeconds(now - last);
            last = now;
            rep_.gameSeconds += dt;
            rep_.runSeconds = FlicksToSeconds(now);
            ++rep_.frames;
            if (cfg_.afterFrame) cfg_.afterFrame(*session_, rep_.gameSeconds);
            CheckFrame(dt);
            if (!rep_.ok) break;
            if (faultUntil_ >= 0 && rep_.gameSeconds >= faultUntil_) {
                disk_.Heal();
                faultUntil_ = -1;
                Emit("monkey", Json{{"action", "disk"}, {"error", "none"}});
            }
            if (rep_.gameSeconds >= nextAct) {
                Act();
                last = session_->engine().PlayerNow();  // a restart begins a new clock
                nextAct = rep_.gameSeconds + 0.2 + rng_.Below(1801) / 1000.0;
            }
        }
    } catch (const std::exception& e) {
        Fail("no crash", std::string("exception: ") + e.what());
    }
    session_.reset();
    ResetProcessState();
    files::SetFileSystem(nullptr);
    if (rep_.ok) CheckOtherDevicesUnits();
    files::UnlockDataFolder(dir);
    if (ownDir) {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    return rep_;
}

}  // namespace

std::string MonkeyReport::Summary(uint64_t seed) const {
    Json j{{"monkey", ok ? "ok" : "broken"},
           {"seed", seed},
           {"minutes", std::round(gameSeconds / 60 * 1000) / 1000},
           {"frames", frames},
           {"taps", taps},
           {"restarts", restarts},
           {"days", days},
           {"saves", saves},
           {"loadsChecked", loadsChecked},
           {"ads", Json{{"finished", adFinished}, {"skipped", adSkipped}, {"failed", adFailed}}},
           {"diskFaults", writeFaults},
           {"servicesFaults", serviceFaults},
           {"cloudDiffered", cloudDiffered},
           {"otherDevices", otherDevices},
           {"failedSaves", failedSaves},
           {"noticesSeen", noticesSeen}};
    if (!ok) j["invariant"] = invariant;
    return j.dump();
}

std::string MonkeyReport::Failure(uint64_t seed) const {
    std::string s = "monkey: invariant broken: " + invariant + "\n  " + detail + "\n";
    s += "  seed " + std::to_string(seed) + ", game time " + Events::FormatTime(gameSeconds) + " s in all, " +
         Events::FormatTime(runSeconds) + " s into this run of the app, after " + std::to_string(taps) + " taps and " +
         std::to_string(restarts) + " restarts\n";
    s += "  last events:\n";
    for (auto& l : lastEvents) s += "    " + l + "\n";
    return s;
}

namespace {

// The run's journal: what makes it again (its seed and settings, the
// build) and how it ended. The monkey's taps, days and faults all come from
// its seed, so they follow again on a replay.
std::string WriteJournal(const MonkeyConfig& c, const MonkeyReport& r) {
    std::string dir = c.journalDir;
    if (dir.empty())
        dir = c.dataDir.empty() ? std::filesystem::temp_directory_path().string() + "/chibicup-monkey-journals"
                                : c.dataDir + "/Journal";
    Json header{{"game", "chibicup"},
                {"build", app::ChibiCup().version},
                {"monkey", Json{{"seed", c.seed}, {"minutes", c.minutes}, {"date", c.date},
                                {"frameTime", c.frameTime}, {"faults", c.faults}}}};
    JournalWriter j;
    std::string error;
    if (!j.Open(dir, header, error)) return "";
    if (!r.ok) j.Add('n', r.brokeAtFrame, "broken: " + r.invariant + ": " + r.detail);
    j.Close(r.frames);
    return j.Path();
}

}  // namespace

MonkeyReport RunMonkey(const MonkeyConfig& config, std::function<void(const std::string&)> out) {
    Monkey m(config, std::move(out));
    MonkeyReport r = m.Run();
    r.seed = config.seed;
    if (!r.ok || !config.journalDir.empty()) r.journal = WriteJournal(config, r);
    return r;
}

bool IsMonkeyJournal(const Json& header) { return header.contains("monkey") && header["monkey"].is_object(); }

bool ReplayMonkey(const std::string& path, MonkeyConfig base, std::function<void(const std::string&)> out,
                  MonkeyReport& again, MonkeyReport& recorded, std::string& error) {
    JournalFile j;
    if (!ReadJournal(path, j, error)) return false;
    if (!IsMonkeyJournal(j.header)) {
        error = path + " is not a monkey run's journal";
        return false;
    }
    try {
        const Json& m = j.header["monkey"];
        base.seed = m.at("seed").get<uint64_t>();
        base.minutes = m.at("minutes").get<double>();
        base.date = m.at("date").get<std::string>();
        base.frameTime = m.at("frameTime").get<double>();
        base.faults = m.at("faults").get<bool>();
    } catch (const std::exception&) {
        error = path + ": the monkey's settings do not read";
        return false;
    }
    if (!(base.minutes > 0 && base.minutes <= 1e6 && base.frameTime > 0 && base.frameTime <= 1)) {
        error = path + ": the monkey's settings are out of range";
        return false;
    }
    recorded = MonkeyReport{};
    for (auto& e : j.entries) {
        if (e.kind == 'n' && e.text.rfind("broken: ", 0) == 0) {
            recorded.ok = false;
            recorded.brokeAtFrame = e.frame;
            std::string rest = e.text.substr(8);
            recorded.invariant = rest.substr(0, rest.find(": "));
        }
        if (e.kind == 'e') recorded.frames = e.frame;
    }
    base.journalDir.clear();
    base.dataDir.clear();
    Monkey m(base, std::move(out));
    again = m.Run();
    again.seed = base.seed;
    return true;
}

int ReplayMain(const std::string& path, bool quiet) {
    MonkeyReport again, recorded;
    std::string error;
    bool ok = ReplayMonkey(path, MonkeyConfig{}, quiet ? std::function<void(const std::string&)>() : [](const std::string& line) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
    }, again, recorded, error);
    std::fflush(stdout);
    if (!ok) {
        std::fprintf(stderr, "chibicup: %s\n", error.c_str());
        return 2;
    }
    bool same = again.ok == recorded.ok && again.frames == recorded.frames &&
                (recorded.ok || (again.invariant == recorded.invariant && again.brokeAtFrame == recorded.brokeAtFrame));
    if (!again.ok) std::fputs(again.Failure(again.seed).c_str(), stderr);
    std::fprintf(stderr, "chibicup: the replay %s the run: %s after %llu frames\n", same ? "ends as" : "DIFFERS from",
                 again.ok ? "no broken invariant" : ("'" + again.invariant + "' broke").c_str(),
                 static_cast<unsigned long long>(again.ok ? again.frames : again.brokeAtFrame));
    return same ? 0 : 1;
}

int MonkeyMain(const Options& opts) {
    MonkeyConfig c;
    c.seed = opts.seed.value_or(uint64_t(Clock::TickCountMs()));
    if (double m; ParseReal(opts.Value("minutes"), m, 0, 1e6) && m > 0) c.minutes = m;
    c.dataDir = opts.dataDir;
    if (!opts.date.empty()) c.date = opts.date;
    c.frameTime = opts.frameTime;
    c.faults = opts.extra.count("faults") > 0;
    bool quiet = opts.extra.count("quiet") > 0;
    MonkeyReport r = RunMonkey(c, quiet ? std::function<void(const std::string&)>() : [](const std::string& line) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
    });
    std::fflush(stdout);
    if (!r.ok) std::fputs(r.Failure(c.seed).c_str(), stderr);
    if (!r.journal.empty())
        std::fprintf(stderr, "monkey: the journal of this run: %s\n  watch it: chibicup --replay %s (or add --headless)\n",
                     r.journal.c_str(), r.journal.c_str());
    std::fprintf(stderr, "%s\n", r.Summary(c.seed).c_str());
    return r.ok ? 0 : 1;
}

}  // namespace monkey
