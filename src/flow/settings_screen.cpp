/*
 * Builds the settings overlay and carries out its choices: volume, speed, reduced motion, backup,
 * restore and starting over. Buttons name operations that Register ties to the engine; a handler
 * changes a setting or a member and then calls Build, which throws the overlay away and draws the
 * current page afresh. Nothing is therefore kept in the widgets themselves. Restore and StartOver
 * share one path: the current record is kept first, the new one replaces GameController::data and
 * is saved, and Finish either shows the error or returns to the main menu.
 */
#include "flow/settings_screen.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "data/data_manager.h"
#include "flow/game_controller.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/overlay.h"
#include "platform/settings.h"

using namespace platform;

namespace {


constexpr float kPanelW = 1200, kPanelH = 660;
constexpr float kRowH = 64, kRowGap = 12;
const Color kInk{0.12f, 0.12f, 0.2f, 1}, kSoft{0.35f, 0.35f, 0.45f, 1};
const Color kChosen{1.0f, 0.81f, 0.29f, 1}, kPlain{0.9f, 0.91f, 0.96f, 1};
const Color kDanger{1.0f, 0.66f, 0.62f, 1};

// Elements placed by their centre in panel pixels.
Vec2 At(float x, float y) { return {x / kPanelW, y / kPanelH}; }

// The argument goes to the first click binding, the one made from call. Left out, the operation is
// called without a number, as SettingsClose and SettingsMotion expect.
Object* AddButtonAt(Object* parent, const std::string& name, float x, float y, float w, const std::string& text,
               const std::string& call, std::optional<int> arg = std::nullopt, Color c = kPlain) {
    Object* b = AddButton(parent, name, At(x, y), {w, 60}, text, call);
    b->button->onClick[0].arg = arg;
    b->picture->color = c;
    return b;
}

Object* AddTextAt(Object* parent, const std::string& name, float x, float y, float w, float h, const std::string& text,
             float size, Color c = kInk, bool bold = false) {
    return AddText(parent, name, At(x, y), {w, h}, text, size, c, bold);
}

// On the compact canvas (a phone) the panel fills the screen, about
// kCompactW x kCompactH, and each element has its own place there, by centre.
constexpr float kCompactW = 924, kCompactH = 444;
void PlaceAll(Object* panel, std::initializer_list<CompactSpot> spots) {
    PlaceAllCompact(panel, 8, spots, {kCompactW, kCompactH});
}

// Adding 0.5 before the cut to int rounds to the nearest percent: 0.29 * 100 comes out just under
// 29 in floating point and would otherwise show as 28%.
std::string Percent(double v) { return std::to_string(int(v * 100 + 0.5)) + "%"; }

// Every field is zero-padded to a fixed width, so the stamp is 15 characters long and its text
// order is its time order. BackupTitle, IsBackupName and the sort in Backups all count on these
// positions.
std::string Stamp() {
    CivilTime t = Clock::Now();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return buf;
}

// "Save-20260307-142501.data" -> "2026/03/07 14:25:01"
std::string BackupTitle(const std::string& name) {
    // Twenty characters are "Save-" plus the 15 of the stamp, so the cuts below stay inside the
    // string. Other names are shown as they are.
    if (name.size() < 20 || name.rfind("Save-", 0) != 0) return name;
    std::string s = name.substr(5);
    // A suffix after the stamp goes in brackets: "Save-20260307-142501-2.data" gives "2026/03/07
    // 14:25:01 (2)". Without one, s is exactly 20 long and has '.' at position 15, so nothing is
    // added.
    return s.substr(0, 4) + "/" + s.substr(4, 2) + "/" + s.substr(6, 2) + " " + s.substr(9, 2) + ":" + s.substr(11, 2) +
           ":" + s.substr(13, 2) + (s.size() > 20 && s[15] == '-' ? " (" + s.substr(16, s.find('.') - 16) + ")" : "");
}

// Accepts "Save-", eight digits, a dash at position 13 and six digits, ending in ".data". Whatever
// stands between the stamp and the ending is let through, which admits the -2, -3 of backups made
// in the same second.
bool IsBackupName(const std::string& n) {
    if (n.size() < 20 || n.rfind("Save-", 0) != 0 || n.size() < 5 || n.substr(n.size() - 5) != ".data") return false;
    // The length test above makes positions 5 to 19 exist. The cast is needed because isdigit is
    // undefined for a negative char, which a non-ASCII file name can contain.
    for (size_t i = 5; i < 20; ++i)
        if (i == 13 ? n[i] != '-' : !std::isdigit(static_cast<unsigned char>(n[i]))) return false;
    return true;
}

}  // namespace

