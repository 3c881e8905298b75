// The settings screen (tag settingsUI): volumes with mute, game speed,
// reduced motion, and the player's record: back up, restore a backup, start
// over. Opened from the main menu and from the battle's pause button; the
// game clock stands while it is open. Built over the scene like the other
// pop-up screens, so scripted sessions and tests press its buttons by path
// (Settings/Panel/...).
//
// Other parts of the game add to it: rows under the record's buttons (a
// cloud copy's state, moving progress to another device) and entries in the
// restore list (kept cloud versions), through AddRow and AddRestoreSource.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/object.h"

class SettingsScreen {
public:
    static constexpr const char* kOverlay = "Settings";

    // A record the restore list offers: its text is read by the save
    // reader when chosen.
    struct RestoreEntry {
        std::string title;  // shown on its button
        std::function<std::optional<std::string>()> read;
    };

    static SettingsScreen& Get();
    void Register(platform::Engine& engine);

    void Open(bool fromBattle);
    void Close();
    bool IsOpen() const;
    // Rebuilds what shows (after a change, or a row added).
    void Build();

    // A row of the record's column; `build` fills the row object (1 wide
    // column, 64 reference pixels tall) each time the screen is built.
    void AddRow(const std::string& name, std::function<void(platform::Object* row)> build);
    // More entries for the restore list, after the backups on this device.
    void AddRestoreSource(std::function<std::vector<RestoreEntry>()> entries);

    // Backups on this device, newest first (file names under Backups/).
    static std::string BackupDir();
    static std::vector<std::string> Backups();
    // Writes the current record to a new backup file; its path, or "" with
    // `error` set.
    static std::string BackUp(std::string& error);
    // Restores a record text through the save reader; "" when done, else
    // why nothing changed. The record it replaces is backed up first.
    static std::string Restore(const std::string& text);
    // A new record; the old one backed up first. "" or why not.
    static std::string StartOver();

    // Tell the browser page to download a text as a file (web only).
    std::function<void(const std::string& name, const std::string& text)> download;
    // Ask the browser page to pick a file; it calls back with its text.
    std::function<void(std::function<void(std::optional<std::string>)>)> pickFile;

    // Shows a message on the screen (what a row's action did).
    void Say(const std::string& message);

    void ResetProcessState();

private:
    enum class Page { Main, Restore, StartOver1, StartOver2 };
    void BuildMain(platform::Object* panel);
    void BuildRestore(platform::Object* panel);
    void BuildStartOver(platform::Object* panel, int step);
    void Volume(int which, int step);
    void Mute(int which);
    void BackUpNow();
    void RestoreChosen(int index);
    void Finish(const std::string& done);

    Page page_ = Page::Main;
    bool fromBattle_ = false;
    std::string message_;
    double unmuted_[2] = {0.8, 1.0};
    std::vector<std::pair<std::string, std::function<void(platform::Object*)>>> rows_;
    std::vector<std::function<std::vector<RestoreEntry>()>> sources_;
    std::vector<RestoreEntry> listed_;
};
