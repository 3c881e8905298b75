// Plays the real main scene in-process through a scripted session, as a
// tester's script would: press buttons by path, wait, read what the player
// sees (screens, labels, sounds) and what reaches the save file.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/services_setup.h"
#include "app/game.h"
#include "common/run_game.h"
#include "data/data_manager.h"
#include "flow/game_controller.h"
#include "platform/files.h"
#include "platform/random.h"
#include "services/ad_manager.h"
#include "services/google_play_manager.h"

namespace flow_test {

using platform::Json;

// A unit for a save file: rarity and slot; everything else generated.
struct UnitSpec {
    int rarity = 1;
    int slot = 0;
    std::string name;  // empty: the generated name
    UnitSpec(int r = 1, int s = 0, std::string n = {}) : rarity(r), slot(s), name(std::move(n)) {}
};

// The save text of a record with these units, made by the game's own writer.
inline std::string SaveText(int gold, const std::vector<UnitSpec>& units, int level = 1,
                            const std::string& date = "NEW", uint64_t seed = 7) {
    platform::SeededRandom rng(seed);
    platform::Random::SetShared(&rng);
    DataManager d;
    d.gold = gold;
    d.rarity = level;
    d.date = date;
    for (const UnitSpec& s : units) {
        auto u = std::make_unique<DataManager::Unit>(s.rarity);
        u->selected = s.slot;
        if (!s.name.empty()) u->name = s.name;
        d.units.push_back(std::move(u));
    }
    d.SortUnits();
    std::string text = d.ToSaveText();
    platform::Random::SetShared(nullptr);
    return text;
}

class Game {
public:
    testing_support::TempDir dir;
    std::string dataDir = dir.path + "/data";
    std::vector<Json> events;
    std::unique_ptr<app::Session> session;

    Game() {
        app::ResetProcessState();
        std::filesystem::create_directories(dataDir);
    }
    ~Game() {
        session.reset();
        app::ResetProcessState();
    }

    void WriteSave(const std::string& text) {
        std::ofstream(dataDir + "/Save.data", std::ios::binary) << text;
    }
    std::string ReadSave() const {
        std::ifstream f(dataDir + "/Save.data", std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }

    // Starts the main scene (frame 0) on `date`; `setup` runs just before,
    // once the session has reset the process-wide state.
    void Start(const std::string& date = "2026/03/07", uint64_t seed = 1, const std::function<void()>& setup = {}) {
        app::Options o;
        o.headless = true;
        o.scene = "Main";
        o.dataDir = dataDir;
        o.seed = seed;
        o.date = date;
        session = std::make_unique<app::Session>(o);
        session->out = [this](const std::string& line) { events.push_back(Json::parse(line)); };
        if (setup) setup();
        session->EnsureStarted();
    }
    // Title, start control, main menu: 1.3 s of play.
    void StartToMainMenu(const std::string& date = "2026/03/07", uint64_t seed = 1) {
        Start(date, seed);
        Wait(0.3);
        Press("Game/Screens/Title/Start");
        Wait(1.1);
    }

    void Run(const std::string& line) { session->RunLine(line); }
    void Press(const std::string& path) { Run("press " + path); }
    void Wait(double s) { session->WaitSeconds(s); }
    double Now() const { return platform::FlicksToSeconds(session->engine().Now()); }

    GameController& gc() {
        EXPECT_NE(GameController::singleton, nullptr);
        return *GameController::singleton;
    }
    platform::Object* Find(const std::string& path) { return session->scene()->Find(path); }
    std::string Text(const std::string& path) {
        platform::Object* o = Find(path);
        EXPECT_NE(o, nullptr) << path;
        return o && o->label ? o->label->text : std::string("<none>");
    }
    // The screens the player sees now (tags, in tree order).
    std::vector<std::string> Screens() {
        std::vector<std::string> out;
        Json d = session->Dump();
        for (auto& s : d["screens"]) out.push_back(s.get<std::string>());
        return out;
    }
    bool Shown(const std::string& tag) {
        for (auto& s : Screens())
            if (s == tag) return true;
        return false;
    }
    int Camera() { return session->Dump()["camera"].get<int>(); }

    // Events of one kind since index `from`.
    std::vector<Json> Of(const std::string& kind, size_t from = 0) const {
        std::vector<Json> r;
        for (size_t i = from; i < events.size(); ++i)
            if (events[i].value("event", "") == kind) r.push_back(events[i]);
        return r;
    }
    std::vector<std::string> Sounds(size_t from = 0) const {
        std::vector<std::string> r;
        for (auto& e : Of("sound", from))
            if (e.value("action", "") == "once") r.push_back(e["clip"].get<std::string>());
        return r;
    }
    size_t Mark() const { return events.size(); }
    size_t Saves(size_t from = 0) const { return Of("save", from).size(); }

    // Presses through the daily box popup and its 13 s sequence.
    void OpenAnnouncedBox() {
        Press("Game/Screens/ObtainBox/Panel/Okay");
        Wait(13.1);
    }
};

}  // namespace flow_test