// Created on the first call and shared from then on, so the page, the message and the added rows
// last from one opening to the next.
SettingsScreen& SettingsScreen::Get() {
    static SettingsScreen s;
    return s;
}

void SettingsScreen::ResetProcessState() {
    Close();
    page_ = Page::Main;
    message_.clear();
    listed_.clear();
}

// The names must match the call strings given to the buttons in the Build methods. Each handler
// captures this, so the screen has to outlive the engine's operations.
void SettingsScreen::Register(Engine& engine) {
    engine.operations.Add("SettingsOpen", [this] { Open(false); });
    engine.operations.Add("SettingsPause", [this] { Open(true); });
    engine.operations.Add("SettingsClose", [this] { Close(); });
    // 0 music down, 1 music up, 2 effects down, 3 effects up
    engine.operations.Add("SettingsVolume", 0, 3, [this](int k) { Volume(k / 2, k % 2 ? 1 : -1); });
    engine.operations.Add("SettingsMute", 0, 1, [this](int k) { Mute(k); });
    // The range lets 3 through although only 1, 2 and 4 are offered, so 3 is turned away by hand.
    engine.operations.Add("SettingsSpeed", 1, 4, [this](int v) {
        if (v == 3) return;
        Settings::SetByName("gameSpeed", std::to_string(v));
        Build();
    });
    engine.operations.Add("SettingsMotion", [this] {
        Settings::SetByName("reducedMotion", Settings::Current().reducedMotion ? "false" : "true");
        Build();
    });
    engine.operations.Add("SettingsBackUp", [this] { BackUpNow(); });
    // The old message goes first, so that a notice from an earlier backup does not stand under the
    // list.
    engine.operations.Add("SettingsRestoreList", [this] {
        message_.clear();
        if (pickFile) {
            // The browser: the page's file picker, then the same reader.
            pickFile([this](std::optional<std::string> text) {
                if (!text) return;  // the player changed their mind
                Finish(Restore(*text));
            });
            return;
        }
        page_ = Page::Restore;
        Build();
    });
    engine.operations.Add("SettingsRestore", 0, 9999, [this](int i) { RestoreChosen(i); });
    // Each page's Yes button sends the next step: 0 from the main page opens the first question, 1
    // from there opens the second, and 2 from the second does the work. Only step 2 touches the
    // record.
    engine.operations.Add("SettingsStartOver", 0, 2, [this](int step) {
        message_.clear();
        if (step == 0) page_ = Page::StartOver1;
        if (step == 1) page_ = Page::StartOver2;
        if (step == 2) {
            Finish(StartOver());
            return;
        }
        Build();
    });
    engine.operations.Add("SettingsBack", [this] {
        page_ = Page::Main;
        Build();
    });
}

// The overlay's presence in the scene is the open state; there is no separate flag to keep in step
// with it.
bool SettingsScreen::IsOpen() const { return FindOverlay(kOverlay) != nullptr; }

// fromBattle_ must be set before Build, which reads it for the Back caption, the locked rows and
// the note.
void SettingsScreen::Open(bool fromBattle) {
    fromBattle_ = fromBattle;
    page_ = Page::Main;
    message_.clear();
    if (Engine* e = Engine::Current()) e->SetPaused(Engine::kPauseMenu, true);
    Build();
}

// The pause is lifted even when no overlay is found, so a call with the screen already closed
// cannot leave the game held by this menu.
void SettingsScreen::Close() {
    if (Engine* e = Engine::Current()) e->SetPaused(Engine::kPauseMenu, false);
    Object* o = FindOverlay(kOverlay);
    if (!o) return;
    o->SetActive(false);
    if (Scene* s = o->GetScene()) s->Destroy(o);
}

// The builder runs again on each Build of the main page with a new row object, so it must not hold
// on to the one it was given before. Rows stand below the fixed three, in the order they were
// added.
void SettingsScreen::AddRow(const std::string& name, std::function<void(Object*)> build) {
    rows_.emplace_back(name, std::move(build));
    if (IsOpen()) Build();
}

// The function is asked anew each time the restore page is built, so its entries may change
// between visits.
void SettingsScreen::AddRestoreSource(std::function<std::vector<RestoreEntry>()> entries) {
    sources_.push_back(std::move(entries));
}

// Without an engine or an active scene this does nothing. The old overlay is destroyed before the
// new one is made under the same name, since FindOverlay looks it up by that name.
void SettingsScreen::Build() {
    Engine* e = Engine::Current();
    Scene* scene = e ? e->ActiveScene() : nullptr;
    if (!scene) return;
    if (Object* old = FindOverlay(kOverlay)) scene->Destroy(old);
    Object* o = MakeOverlay(*scene, kOverlay, "settingsUI", Color{0.05f, 0.05f, 0.1f, 0.72f});
    Object* panel = AddBox(o, "Panel", {0.5f, 0.5f}, {kPanelW, kPanelH}, "panel", Color{1, 1, 1, 0.97f});
    switch (page_) {
    case Page::Main: BuildMain(panel); break;
    case Page::Restore: BuildRestore(panel); break;
    case Page::StartOver1: BuildStartOver(panel, 1); break;
    case Page::StartOver2: BuildStartOver(panel, 2); break;
    }
    ShowOverlay(o);
}

namespace {
// A scrolling column of rows inside the panel: its content grows with them.
Object* Column(Object* panel, const std::string& name, float x, float y, float w, float h, int rows) {
    // x and y are the column's top left corner, while At places by centre, hence the added halves:
    // 680, 150 with size 500 x 390 is centred at 930, 345.
    Object* list = AddBox(panel, name, At(x + w / 2, y + h / 2), {w, h}, "panel", Color{0.95f, 0.95f, 0.98f, 1});
    list->scroll = std::make_unique<ScrollList>();
    Object* content = list->AddChild("Content");
    content->isUI = true;
    content->rect.anchorMin = {0, 0};
    content->rect.anchorMax = {1, 0};
    content->rect.pivot = {0.5f, 0};
    content->rect.pos = {0, 0};
    // One gap above the first row and one below each: four rows need 12 + 4 * 76 = 316 and fit the
    // main page's 390, five need 392 and begin to scroll.
    content->rect.size = {0, kRowGap + rows * (kRowH + kRowGap)};
    return content;
}

Object* Row(Object* content, const std::string& name, int index) {
    Object* row = content->AddChild(name);
    row->isUI = true;
    row->rect.anchorMin = {0, 0};
    row->rect.anchorMax = {1, 0};
    row->rect.pivot = {0.5f, 0};
    row->rect.pos = {0, kRowGap + index * (kRowH + kRowGap)};
    // The anchors stretch the row across the content, so the width here is a difference from the
    // parent's: -24 leaves a gap of 12 at each side.
    row->rect.size = {-2 * kRowGap, kRowH};
    return row;
}

// A button filling its row.
Object* RowButton(Object* row, const std::string& text, const std::string& call, std::optional<int> arg,
                  Color c = kPlain) {
    // The zero size counts once the anchors reach from corner to corner: the button then takes
    // exactly the row's own size.
    Object* b = AddButton(row, "Button", {0.5f, 0.5f}, {0, 0}, text, call);
    b->rect.anchorMin = {0, 0};
    b->rect.anchorMax = {1, 1};
    b->button->onClick[0].arg = arg;
    b->picture->color = c;
    return b;
}
}  // namespace

