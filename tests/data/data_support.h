// What the game-data tests share: a fresh process state, a temporary data
// folder, a scripted random source, and a set clock (its tick count stays put
// without an engine, so Shuffle's swaps are reproducible within a test).
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "app/services_setup.h"
#include "common/run_game.h"
#include "data/data_manager.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/random.h"
#include "services/google_play_manager.h"

class DataTest : public ::testing::Test {
protected:
    void SetUp() override {
        app::ResetProcessState();
        platform::files::SetPersistentDataPath(dir.path);
        platform::Random::SetShared(&random);
        platform::Clock::UseSetTime(platform::CivilTime{2019, 3, 7, 10, 30, 0});
    }
    void TearDown() override {
        platform::Random::SetShared(nullptr);
        platform::files::SetFileSystem(nullptr);
        platform::Clock::UseRealTime();
        app::ResetProcessState();
    }

    std::string SavePath() const { return dir.path + "/Save.data"; }
    std::string ReadSave() const { return platform::files::ReadAllText(SavePath()).value_or("<missing>"); }
    void WriteSave(const std::string& text) const { ASSERT_TRUE(platform::files::WriteAllTextAtomic(SavePath(), text)); }

    testing_support::TempDir dir;
    platform::ScriptedRandom random{12345};
};

// The record of the example save: one 2-star unit in battle slot 1.
inline const std::string kExampleSave =
    R"({"gold":15,"rarity":2,"date":"2019/03/07","units":[{"selected":1,"name":"Aiko","model":12,"animation":105,)"
    R"("face":5,"rarity":2,"hp":187,"moves":[{"name":"SwiftKick","type":0,"amount":50,"rate":87,"animation":106},)"
    R"({"name":"HolyMend","type":1,"amount":60,"rate":75,"animation":54}]}]})";

#include <optional>

#include "data/save_reader.h"

// Reads a save text with every reader, which must agree: the record's own
// text, or nullopt when the text is refused. The own-layout reader may pass
// a text on to the others, but what it takes it must read as they do, and it
// must take every text the writer wrote (without escapes, which it leaves to
// the others).
inline std::optional<std::string> ReadBoth(const std::string& text) {
    std::optional<std::string> fast, document, library;
    try {
        fast = save_reader::ReadFast(text).ToSaveText();
    } catch (const DataManager::LoadError&) {
    }
    try {
        document = save_reader::ReadDocument(text).ToSaveText();
    } catch (const DataManager::LoadError&) {
    }
    try {
        library = save_reader::ReadWithJsonLibrary(text).ToSaveText();
    } catch (const DataManager::LoadError&) {
    }
    EXPECT_EQ(fast, library) << "the readers disagree on: " << text.substr(0, 300);
    EXPECT_EQ(document, library) << "the readers disagree on: " << text.substr(0, 300);
    const std::optional<DataManager> own = save_reader::ReadOwnLayout(text);
    if (own) {
        EXPECT_EQ(own->ToSaveText(), library) << "the own layout reads otherwise: " << text.substr(0, 300);
    }
    if (save_reader::HaveFastReader() && library == text && text.find('\\') == std::string::npos) {
        EXPECT_TRUE(own.has_value()) << "the writer's own text was left to the others: " << text.substr(0, 300);
    }
    return fast;
}
