// chibicup-sim cups: whole cups played by a simple player, for balancing.
//
// The real main scene and the real battle run without a window, at frames of
// a quarter second (every wait of a cup is a whole number of those, so the
// timeline is exact). The player reacts at once: it starts each round, picks
// a move the game would accept by its policy (policy.h) and declines the
// continue.
// Saves go to a folder in memory, never to the player's data.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <string>

#include "app/scripts.h"
#include "battle/battle_system.h"
#include "data/data_manager.h"
#include "flow/game_controller.h"
#include "platform/clock.h"
#include "platform/engine.h"
#include "platform/files.h"
#include "policy.h"
#include "sim.h"

namespace {

int RunCups(const std::vector<std::string>& args);

SimCommand command{
    "cups", "cups --cup D --save FILE --count N --seed S [--policy uniform|greedy] [--json]",
    "Plays N whole cups of cup D (0 Beginner .. 4 Chaos) with the battle slots\n"
    "of the save file FILE, the player declining the continue and choosing\n"
    "among the moves the game allows by its policy: uniform (at random) or\n"
    "greedy (the best expected effect this turn: expected damage, a heal when\n"
    "low, a defend or dodge against a strong attack, a charge before a sure\n"
    "hit). Prints the win rate, the mean number of turns (moves of either\n"
    "side) and the mean game time of a cup, from the first round's intro to\n"
    "the return to the main menu, with the player answering at once. --json\n"
    "prints one JSON object instead, which also holds the policy, the spread\n"
    "of turns and time (sdTurns, sdGameTime, p10GameTime, p50GameTime,\n"
    "p90GameTime, in s) and moveEffects: for each move type and rarity of the\n"
    "unit that made it (either side), its uses and the HP it moved: attack\n"
    "damage dealt, heal HP regained, defend damage blocked, dodge damage\n"
    "dodged, charge damage added; and givenUp: cups the player gave up (lost)\n"
    "after 1000 turns without an end.\n"
    "Defaults: --count 100, --seed 1, --policy uniform.",
    RunCups};

// Saves land here: a cup prize writes the record, and a designer's run must
// neither touch a real data folder nor wait on the disk.
class MemoryFileSystem : public platform::FileSystem {
public:
    bool Exists(const std::string& p) override { return files_.count(p) != 0; }
    bool IsRegularFile(const std::string& p) override { return Exists(p); }
    std::optional<std::string> Read(const std::string& p, size_t limit) override {
        auto it = files_.find(p);
        if (it == files_.end() || it->second.size() > limit) return std::nullopt;
        return it->second;
    }
    int CreateTemp(const std::string& tmpPath, std::string&) override {
        open_[next_] = tmpPath;
        files_[tmpPath].clear();
        return next_++;
    }
    bool WriteAll(int fd, const std::string& data, std::string&) override {
        files_[open_[fd]] += data;
        return true;
    }
    bool Flush(int, std::string&) override { return true; }
    bool Close(int fd, std::string&) override {
        open_.erase(fd);
        return true;
    }
    bool Rename(const std::string& from, const std::string& to, std::string&) override {
        files_[to] = std::move(files_[from]);
        files_.erase(from);
        return true;
    }
    bool SyncDir(const std::string&, std::string&) override { return true; }
    bool Remove(const std::string& p) override { return files_.erase(p) != 0; }
    bool MakeDirs(const std::string&) override { return true; }

private:
    std::map<std::string, std::string> files_;
    std::map<int, std::string> open_;
    int next_ = 3;
};

bool Shown(const platform::Object* o) { return o && o->ActiveInHierarchy(); }

// Steps to the first frame boundary at which anything can happen (a timed
// sequence or an answer coming due), as one long frame: the frames between
// would only turn and fade what nobody draws here. The game time of every
// frame that matters is the same as when stepping frame by frame; `limit`
// (a frame boundary) caps the step.
void StepToWake(platform::Engine& engine, platform::Flicks frame,
                platform::Flicks limit = std::numeric_limits<platform::Flicks>::max()) {
    const platform::Flicks now = engine.Now();
    const platform::Flicks wake = std::min(engine.NextWake(), limit);
    platform::Flicks frames = wake > now ? (wake - now + frame - 1) / frame : 1;
    frames = std::clamp<platform::Flicks>(frames, 1, 4 * 60 * 60);  // an hour at most
    engine.Step(frames * frame);
}

// A cup that goes past this many turns is given up: two fighters that heal
// faster than they hurt have no end in the game (1000 turns are about two
// hours of play: no player sits through that), and a designer's run must end.
constexpr int kGiveUpTurns = 1000;

struct Totals {
    int64_t cups = 0, wins = 0, turns = 0, givenUp = 0;
    double seconds = 0;
    std::vector<double> cupTurns, cupSeconds;  // one entry a cup, for the spread
    // [move type][rarity 1..5]: uses and the HP moved (see the help).
    int64_t uses[5][6] = {}, hp[5][6] = {};
};

double Sd(const std::vector<double>& v) {
    if (v.size() < 2) return 0;
    double mean = 0;
    for (double x : v) mean += x;
    mean /= static_cast<double>(v.size());
    double ss = 0;
    for (double x : v) ss += (x - mean) * (x - mean);
    return std::sqrt(ss / static_cast<double>(v.size() - 1));
}

// The q quantile by the nearest rank of the sorted values.
double Quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t k = static_cast<size_t>(std::ceil(q * static_cast<double>(v.size())));
    return v[k == 0 ? 0 : k - 1];
}