void SettingsScreen::BuildMain(Object* panel) {
    const Settings& s = Settings::Current();
    AddTextAt(panel, "Title", 230, 52, 400, 60, "Settings", 44, kInk, true);
    AddButtonAt(panel, "Back", 1090, 52, 170, fromBattle_ ? "Resume" : "Back", "SettingsClose")->button->backKey = true;

    // Sound and play: the left column.
    auto volume = [&](int which, float y, const std::string& title, double v) {
        // The name prefix is also what the compact layout at the end of this method refers to, so
        // a change here needs the same change there.
        std::string n = which == 0 ? "Music" : "Effects";
        AddTextAt(panel, n + "Caption", 120, y, 190, 60, title, 28, kInk, true);
        // Channel and direction travel in one number: which * 2 is down, plus 1 is up. Effects up
        // sends 3, which SettingsVolume splits into channel 3 / 2 = 1 and, being odd, a step of
        // +1.
        AddButtonAt(panel, n + "Down", 262, y, 72, "-", "SettingsVolume", which * 2);
        AddTextAt(panel, n + "Volume", 348, y, 96, 60, v > 0 ? Percent(v) : "Off", 28);
        AddButtonAt(panel, n + "Up", 434, y, 72, "+", "SettingsVolume", which * 2 + 1);
        AddButtonAt(panel, n + "Mute", 560, y, 150, v > 0 ? "Mute" : "Unmute", "SettingsMute", which, v > 0 ? kPlain : kChosen);
    };
    volume(0, 150, "Music", s.musicVolume);
    volume(1, 230, "Effects", s.effectsVolume);
    AddTextAt(panel, "SpeedCaption", 120, 310, 190, 60, "Game speed", 28, kInk, true);
    int x = 0;
    // Placed by count and not by value, so the buttons for 1, 2 and 4 stand evenly at 270, 380 and
    // 490.
    for (int v : {1, 2, 4})
        AddButtonAt(panel, "Speed" + std::to_string(v), 270 + 110 * x++, 310, 96, std::to_string(v) + "x", "SettingsSpeed", v,
               s.gameSpeed == v ? kChosen : kPlain);
    AddTextAt(panel, "MotionCaption", 120, 390, 190, 60, "Reduced motion", 28, kInk, true);
    AddButtonAt(panel, "Motion", 330, 390, 216, s.reducedMotion ? "On" : "Off", "SettingsMotion", std::nullopt,
           s.reducedMotion ? kChosen : kPlain);
    AddTextAt(panel, "MotionHelp", 330, 450, 560, 50, "Softer flashes in battle.", 22, kSoft);
    AddTextAt(panel, "HurryHelp", 330, 500, 560, 60, "Tip: tap anywhere during a box or a battle move to hurry it.", 22,
         kSoft);

    // The record: the right column, which scrolls once more rows join it.
    AddTextAt(panel, "ProgressCaption", 930, 120, 500, 44, "Your progress", 28, kInk, true);
    // Must equal the number of rows built just below: it sizes the column and is the index where
    // the added rows start. Too small, and the first added row would cover Start over.
    const int fixed = 3;
    Object* col = Column(panel, "Progress", 680, 150, 500, 390, fixed + int(rows_.size()));
    RowButton(Row(col, "BackUp", 0), "Back up progress", "SettingsBackUp", std::nullopt);
    Object* restore = RowButton(Row(col, "Restore", 1), "Restore a backup", "SettingsRestoreList", std::nullopt);
    Object* over = RowButton(Row(col, "StartOver", 2), "Start over", "SettingsStartOver", 0, kDanger);
    if (fromBattle_) {
        // The battle holds the record's units: these wait for the menu.
        restore->button->interactable = false;
        over->button->interactable = false;
    }
    for (size_t i = 0; i < rows_.size(); ++i) rows_[i].second(Row(col, rows_[i].first, fixed + int(i)));

    // The outcome of the last action wins over the standing hint; Open clears it, so a fresh
    // opening starts with the hint.
    std::string note = message_;
    if (note.empty()) {
        if (fromBattle_)
            note = "The battle is paused. Restore and start over wait for the main menu.";
        else if (!download)
            note = "Backups are kept in " + BackupDir();
        else
            note = "A backup downloads as a file; restore it with Restore a backup.";
    }
    AddTextAt(panel, "Message", 600, 605, 1140, 70, note, 22, kSoft);
    // Compact places for the same elements, by name. Added rows need no entry, as they live inside
    // Progress and move with it.
    PlaceAll(panel, {{"Title", 120, 36, 220, 52},         {"Back", 826, 36, 160, 58},
                     {"MusicCaption", 70, 104, 130, 56},  {"MusicDown", 176, 104, 64, 58},
                     {"MusicVolume", 244, 104, 72, 56},   {"MusicUp", 312, 104, 64, 58},
                     {"MusicMute", 420, 104, 124, 58},    {"EffectsCaption", 70, 170, 130, 56},
                     {"EffectsDown", 176, 170, 64, 58},   {"EffectsVolume", 244, 170, 72, 56},
                     {"EffectsUp", 312, 170, 64, 58},     {"EffectsMute", 420, 170, 124, 58},
                     {"SpeedCaption", 70, 236, 130, 56},  {"Speed1", 186, 236, 80, 58},
                     {"Speed2", 276, 236, 80, 58},        {"Speed4", 366, 236, 80, 58},
                     {"MotionCaption", 70, 302, 130, 56}, {"Motion", 220, 302, 148, 58},
                     {"MotionHelp", 400, 302, 200, 56},   {"HurryHelp", 250, 352, 480, 44},
                     {"ProgressCaption", 732, 86, 360, 30}, {"Progress", 732, 222, 360, 240},
                     {"Message", 462, 398, 900, 44}});
}

// Fills listed_ afresh and gives each button its index there, so the list must keep its order for
// as long as the page is shown.
void SettingsScreen::BuildRestore(Object* panel) {
    AddTextAt(panel, "Title", 340, 52, 620, 60, "Restore a backup", 40, kInk, true);
    AddButtonAt(panel, "Back", 1090, 52, 170, "Back", "SettingsBack")->button->backKey = true;
    listed_.clear();
    for (const std::string& name : Backups()) {
        std::string path = BackupDir() + "/" + name;
        // Only the path is captured; the file is read when its row is tapped. If it cannot be read
        // by then, RestoreChosen says so.
        listed_.push_back({BackupTitle(name), [path] { return files::ReadAllText(path); }});
    }
    // Entries from added sources follow the local backups in their own order and are not sorted in
    // among them.
    for (auto& src : sources_)
        for (auto& e : src()) listed_.push_back(std::move(e));
    Object* col = Column(panel, "List", 100, 100, 1000, 440, int(listed_.size()));
    for (size_t i = 0; i < listed_.size(); ++i)
        RowButton(Row(col, "Entry" + std::to_string(i), int(i)), listed_[i].title, "SettingsRestore", int(i));
    std::string note = message_;
    if (note.empty())
        note = listed_.empty() ? "No backups yet. Back up progress makes one."
                               : "Newest first. The progress you have now is backed up before a restore.";
    AddTextAt(panel, "Message", 600, 590, 1140, 80, note, 22, kSoft);
    PlaceAll(panel, {{"Title", 280, 36, 480, 52},
                     {"Back", 826, 36, 160, 58},
                     {"List", 462, 226, 880, 300},
                     {"Message", 462, 398, 900, 44}});
}

