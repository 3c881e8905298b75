// Plays cups on the real main scene in-process through a scripted session:
// a save file with hand-made fighters, taps by path, rigged draws, and what
// the player sees (message line, health texts, screens, sounds, cameras).
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/services_setup.h"
#include "app/game.h"
#include "battle/battle_system.h"
#include "common/run_game.h"
#include "flow/game_controller.h"
#include "game/battle_fakes.h"
#include "platform/clients.h"
#include "presentation/camera_controller.h"
#include "services/ad_manager.h"
#include "services/google_play_manager.h"

namespace battle_test {

using platform::Json;

struct MoveSpec {
    std::string name;
    int type = 0, amount = 0, rate = 0;
};

struct Fighter {
    std::string name;
    int slot = 1;
    int hp = 200;
    std::vector<MoveSpec> moves;
};

// Aiko: one move of every type, so each rule can be played by choosing.
inline std::vector<MoveSpec> AllKinds() {
    return {{"SwiftKick", 0, 100, 50}, {"HolyMend", 1, 50, 75}, {"QuickStep", 2, 40, 40},
            {"IronWall", 3, 70, 70},   {"PowerUp", 4, 50, 50}};
}

inline std::string SaveText(int gold, const std::vector<Fighter>& fighters, const std::string& date) {
    Json units = Json::array();
    for (const Fighter& f : fighters) {
        Json moves = Json::array();
        for (const MoveSpec& m : f.moves)
            moves.push_back(Json{{"name", m.name}, {"type", m.type}, {"amount", m.amount}, {"rate", m.rate},
                                 {"animation", 16}});
        units.push_back(Json{{"selected", f.slot}, {"name", f.name}, {"model", 12}, {"animation", 105},
                             {"face", 5}, {"rarity", 3}, {"hp", f.hp}, {"moves", moves}});
    }
    return Json{{"gold", gold}, {"rarity", 3}, {"date", date}, {"units", units}}.dump();
}

constexpr const char* kBattle = "Game/Screens/Battle/";
constexpr const char* kMessage = "Game/Screens/Battle/Hud/Message";
constexpr const char* kToday = "2026/03/07";

class BattleGame {
public:
    testing_support::TempDir dir;
    std::string dataDir = dir.path + "/data";
    std::vector<Json> events;
    std::unique_ptr<app::Session> session;
    ScriptedAds ads;
    RecordingServices services;

    BattleGame() {
        app::ResetProcessState();
        std::filesystem::create_directories(dataDir);
    }
    ~BattleGame() {
        session.reset();
        platform::SetAds(nullptr);
        platform::SetServices(nullptr);
        app::ResetProcessState();
    }

    void WriteSave(const std::string& text) { std::ofstream(dataDir + "/Save.data", std::ios::binary) << text; }
    std::string ReadSave() const {
        std::ifstream f(dataDir + "/Save.data", std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }

    // The main scene with this line-up, at the main menu (no daily box: the
    // record's date is today).
    void Start(const std::vector<Fighter>& fighters, int gold = 0) {
        WriteSave(SaveText(gold, fighters, kToday));
        app::Options o;
        o.headless = true;
        o.scene = "Main";
        o.dataDir = dataDir;
        o.seed = 1;
        o.date = kToday;
        session = std::make_unique<app::Session>(o);
        session->out = [this](const std::string& line) { events.push_back(Json::parse(line)); };
        platform::SetAds(&ads);
        platform::SetServices(&services);
        session->EnsureStarted();
        Wait(0.3);
        Press("Game/Screens/Title/Start");
        Wait(1.1);
    }
    // Main menu -> cup selection -> confirm -> the round's intro.
    void EnterCup(int d) {
        Press("Game/Screens/MainMenu/Cups");
        Wait(0.6);
        Press("Game/Screens/BattleSelect/Cup" + std::to_string(d) + "/Enter");
        Press("Game/Screens/ConfirmBox/Panel/Yes");
        Wait(0.6);
        ASSERT_TRUE(Shown("Intro")) << "no intro after entering cup " << d;
    }
    // Sets the round's opponent on its intro and starts the fight.
    void Fight(const std::string& enemy) {
        Run("enemy " + enemy);
        Press(std::string(kBattle) + "Intro/Start");
    }
    // Highlights move m of the shown group and confirms it.
    void Play(int m) {
        PressMove(m);
        Press(std::string(kBattle) + "Buttons/Confirm");
    }
    void PressMove(int m) {
        size_t n = Battle().playerUnit->moves.size();
        Press(std::string(kBattle) + "Buttons/Group" + std::to_string(n - 1) + "/Move" + std::to_string(m));
    }
    void Rig(const std::string& draws) { Run("rig int " + draws); }
    // Waits until the buttons come back (the enemy has moved), at most `limit` s.
    void UntilPlayersTurn(double limit = 30) {
        for (double t = 0; t < limit && !Shown("Buttons"); t += 0.25) Wait(0.25);
        ASSERT_TRUE(Shown("Buttons"));
    }

    void Run(const std::string& line) { session->RunLine(line); }
    void Press(const std::string& path) { Run("press " + path); }
    void Wait(double s) { session->WaitSeconds(s); }
    double Now() const { return platform::FlicksToSeconds(session->engine().Now()); }

    BattleSystem& Battle() {
        platform::Object* o = session->scene()->Find("Game/Screens/Battle");
        BattleSystem* b = o ? o->GetScript<BattleSystem>() : nullptr;
        EXPECT_NE(b, nullptr);
        return *b;
    }
    platform::Object* Find(const std::string& path) { return session->scene()->Find(path); }
    // Whether a part of the battle screen (a path below it) is on screen.
    bool Shown(const std::string& battlePath) {
        platform::Object* o = Find(std::string(kBattle) + battlePath);
        return o && o->ActiveInHierarchy();
    }
    std::string Text(const std::string& path) {
        platform::Object* o = Find(path);
        return o && o->label ? o->label->text : "<none>";
    }
    std::string Message() { return Text(kMessage); }
    // The badges a fighter's plate shows, left to right (player: true for
    // the player's plate, else the enemy's).
    std::vector<std::string> Badges(bool player) {
        std::vector<std::string> out;
        platform::Object* row = Find(std::string(kBattle) + "Hud/" + (player ? "PlayerHealth" : "EnemyHealth") + "/Badges");
        EXPECT_NE(row, nullptr);
        for (size_t i = 0; row && i < row->ChildCount(); ++i)
            if (row->Child(i)->ActiveInHierarchy()) out.push_back(row->Child(i)->Text());
        return out;
    }
    std::string BattleText(const std::string& battlePath) { return Text(std::string(kBattle) + battlePath); }

    // Events of a kind since index `from` (of `events`).
    std::vector<Json> Of(const std::string& kind, size_t from = 0) const {
        std::vector<Json> out;
        for (size_t i = from; i < events.size(); ++i)
            if (events[i]["event"] == kind) out.push_back(events[i]);
        return out;
    }
    // The message line's texts since `from`, with their times.
    std::vector<std::pair<double, std::string>> Messages(size_t from = 0) const {
        std::vector<std::pair<double, std::string>> out;
        for (const Json& e : Of("label", from))
            if (e["path"] == kMessage) out.emplace_back(e["t"].get<double>(), e["text"].get<std::string>());
        return out;
    }
    // First time since `from` that the message line read `text`; -1 if never.
    double TimeOf(const std::string& text, size_t from = 0) const {
        for (auto& [t, s] : Messages(from))
            if (s == text) return t;
        return -1;
    }
    std::vector<std::string> Sounds(size_t from = 0) const {
        std::vector<std::string> out;
        for (const Json& e : Of("sound", from))
            if (e["action"] == "once") out.push_back(e["clip"]);
        return out;
    }
    std::vector<int> Cameras(size_t from = 0) const {
        std::vector<int> out;
        for (const Json& e : Of("camera", from)) out.push_back(e["index"]);
        return out;
    }
    size_t Mark() const { return events.size(); }
    int Camera() const { return CameraController::singleton ? CameraController::singleton->Current() : -1; }
};

}  // namespace battle_test