int RunCups(const std::vector<std::string>& rawArgs) {
    bool json = false;
    std::vector<std::string> args;
    for (const auto& a : rawArgs) {
        if (a == "--json")
            json = true;
        else
            args.push_back(a);
    }
    sim::Options o = sim::ParseOptions(args, {"cup", "save", "count", "seed", "policy"});
    if (!o.ok()) return sim::UsageError(command, o.error);
    auto cup = o.Int("cup", 0, BattleSystem::kCups - 1);
    auto count = o.Int("count", 0, 10000000, 100);
    auto seed = o.Int("seed", 0, INT64_MAX, 1);
    if (!o.Has("save")) o.error = "option '--save' is required";
    std::optional<sim::Policy> policy = sim::Policy::kUniform;
    if (o.ok() && o.Has("policy")) {
        policy = sim::PolicyNamed(o.values["policy"]);
        if (!policy) o.error = "option '--policy' wants uniform or greedy, not '" + o.values["policy"] + "'";
    }
    if (!o.ok()) return sim::UsageError(command, o.error);
    const int d = static_cast<int>(*cup);

    // The line-up, read with the game's own checking reader.
    auto text = platform::files::ReadAllText(o.values["save"]);
    if (!text) {
        std::fprintf(stderr, "chibicup-sim: cups: cannot read %s\n", o.values["save"].c_str());
        return 1;
    }
    DataManager record;
    DataManager::SelectedUnits slots{};
    try {
        record = DataManager::FromSaveText(*text);
        slots = record.GetSelectedUnits();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "chibicup-sim: cups: %s is not a save file the game can play: %s\n",
                     o.values["save"].c_str(), e.what());
        return 1;
    }
    for (int k = 0; k < BattleSystem::kCupRounds[d]; ++k) {
        if (!slots[k]) {
            std::fprintf(stderr, "chibicup-sim: cups: battle slot %d of %s is empty; cup %d needs slots 1 to %d\n",
                         k + 1, o.values["save"].c_str(), d, BattleSystem::kCupRounds[d]);
            return 1;
        }
    }

    MemoryFileSystem memory;
    platform::files::SetFileSystem(&memory);
    platform::files::SetPersistentDataPath("/chibicup-sim");
    platform::Clock::UseSetTime(platform::CivilTime{});
    Totals totals;
    {
        platform::Engine engine(static_cast<uint64_t>(*seed));
        engine.events.recentLimit = 0;  // nobody reads event lines here: skip making them
        app::RegisterAll(engine);
        engine.sceneBuilder = [](const std::string& name) { return app::BuildScene(name); };
        const platform::Flicks frame = platform::SecondsToFlicks(0.25);
        engine.LoadScene("Main");
        engine.Step(frame);
        engine.Step(frame);

        GameController* gc = GameController::singleton;
        BattleSystem* b = gc ? dynamic_cast<BattleSystem*>(gc->battle) : nullptr;
        if (!b) {
            std::fprintf(stderr, "chibicup-sim: cups: the main scene has no battle\n");
            platform::files::SetFileSystem(nullptr);
            return 1;
        }
        GameController::data = std::move(record);
        GameController::selectedUnits = GameController::data.GetSelectedUnits();
        platform::SeededRandom player(static_cast<uint64_t>(*seed) ^ 0x9e3779b97f4a7c15ull);
        b->onMoveResolved = [&totals](const BattleSystem::MoveOutcome& m) {
            auto rarity = [](int r) { return r >= 1 && r <= 5 ? r : 0; };
            const int own = rarity(m.rarity), other = rarity(m.targetRarity);
            if (m.type < 0 || m.type > 4) return;
            totals.uses[m.type][own]++;
            totals.hp[m.type][own] += m.type == DataManager::kHeal ? m.healed : m.dealt;
            // A guard and a charge pay off on a later hit: theirs is the
            // part of that hit they changed.
            totals.hp[DataManager::kDefend][other] += m.blocked;
            totals.hp[DataManager::kDodge][other] += m.dodged;
            totals.hp[DataManager::kCharge][own] += m.boost;
        };

        for (int64_t i = 0; i < *count; ++i) {
            gc->HideAllUIs();
            gc->difficulty = d;
            gc->DelayFunction(4, 0.0f);
            while (!Shown(b->introUI)) StepToWake(engine, frame);
            const platform::Flicks start = engine.Now();
            b->turnsThisCup = 0;
            bool won = false, gaveUp = false;
            // A cup ends when the battle screen goes (FinishBattle hides it).
            while (Shown(b->self)) {
                // What the player does is seen in the very next frame, as a
                // player's tap is; only frames with nothing to answer are skipped.
                bool acted = true;
                if (Shown(b->introUI)) {
                    b->StartBattle();
                } else if (Shown(b->buttonsUI)) {
                    const std::vector<int> allowed = sim::AllowedMoves(*b);
                    if (allowed.empty()) {
                        // Only a unit without an attack can get here; the
                        // game would refuse every move it has.
                        std::fprintf(stderr, "chibicup-sim: cups: %s has no move the game accepts now\n",
                                     b->playerUnit->name.c_str());
                        platform::files::SetFileSystem(nullptr);
                        return 1;
                    }
                    int pick = *policy == sim::Policy::kGreedy
                                   ? sim::GreedyMove(*b)
                                   : allowed[player.Below(static_cast<uint32_t>(allowed.size()))];
                    if (b->turnsThisCup >= kGiveUpTurns && !gaveUp) {
                        // Giving up: the unit falls after its next attack
                        // (the game's own way out of a fight), the
                        // continue is declined and the cup is lost.
                        gaveUp = true;
                        b->playerHP = 0;
                        for (size_t m = 0; m < b->playerUnit->moves.size(); ++m)
                            if (b->playerUnit->moves[m].type == DataManager::kAttack) pick = static_cast<int>(m);
                    }
                    b->Move(pick);
                    b->ConfirmMove();
                } else if (Shown(b->adsUI)) {
                    b->NoAdsButton();
                } else {
                    acted = false;
                }
                won = b->round == b->totalRounds && b->enemyHP == 0 && b->playerHP > 0;
                if (acted)
                    engine.Step(frame);
                else
                    StepToWake(engine, frame);
            }
            totals.cups++;
            totals.wins += won && !gaveUp ? 1 : 0;
            totals.givenUp += gaveUp ? 1 : 0;
            totals.turns += b->turnsThisCup;
            totals.seconds += platform::FlicksToSeconds(engine.Now() - start);
            totals.cupTurns.push_back(b->turnsThisCup);
            totals.cupSeconds.push_back(platform::FlicksToSeconds(engine.Now() - start));
            // Let the main menu come up before the next entry.
            const platform::Flicks menu = engine.Now() + 4 * frame;
            while (engine.Now() < menu) StepToWake(engine, frame, menu);
        }
        b->onMoveResolved = nullptr;
    }
    platform::files::SetFileSystem(nullptr);

    const double n = totals.cups ? static_cast<double>(totals.cups) : 1.0;
    const double winRate = totals.wins / n, meanTurns = totals.turns / n, meanSeconds = totals.seconds / n;
    static const char* names[] = {"Beginner", "Standard", "Advanced", "Elite", "Chaos"};
    if (json) {
        std::string effects;
        for (int t = 0; t < 5; ++t)
            for (int r = 1; r <= 5; ++r) {  // odd rarities (index 0) are left out
                if (!totals.uses[t][r]) continue;
                char item[96];
                std::snprintf(item, sizeof item, "%s{\"type\":%d,\"rarity\":%d,\"uses\":%lld,\"hp\":%lld}",
                              effects.empty() ? "" : ",", t, r, static_cast<long long>(totals.uses[t][r]),
                              static_cast<long long>(totals.hp[t][r]));
                effects += item;
            }
        std::printf("{\"cup\":%d,\"count\":%lld,\"seed\":%lld,\"wins\":%lld,\"winRate\":%.6f,\"meanTurns\":%.4f,"
                    "\"meanGameTime\":%.4f,\"policy\":\"%s\",\"sdTurns\":%.4f,\"sdGameTime\":%.4f,"
                    "\"p10GameTime\":%.4f,\"p50GameTime\":%.4f,\"p90GameTime\":%.4f,\"moveEffects\":[%s],\"prizeGold\":%d,\"prizeBox\":%d,\"entryFee\":%d,\"givenUp\":%lld}\n",
                    d, static_cast<long long>(totals.cups), static_cast<long long>(*seed),
                    static_cast<long long>(totals.wins), winRate, meanTurns, meanSeconds, sim::PolicyName(*policy),
                    Sd(totals.cupTurns), Sd(totals.cupSeconds), Quantile(totals.cupSeconds, 0.1),
                    Quantile(totals.cupSeconds, 0.5), Quantile(totals.cupSeconds, 0.9), effects.c_str(),
                    BattleSystem::kCupGold[d], BattleSystem::kCupBox[d], GameController::kCupFee[d],
                    static_cast<long long>(totals.givenUp));
    } else {
        std::printf("%s Cup, %lld cups (seed %lld%s)\n", names[d], static_cast<long long>(totals.cups),
                    static_cast<long long>(*seed), *policy == sim::Policy::kGreedy ? ", greedy player" : "");
        std::printf("win rate        %.1f%% (%lld won)\n", 100.0 * winRate, static_cast<long long>(totals.wins));
        std::printf("mean turns      %.2f\n", meanTurns);
        std::printf("mean game time  %.2f s\n", meanSeconds);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace
