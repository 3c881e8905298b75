/*
 * Owns one run of the game: engine, seed, window size, keyboard focus and journal. The constructor
 * applies the process-wide settings first, builds the engine in Setup and attaches the journal
 * last. Frame 0 waits for EnsureStarted; later frames come from RunFrames and WaitSeconds at the
 * fixed step, or from StepPlay at measured times. Hooks on the engine, the log and the clock turn
 * what happens into journal records. Restart swaps the engine, so it has to attach the engine's
 * hooks anew.
 */
#include "platform/host.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/assets.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/layout.h"
#include "platform/log.h"
#include "platform/numbers.h"
#include "platform/scene_file.h"

namespace platform {

namespace {
std::string g_assets;  // found on first use, unless set before
}  // namespace

// A failed search leaves the cached path empty, so the next call searches again. The error is a
// SceneFileError, which a script run reports with exit code 3.
std::string AssetsDir() {
    if (g_assets.empty()) {
        std::vector<std::string> tried;
        g_assets = FindAssetsDir(&tried);
        if (g_assets.empty()) {
            std::string where;
            for (const std::string& t : tried) where += (where.empty() ? "" : ", ") + t;
            throw SceneFileError("the game's assets are not in " + (where.empty() ? "any known folder" : where) +
                                 " (CHIBICUP_ASSETS names their folder)");
        }
    }
    return g_assets;
}
void SetAssetsDir(const std::string& dir) { g_assets = dir; }

std::string DefaultStartScene() { return files::Exists(AssetsDir() + "/scenes/Boot.json") ? "Boot" : "Main"; }

// The last value given wins.
std::string Options::Value(const std::string& name, const std::string& fallback) const {
    auto it = extra.find(name);
    return it == extra.end() || it->second.empty() ? fallback : it->second.back();
}

// "1280x720" gives 1280 and 720. Both halves are checked before either result is written, so w and
// h keep their values on failure.
bool ParseSize(const std::string& v, int& w, int& h) {
    auto x = v.find('x');
    if (x == std::string::npos) return false;
    long long a, b;
    if (!ParseInt(v.substr(0, x), a, 160, 7680) || !ParseInt(v.substr(x + 1), b, 120, 4320)) return false;
    w = int(a), h = int(b);
    return true;
}

// Called by the script layer and by the constructor. A game without the hook leaves the flag down,
// so one that has it can still register later.
void RegisterGameOnce(const Game& game) {
    static bool done = false;
    if (done || !game.registerExtensions) return;
    done = true;
    game.registerExtensions();
}

HostRegistry& HostRegistry::Get() {
    static HostRegistry r;
    return r;
}

Host::Host(Options opts, const Game& game) : opts_(std::move(opts)), game_(game) {
    RegisterGameOnce(game_);
    out = [](const std::string& line) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
    };
    frameFlicks_ = SecondsToFlicks(opts_.frameTime);
    // A time that rounds to no flicks would keep WaitSeconds looping for ever, so it becomes 1/60
    // s.
    if (frameFlicks_ <= 0) frameFlicks_ = SecondsToFlicks(1.0 / 60.0);
    if (!opts_.dataDir.empty()) files::SetPersistentDataPath(opts_.dataDir);
    int w, h;
    if (ParseSize(opts_.Value("window-size"), w, h)) SetWindowSize(w, h);
    // The display is the process's: each run states its own, so one
    // session's insets never carry into the next.
    Display display;
    if (Insets in; ParseInsets(opts_.Value("safe-area"), in)) display.safe = in;
    SetDisplay(display);
    Setup();
    if (opts_.journal) StartJournal();
}

// The observers hold this object's address and go first. The last block of frame times must reach
// the journal before it closes, and the engine goes last because closing asks it for the frame
// count.
Host::~Host() {
    Clock::SetTap({});
    if (journal_) SetLogObserver(nullptr);
    FlushFrameTimes();
    if (journal_) journal_->Close(engine_ ? engine_->FrameCount() : 0);
    engine_.reset();
}

// Records the seed in use, not the option, so that a run seeded from the clock can be repeated
// too; seedGiven keeps the two cases apart.
Json Host::OptionsJson() const {
    Json extra = Json::object();
    for (auto& [k, v] : opts_.extra) extra[k] = v;
    return Json{{"headless", opts_.headless}, {"script", opts_.script}, {"seed", seed_},
                {"seedGiven", opts_.seed.has_value()}, {"frameTime", opts_.frameTime}, {"scene", opts_.scene},
                {"date", opts_.date}, {"window", Json::array({windowW_, windowH_})}, {"extra", extra}};
}

namespace {
// When the run began, by the machine's clock (not the game's, which a
// session sets), for whoever reads the journal.
std::string WallClockText() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return TimeText(tm, "%Y-%m-%d %H:%M:%S");
}
}  // namespace