// The step is both the page shown and the argument of Yes, which leads from the first question to
// the second and from there to the deed. No goes to the main settings page and leaves the overlay
// open.
void SettingsScreen::BuildStartOver(Object* panel, int step) {
    AddTextAt(panel, "Title", 600, 90, 1000, 60, step == 1 ? "Start over?" : "Are you sure?", 44, kInk, true);
    AddTextAt(panel, "Question", 600, 250, 1000, 160,
         step == 1 ? "Your units and gold go and the game begins again from a new record."
                   : "This is the last question. Your progress now is kept as a backup, and you can restore it later "
                     "from Restore a backup.",
         28, kInk);
    AddButtonAt(panel, "Yes", 380, 480, 380, step == 1 ? "Yes, start over" : "Start over now", "SettingsStartOver", step,
           kDanger);
    AddButtonAt(panel, "No", 820, 480, 380, "No, keep playing", "SettingsBack");
    PlaceAll(panel, {{"Title", 462, 56, 860, 56},
                     {"Question", 462, 180, 860, 150},
                     {"Yes", 250, 340, 380, 60},
                     {"No", 674, 340, 380, 60}});
}

void SettingsScreen::Volume(int which, int step) {
    double v = which == 0 ? Settings::Current().musicVolume : Settings::Current().effectsVolume;
    // Rounding puts an uneven value back on tenths: 0.72 stepped down is 7.2 - 1 = 6.2, rounded to
    // 6, so 0.6. The clamp holds 1.0 stepped up at 1.0 and 0 stepped down at 0.
    v = std::clamp(std::round(v * 10 + step) / 10, 0.0, 1.0);
    // Zero is not remembered, so after stepping down to silence Unmute can still return to an
    // audible level.
    if (v > 0) unmuted_[which] = v;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    Settings::SetByName(which == 0 ? "musicVolume" : "effectsVolume", buf);
    Build();
}

// Works both ways, judged by the volume itself: an audible channel is remembered and set to 0, a
// silent one gets its remembered level back, or 0.8 if none was noted.
void SettingsScreen::Mute(int which) {
    double v = which == 0 ? Settings::Current().musicVolume : Settings::Current().effectsVolume;
    double to = 0;
    if (v > 0)
        unmuted_[which] = v;
    else
        to = unmuted_[which] > 0 ? unmuted_[which] : 0.8;
    char buf[16];
    // Two decimals here, since the level brought back may come from a setting that is not on
    // tenths.
    std::snprintf(buf, sizeof buf, "%.2f", to);
    Settings::SetByName(which == 0 ? "musicVolume" : "effectsVolume", buf);
    Build();
}

// Where download is set, the record is handed over as a file for the player to keep; otherwise it
// is written to the backup folder. Either way the result goes into message_, which Build then
// shows.
void SettingsScreen::BackUpNow() {
    if (download) {
        download("Save-" + Stamp() + ".data", GameController::data.ToSaveText());
        message_ = "Your progress is downloading as Save-" + Stamp() + ".data.";
    } else {
        std::string error;
        std::string path = BackUp(error);
        message_ = path.empty() ? "The backup could not be written (" + error + "). Nothing was changed."
                                : "Backed up to " + path;
    }
    Build();
}

void SettingsScreen::RestoreChosen(int index) {
    // listed_ outlives its page, so a call arriving after the player has left the list would still
    // find entries; the page test stops it from restoring one.
    if (page_ != Page::Restore || index < 0 || size_t(index) >= listed_.size()) return;
    std::optional<std::string> text = listed_[size_t(index)].read();
    if (!text) {
        message_ = "That backup cannot be read. Nothing was changed.";
        Build();
        return;
    }
    Finish(Restore(*text));
}

// With the screen closed the text is only stored, and the next Open clears it, so it is seen only
// if the screen is open now.
void SettingsScreen::Say(const std::string& message) {
    message_ = message;
    if (IsOpen()) Build();
}

// Takes the result of Restore or StartOver: an empty string is success, anything else is the
// reason to show while the screen stays open.
void SettingsScreen::Finish(const std::string& error) {
    if (!error.empty()) {
        message_ = error;
        Build();
        return;
    }
    // A new record: back to the main menu, as after a start.
    Close();
    page_ = Page::Main;
    if (GameController* gc = GameController::singleton) {
        // ChangeMenu does not write the gold label, so it is brought up to the new record first.
        // Code 0 then leads to MainMenuStep, whose daily check works on the new record's date.
        gc->UpdateGoldText();
        gc->ChangeMenu(0);
    }
}

std::string SettingsScreen::BackupDir() { return files::PersistentDataPath() + "/Backups"; }

std::vector<std::string> SettingsScreen::Backups() {
    std::vector<std::string> names;
    // Errors go to ec and not to an exception: a backup folder that does not exist yet simply
    // gives an empty list.
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(BackupDir(), ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        std::string n = it->path().filename().string();
        if (IsBackupName(n) && it->is_regular_file(ec)) names.push_back(n);
    }
    // The stamp sorts by time; a -2, -3 ... of the same second after it.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        // The first 20 characters are "Save-" and the stamp. Newest comes first; within one second
        // the longer name leads, so -10 stands before -9, which plain text order would reverse,
        // and the name without a number comes last.
        std::string ka = a.substr(0, 20), kb = b.substr(0, 20);
        if (ka != kb) return ka > kb;
        if (a.size() != b.size()) return a.size() > b.size();
        return a > b;
    });
    return names;
}

// Returns the path written, or an empty string with the reason in error. Callers test the path,
// not error.
std::string SettingsScreen::BackUp(std::string& error) {
    const std::string dir = BackupDir();
    if (!files::Fs().MakeDirs(dir)) {
        error = "cannot make the folder " + dir;
        return "";
    }
    const std::string base = dir + "/Save-" + Stamp();
    std::string path = base + ".data";
    // A second backup within the same second becomes -2, then -3, up to -999, so an earlier file
    // is not overwritten. The test after the loop tells a free name from having run out of
    // numbers.
    for (int n = 2; files::Exists(path) && n < 1000; ++n) path = base + "-" + std::to_string(n) + ".data";
    if (files::Exists(path)) {
        error = "no free name in " + dir;
        return "";
    }
    platform::WriteResult r = files::WriteAllTextAtomic(path, GameController::data.ToSaveText());
    if (!r.ok) {
        error = r.error;
        return "";
    }
    return path;
}

namespace {
// The current record kept before it is replaced; false with a message when
// it could not be, and then nothing is replaced.
bool KeepCurrent(std::string& message, SettingsScreen& screen) {
    // Where download is set there is no backup folder to write to, and the "-before" in the name
    // tells this copy from one the player asked for.
    if (screen.download) {
        // The browser keeps no files of its own: the record goes to the
        // player's downloads first.
        screen.download("Save-" + Stamp() + "-before.data", GameController::data.ToSaveText());
        return true;
    }
    std::string error;
    if (SettingsScreen::BackUp(error).empty()) {
        message = "Your progress now could not be backed up (" + error + "), so nothing was changed.";
        return false;
    }
    return true;
}

void Play(DataManager record) {
    // Taken before the move, while the record still owns its units. The pointers hold afterwards
    // because the units are separate heap objects, and the move hands over their ownership without
    // relocating them.
    GameController::selectedUnits = record.GetSelectedUnits();
    GameController::data = std::move(record);
    // Saved at once: Save.data and, as any save, the cloud copy.
    GameController::data.Save();
}
}  // namespace

// The order protects the player's progress: the text is parsed in full into a local record, then
// the current progress is kept, and only then is it replaced. A failure in either of the first two
// steps returns its message with the game's record untouched.
std::string SettingsScreen::Restore(const std::string& text) {
    DataManager record;
    try {
        record = DataManager::FromSaveText(text);
        record.GetSelectedUnits();  // a slot the game cannot place is no record either
    } catch (const std::exception&) {
        return "That file is not a Chibi Cup save, or it is damaged. Nothing was changed.";
    }
    std::string message;
    if (!KeepCurrent(message, Get())) return message;
    Play(std::move(record));
    return "";
}

// The same order as Restore without the parsing: no new record unless the old one was kept. A
// default-built DataManager serves as the fresh record.
std::string SettingsScreen::StartOver() {
    std::string message;
    if (!KeepCurrent(message, Get())) return message;
    Play(DataManager());
    return "";
}
