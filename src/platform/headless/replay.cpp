/*
 * Plays a recorded journal again through a Session. LoadReplay rebuilds the options from the
 * journal's header and checks that the saved files match the recorded ones; PlayReplay then takes
 * one of two paths. A journal holding script lines has just those run in order. Otherwise the
 * engine is stepped frame by frame, with each frame's recorded input applied before its step and
 * clock readings answered from the journal. Exit codes are 0 for a finished replay, 2 for a
 * failure and 3 for a scene file error.
 */
#include "platform/headless/replay.h"

#include <algorithm>
#include <cstdio>
#include <deque>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/scene_file.h"

namespace platform::headless {

// The caller must pass `error` empty: the file check below stops on any text in it, not only on
// its own.
bool LoadReplay(const Options& cmdline, ReplayPlan& plan, std::string& error) {
    plan.path = cmdline.replay;
    if (!ReadJournal(plan.path, plan.journal, error)) return false;
    const Json& h = plan.journal.header;
    // A header without an options object reads as an empty one, so the defaults below apply.
    const Json& o = h.contains("options") && h["options"].is_object() ? h["options"] : Json::object();
    Options opts;
    // Where to run and where the data lies come from the command line; what shapes the game comes
    // from the journal.
    opts.headless = cmdline.headless;
    opts.dataDir = cmdline.dataDir;
    opts.journal = false;
    try {
        // A missing key takes its default, but one of the wrong type throws and ends the load.
        opts.seed = o.value("seed", uint64_t(1));
        opts.frameTime = o.value("frameTime", 1.0 / 60.0);
        opts.scene = o.value("scene", std::string());
        opts.date = o.value("date", std::string());
        if (o.contains("extra") && o["extra"].is_object())
            for (auto& [k, v] : o["extra"].items())
                if (v.is_array())
                    for (auto& one : v) opts.extra[k].push_back(one.get<std::string>());
    } catch (const std::exception&) {
        error = plan.path + ": the journal's options do not read";
        return false;
    }
    // Written as a negated range so that NaN, which fails both comparisons, also falls back to
    // 1/60.
    if (!(opts.frameTime > 0 && opts.frameTime <= 1)) opts.frameTime = 1.0 / 60.0;
    // The record it starts from: the same Save.data and Settings.json, or
    // the replay would play another game.
    std::string data = opts.dataDir.empty() ? files::PersistentDataPath() : opts.dataDir;
    for (const char* name : {"Save.data", "Settings.json"}) {
        // Both names begin with S, so the second letter tells them apart.
        std::string key = name[0] == 'S' && name[1] == 'a' ? "save" : "settings";
        std::string want = h.value(key, std::string());
        std::string have = FileHash(data + "/" + name);
        // Two empty hashes match as well: a run recorded without a file has to be replayed without
        // it.
        if (want != have)
            error = "the " + std::string(name) + " in " + data + " is not the one " + plan.path +
                    " was recorded with (" + (have.empty() ? "none" : have) + ", recorded " +
                    (want.empty() ? "none" : want) + "); give --data-dir a folder holding that record";
        if (!error.empty()) return false;
    }
    // One script line is enough to make the whole journal scripted, and PlayReplay then skips the
    // entries of other kinds.
    for (auto& e : plan.journal.entries)
        if (e.kind == 'c') plan.scripted = true;
    plan.options = opts;
    return true;
}

namespace {

// Feeds recorded clock readings back in the order they were taken.
struct ReadingQueue {
    // Two queues, since wall and steady readings are each replayed in their own order, however
    // they were interleaved.
    std::deque<int64_t> wall, steady;
    bool Next(char kind, int64_t& v) {
        auto& q = kind == 'w' ? wall : steady;
        if (q.empty()) return false;
        v = q.front();
        q.pop_front();
        return true;
    }
};

}  // namespace

int PlayReplay(Session& s, const ReplayPlan& plan, const std::function<void(Flicks dt)>& pace) {
    const auto& entries = plan.journal.entries;
    if (plan.scripted) {
        // Counts entries of every kind, so the number in an error message is the place in the
        // journal, from 1.
        size_t n = 0;
        for (auto& e : entries) {
            ++n;
            if (e.kind != 'c') continue;
            try {
                s.RunLine(e.text);
            } catch (const SceneFileError& ex) {
                // Flushed first so that the script's own output comes ahead of the error.
                std::fflush(stdout);
                std::fprintf(stderr, "chibicup: %s\n", ex.what());
                return 3;
            } catch (const std::exception& ex) {
                std::fflush(stdout);
                std::fprintf(stderr, "chibicup: %s: entry %zu: %s\n", plan.path.c_str(), n, ex.what());
                return 2;
            }
        }
        std::fflush(stdout);
        return 0;
    }

    // A played session: the real clock, answered from the journal.
    auto readings = std::make_shared<ReadingQueue>();
    for (auto& e : entries) {
        if (e.kind != 'w' && e.kind != 's') continue;
        try {
            (e.kind == 'w' ? readings->wall : readings->steady).push_back(std::stoll(e.text));
        } catch (const std::exception&) {
        }
    }
    if (plan.options.date.empty()) Clock::UseRealTime();
    // Installed before the session starts, so that readings taken while starting come from the
    // journal too.
    Clock::SetTap({nullptr, [readings](char kind, int64_t& v) { return readings->Next(kind, v); }});
    s.PlayInRealTime();
    s.EnsureStarted();
    Engine& engine = s.engine();
    Flicks dt = s.FrameFlicks();
    uint64_t last = 0;
    // The frame to stop at. A block of lengths reaches past its own frame: 3 characters from frame
    // 100 cover 100 to 102, so the end is at least 103.
    for (auto& e : entries) last = std::max<uint64_t>(last, e.frame + (e.kind == 'D' ? e.text.size() : 0));
    size_t i = 0;
    std::string lengths;  // the current block of frame lengths
    uint64_t lengthsFrom = 0;
    bool warned = false;
    // Only the first difference is reported, as later ones may just follow from it; the replay
    // goes on and the exit code stays 0.
    auto warn = [&](const std::string& what) {
        if (!warned) std::fprintf(stderr, "chibicup: %s: the replay differs from the run: %s\n", plan.path.c_str(), what.c_str());
        warned = true;
    };
    while (true) {
        uint64_t frame = engine.FrameCount();
        // Takes entries in journal order up to this frame; one for a later frame holds back those
        // behind it. The last frame's entries are still applied before the loop ends.
        for (; i < entries.size() && entries[i].frame <= frame; ++i) {
            const JournalEntry& e = entries[i];
            Scene* scene = engine.ActiveScene();
            if (e.kind == 'd') {
                try {
                    dt = Flicks(std::stoll(e.text));
                } catch (const std::exception&) {
                }
                // A single length replaces the running block, or the block would overrule it
                // below.
                lengths.clear();
            } else if (e.kind == 'D') {
                lengths = e.text;
                lengthsFrom = e.frame;
            } else if (e.kind == 'p') {
                Object* b = scene ? scene->Find(e.text) : nullptr;
                if (b && b->button) engine.QueuePress(b);
                else warn("no button at " + e.text + " in frame " + std::to_string(e.frame));
            } else if (e.kind == 'u') {
                engine.QueueTapOnNothing();
            } else if (e.kind == 'h') {
                engine.SetPaused(Engine::kPauseHidden, e.text == "0");
            } else if (e.kind == 'l') {
                // The text is a position, a space and the list's path; splitting at the first
                // space leaves later ones to the path.
                auto sp = e.text.find(' ');
                Object* list = scene && sp != std::string::npos ? scene->Find(e.text.substr(sp + 1)) : nullptr;
                if (list && list->scroll) list->scroll->position = std::stof(e.text.substr(0, sp));
                else warn("no list at " + e.text);
            }
        }
        if (frame >= last) break;
        // Each character is a length in milliseconds plus 33: in a block "12" from frame 100, '1'
        // (49) gives 16 ms and '2' gives 17 ms for frame 101. Past the block, dt keeps its last
        // value.
        if (frame >= lengthsFrom && frame - lengthsFrom < lengths.size())
            dt = Flicks(static_cast<unsigned char>(lengths[frame - lengthsFrom]) - 33) * (kFlicksPerSecond / 1000);
        // The loop ends only when FrameCount reaches `last`, so it relies on each step moving the
        // count on.
        engine.Step(dt);
        if (pace) pace(dt);
    }
    // Takes the journal's readings away again, so that later clock use in the process does not
    // draw on them.
    Clock::SetTap({});
    std::fflush(stdout);
    return 0;
}

int RunReplay(const Options& cmdline, const Game& game) {
    ReplayPlan plan;
    std::string error;
    if (!LoadReplay(cmdline, plan, error)) {
        std::fprintf(stderr, "chibicup: %s\n", error.c_str());
        return 2;
    }
    // A journal cut short is reported but still played as far as it goes.
    if (!plan.journal.cutShort.empty())
        std::fprintf(stderr, "chibicup: %s: %s\n", plan.path.c_str(), plan.journal.cutShort.c_str());
    Session session(plan.options, game);
    return PlayReplay(session, plan);
}

}  // namespace platform::headless