// Recording is optional: with no data folder, or a journal that cannot be opened, the run goes on
// without one.
void Host::StartJournal() {
    std::string data = files::PersistentDataPath();
    if (data.empty()) return;
    Json header{{"game", "chibicup"},
                {"build", game_.version},
                {"options", OptionsJson()},
                {"save", FileHash(data + "/Save.data")},
                {"settings", FileHash(data + "/Settings.json")},
                {"started", WallClockText()}};
    auto j = std::make_unique<JournalWriter>();
    std::string error;
    if (!j->Open(data + "/Journal", header, error)) {
        std::fprintf(stderr, "chibicup: %s; this run is not recorded\n", error.c_str());
        return;
    }
    journal_ = std::move(j);
    // Log lines are noted inside commands too, unlike the clock readings below. During a restart
    // there is no engine to give a frame number, and lines logged then are skipped.
    SetLogObserver([this](const std::string& line) {
        if (journal_ && engine_) Note('g', line);
    });
    Clock::SetTap({[this](char kind, int64_t v) {
                       if (journal_ && !inCommand) Note(kind, std::to_string(v));
                   },
                   nullptr});
    WatchEngine();
}

void Host::WatchEngine() {
    if (!journal_) return;
    // Matches no real step, so the first odd-length step is written even if the engine before
    // ended on the same length.
    lastDt_ = -1;
    engine_->onQueuedPress = [this](const std::string& path) {
        if (!inCommand) Note('p', path);
    };
    engine_->onStepStart = [this](Flicks dt) {
        if (inCommand) return;
        // Whole milliseconds (play) go into a block, a byte a frame;
        // anything else is written as it is.
        constexpr Flicks kMs = kFlicksPerSecond / 1000;
        // A 16 ms frame is stored as character 49, "1"; the limit of 92 gives 125, "}", so a block
        // stays printable and has no blanks. A 100 ms frame is over the limit and gets a 'd'
        // record, written again only when the length changes.
        if (dt % kMs == 0 && dt / kMs <= 92) {
            if (frameTimes_.empty()) frameTimesFrom_ = engine_->FrameCount();
            frameTimes_ += char(33 + dt / kMs);
            if (frameTimes_.size() >= 4000) FlushFrameTimes();
        } else if (dt != lastDt_) {
            Note('d', std::to_string(dt));
        }
        lastDt_ = dt;
        journal_->MaybeFlush();
    };
    engine_->onQueuedTapOnNothing = [this] {
        if (!inCommand) Note('u');
    };
    engine_->onScrolled = [this](const std::string& path, float position) {
        if (inCommand) return;
        char buf[32];
        // Nine significant digits bring a float back exactly. The number goes first, so the path
        // may contain blanks.
        std::snprintf(buf, sizeof buf, "%.9g", position);
        Note('l', std::string(buf) + " " + path);
    };
}

void Host::NoteWindowSize(int w, int h) {
    if (w == noteW_ && h == noteH_) return;
    noteW_ = w, noteH_ = h;
    if (journal_) Note('v', std::to_string(w) + " " + std::to_string(h));
}

void Host::NoteVisible(bool visible) {
    if (journal_) Note('h', visible ? "1" : "0");
}

void Host::FlushFrameTimes() {
    if (!journal_ || frameTimes_.empty()) return;
    journal_->Add('D', frameTimesFrom_, frameTimes_);
    frameTimes_.clear();
}

// Needs a live engine for the frame number.
void Host::Note(char kind, const std::string& text) {
    if (!journal_) return;
    FlushFrameTimes();  // in frame order
    journal_->Add(kind, engine_->FrameCount(), text);
}

// Rounds to whole milliseconds and carries the remainder, so play does not drift: three frames of
// 16.667 ms become 17, 16 and 17, together 50.
void Host::StepPlay(double seconds) {
    double want = seconds + playCarry_;
    double ms = std::floor(want * 1000 + 0.5);
    if (ms < 0) ms = 0;
    playCarry_ = want - ms / 1000;
    engine_->Step(Flicks(ms) * (kFlicksPerSecond / 1000));
}

void Host::Setup() {
    uint64_t seed = opts_.seed ? *opts_.seed : uint64_t(Clock::TickCountMs());
    seed_ = seed;
    engine_ = std::make_unique<Engine>(seed);
    engine_->events.sink = [this](const std::string& line) {
        if (out) out(line);
    };
    engine_->events.sinkOpen = [this] { return bool(out); };
    // A session's clock is set: today (or --date) at noon, advancing with game time.
    CivilTime start = Clock::Now();
    // A later session in the process keeps the clock as it stands unless it has a date of its own.
    if (!Clock::IsSet() || !opts_.date.empty()) {
        start.hour = 12;
        start.minute = 0;
        start.second = 0;
        if (!opts_.date.empty()) Clock::ParseDate(opts_.date, start);
        Clock::UseSetTime(start);
    }
    engine_->onUiSettled = [this](Scene& sc) { focus_.Settle(sc); };
    if (game_.compose) game_.compose(*engine_);
    engine_->sceneBuilder = game_.buildScene;
    for (auto& fn : HostRegistry::Get().onSetup) fn(*this);
    started_ = false;
}

void Host::PlayInRealTime() {
    for (auto& fn : HostRegistry::Get().onRealTime) fn(*this);
}

// The time is saved first because Setup goes back to --date when there is one. Without a given
// seed, Setup picks a new one, hence the seed in the 'r' record.
void Host::Restart() {
    // What the clock says survives a restart, as it does on a phone.
    CivilTime now = Clock::Now();
    engine_.reset();
    focus_.Reset();
    Setup();
    if (journal_) {
        // Frames of the old engine must be written ahead of the 'r' record, after which counting
        // starts at 0.
        FlushFrameTimes();
        journal_->Add('r', 0, std::to_string(seed_));
    }
    WatchEngine();
    Clock::UseSetTime(now);
    EnsureStarted();
}

void Host::EnsureStarted() {
    if (started_) return;
    // Set before loading, so a nested call returns at once.
    started_ = true;
    engine_->LoadScene(opts_.scene.empty() ? DefaultStartScene() : opts_.scene);
    engine_->Step(frameFlicks_);  // frame 0, game time 0
}

void Host::RunFrames(uint64_t n) {
    if (n == 0) return;
    if (!started_) {
        EnsureStarted();
        // Frame 0 counts as one of the n: "frames 3" on a fresh session runs frames 0, 1 and 2.
        --n;
    }
    for (uint64_t i = 0; i < n; ++i) engine_->Step(frameFlicks_);
}

// Runs only whole frames that fit: at 0.3 s a frame, a wait of 1 s takes three and stops at 0.9.
void Host::WaitSeconds(double s) {
    EnsureStarted();
    // The player's clock: at 2x a wait of 1 s lets 2 s of the game pass.
    Flicks until = engine_->PlayerNow() + SecondsToFlicks(s);
    while (engine_->PlayerNow() + frameFlicks_ <= until) engine_->Step(frameFlicks_);
}

Object* Host::TappableButton(const std::string& path) {
    Scene* sc = scene();
    if (!sc) throw SessionError("press " + path + ": no scene");
    Object* b = sc->Find(path);
    if (!b) throw SessionError("press " + path + ": no such object");
    Canvas canvas = CanvasFor(windowW_, windowH_, sc->refWidth, sc->refHeight);
    std::string why = WhyNotTappable(*sc, canvas.root, *b);
    if (!why.empty()) throw SessionError("press " + path + ": " + why);
    return b;
}

Object* Host::FocusedButton() {
    Scene* sc = scene();
    if (!sc) return nullptr;
    return focus_.Current(*sc, CanvasFor(windowW_, windowH_, sc->refWidth, sc->refHeight).root);
}

KeyFocus::Action Host::PressKey(NavKey key) {
    Scene* sc = scene();
    focus_.ringShown = true;
    if (!sc) return {};
    Rect root = CanvasFor(windowW_, windowH_, sc->refWidth, sc->refHeight).root;
    KeyFocus::Action act = focus_.Key(*sc, root, key);
    if (act.kind == KeyFocus::Action::Press) {
        // A key may press only what a tap could reach; otherwise the caller gets an empty action.
        if (WhyNotTappable(*sc, root, *act.button).empty()) engine_->QueuePress(act.button);
        else act = {};
    } else if (act.kind == KeyFocus::Action::TapOnNothing) {
        engine_->QueueTapOnNothing();
    }
    return act;
}

Json Host::Dump() {
    Json d = Json::object();
    Scene* sc = scene();
    ScreenView v;
    if (sc) v = Describe(*sc);
    d["scene"] = sc ? sc->Name() : "";
    d["screens"] = v.screens;
    d["camera"] = v.camera;
    // Subsystem fields go in before labels, layout and focus, which replace a field of the same
    // name.
    for (auto& [name, fn] : HostRegistry::Get().dumpFields) d[name] = fn(*this);
    d["labels"] = v.labels;
    d["layout"] = sc ? DescribeLayout(*sc, windowW_, windowH_) : Json::array();
    Object* f = FocusedButton();
    d["focus"] = Json{{"path", f ? f->Path() : ""}, {"ring", focus_.ringShown && f}};
    return d;
}

}  // namespace platform
