/*
 * Drives the game from text commands and turns the command line into Options. Commands are entries
 * in one registry shared by the process; an input command checks its words, makes sure frame 0 has
 * run, passes the input on and steps a frame so that it takes effect. Script lines go one by one
 * through RunLine, which cuts off the comment, journals the command and calls the entry of that
 * name. Errors travel as exceptions until RunScriptFile turns them into exit codes. The registry
 * has to be filled before help, option parsing or a session needs it, so those three call
 * EnsureRegistered first.
 */
#include "platform/headless/session.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "platform/clock.h"
#include "platform/cmdline.h"
#include "platform/files.h"
#include "platform/focus.h"
#include "platform/layout.h"
#include "platform/numbers.h"
#include "platform/scene_file.h"

namespace platform::headless {

// Built on the first call and shared from then on, so commands registered once also serve a later
// Session in the same process.
CommandRegistry& CommandRegistry::Get() {
    static CommandRegistry r;
    return r;
}

namespace {

// Words are cut at blanks and there is no quoting: a path with a space in it reaches its command
// as two words. A blank line gives an empty list.
std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

// Script commands and subsystem options are not in this text, since HelpText appends them from the
// registries. A built-in option added to the table in ParseOptions needs its line written here by
// hand.
const char* kBuiltinHelp = R"(Usage: chibicup [options]
  Without --headless the game opens its window.

Options:
  --headless            run without a window (needs --script, or --monkey where built)
  --script FILE         run the scripted session in FILE
  --data-dir DIR        the data folder (default: $XDG_DATA_HOME/chibicup, else ~/.local/share/chibicup)
  --seed N              seed of the shared random source (default: from the clock)
  --frame-time S        seconds per frame in headless runs (default 1/60)
  --scene NAME|FILE     start in this scene instead of the boot scene
  --date YYYY/MM/DD     the local date at the start of a headless run (default: today)
  --help                this text
  --version             the game's version
  --replay FILE         play a journal (DATA/Journal/*.journal) again, from the record in --data-dir;
                        with --headless it prints the run's event lines, else it shows it in the window
  --no-journal          do not record this run in the data folder's Journal/
  --report FILE         write a problem report (latest journal, save, settings, kept-aside files,
                        version and system, last log lines) to FILE and exit

Exit codes: 0 done, 1 the game failed, 2 bad arguments or a script error, 3 a broken scene file,
  4 Chibi Cup is already running with this data folder (one game per folder; nothing was touched)
)";

// Order counts: RunLine calls the first entry with a matching name, so an extension registered
// later under one of these names is not reached, and HelpText lists the commands in this order.
void BuiltinCommands(CommandRegistry& r) {
    r.commands.push_back({"press", "press PATH", "tap the button at PATH; runs one frame",
                          [](Session& s, const std::vector<std::string>& a) {
                              if (a.size() != 1) throw SessionError("press takes one scene path");
                              // The scene is loaded only when the session starts, so this has to
                              // come before the path is looked up. On a fresh session frame 0 runs
                              // here and the press gets the frame after it.
                              s.EnsureStarted();
                              Object* b = s.TappableButton(a[0]);
                              s.engine().QueuePress(b);
                              s.RunFrames(1);
                          }});
    r.commands.push_back({"key", "key NAME...",
                          std::string("press keys as a player at the keyboard: ") + NavKeyNames() +
                              " (Enter presses the focused button, Esc the back one, the rest move the focus); "
                              "runs one frame a key",
                          [](Session& s, const std::vector<std::string>& a) {
                              if (a.empty()) throw SessionError(std::string("key takes key names: ") + NavKeyNames());
                              // All names are parsed before the first key is pressed, so a
                              // misspelt third name fails the line without the first two having
                              // moved the focus.
                              std::vector<NavKey> keys;
                              for (const std::string& name : a) {
                                  NavKey k;
                                  if (!ParseNavKey(name, k))
                                      throw SessionError("key: " + name + " is not a key (" + NavKeyNames() + ")");
                                  keys.push_back(k);
                              }
                              s.EnsureStarted();
                              // One frame a key, so each key acts on the scene and focus that the
                              // key before it left behind.
                              for (NavKey k : keys) {
                                  s.PressKey(k);
                                  s.RunFrames(1);
                              }
                          }});
    r.commands.push_back({"scroll", "scroll PATH DY",
                          "drag the scrolling list at PATH by DY reference pixels as a finger would (positive: on "
                          "to what is further down or right), within its ends; runs one frame",
                          [](Session& s, const std::vector<std::string>& a) {
                              double dy;
                              if (a.size() != 2 || !ParseReal(a[1], dy, -1e6, 1e6))
                                  throw SessionError("scroll takes a list's path and a distance in reference pixels");
                              s.EnsureStarted();
                              Scene* sc = s.scene();
                              if (!sc) throw SessionError("scroll: no scene");
                              // A path that finds nothing and one that finds an object without a
                              // scroll part get the same message; a hidden list gets its own, so
                              // the script's writer can tell a wrong path from a wrong moment.
                              Object* list = sc->Find(a[0]);
                              if (!list || !list->scroll) throw SessionError("scroll " + a[0] + ": no such scrolling list");
                              if (!list->ActiveInHierarchy()) throw SessionError("scroll " + a[0] + ": the list is hidden");
                              // The distance is in the scene's reference pixels, so the canvas is
                              // worked out from the current window and the scene's reference size
                              // on each call instead of being kept.
                              Canvas canvas = CanvasFor(s.WindowWidth(), s.WindowHeight(), sc->refWidth, sc->refHeight);
                              ScrollBy(*sc, *list, canvas.root, float(dy));
                              s.RunFrames(1);
                          }});
    r.commands.push_back({"tap", "tap X Y",
                          "tap the screen at X,Y (reference pixels from the top left): the button there, or none, "
                          "which hurries a wait; runs one frame",
                          [](Session& s, const std::vector<std::string>& a) {
                              double x, y;
                              if (a.size() != 2 || !ParseReal(a[0], x, -1e5, 1e5) || !ParseReal(a[1], y, -1e5, 1e5))
                                  throw SessionError("tap takes two numbers: X and Y in reference pixels");
                              s.EnsureStarted();
                              Scene* sc = s.scene();
                              if (!sc) throw SessionError("tap: no scene");
                              Canvas canvas = CanvasFor(s.WindowWidth(), s.WindowHeight(), sc->refWidth, sc->refHeight);
                              Engine* e = &s.engine();
                              // Unlike press, a tap that meets no button is not an error: it goes
                              // to the engine as a tap on nothing, as a player's stray tap would.
                              if (Object* b = ButtonAt(*sc, canvas.root, Vec2{float(x), float(y)}))
                                  e->QueuePress(b);
                              else
                                  e->QueueTapOnNothing();
                              s.RunFrames(1);
                          }});
    r.commands.push_back(
        {"call", "call OPERATION [ARG]", "call a button operation by name; runs one frame",
         [](Session& s, const std::vector<std::string>& a) {
             if (a.empty() || a.size() > 2) throw SessionError("call takes an operation and at most one number");
             std::optional<int> arg;
             if (a.size() == 2) {
                 long long v;
                 // The range is that of a 32-bit int, so the narrowing to int below cannot change
                 // the value.
                 if (!ParseInt(a[1], v, INT32_MIN, INT32_MAX))
                     throw SessionError("call: " + a[1] + " is not a whole number");
                 arg = int(v);
             }
             s.EnsureStarted();
             const Operation* op = s.engine().operations.Find(a[0]);
             if (!op) throw SessionError("call: unknown operation " + a[0]);
             // A number where the operation takes none is an error; a number
             // outside the scene's range is allowed here, so that designers
             // can try what no button passes (ChangeMenu 7, ConfirmBox 12).
             if (!op->takesArg && arg) throw SessionError("call: " + a[0] + " takes no number");
             if (op->takesArg && !arg) throw SessionError("call: " + a[0] + " needs a number");
             // Operations without a number are handed 0. The checks above make sure that this 0
             // does not stand for a number someone forgot.
             int v = arg.value_or(0);
             Engine* e = &s.engine();
             // The call holds the name and looks the operation up again when it runs, so it keeps
             // no pointer into the operation table between queueing and running. The lookup above
             // serves only to report an unknown name at once.
             e->QueueCall([e, name = a[0], v] {
                 if (const Operation* o = e->operations.Find(name)) o->fn(nullptr, v);
             });
             s.RunFrames(1);
         }});
    r.commands.push_back({"wait", "wait SECONDS", "run frames until SECONDS of game time have passed",
                          [](Session& s, const std::vector<std::string>& a) {
                              double v;
                              if (a.size() != 1 || !ParseReal(a[0], v, 0, 1e7))
                                  throw SessionError("wait takes a number of seconds");
                              // WaitSeconds starts the session itself, so "wait 0" as the first
                              // command runs frame 0 and nothing more, whereas "frames 0" leaves
                              // the session unstarted.
                              s.WaitSeconds(v);
                          }});
    r.commands.push_back({"frames", "frames N", "run N frames", [](Session& s, const std::vector<std::string>& a) {
                              long long v;
                              if (a.size() != 1 || !ParseInt(a[0], v, 0, 100000000))
                                  throw SessionError("frames takes a count");
                              s.RunFrames(uint64_t(v));
                          }});
    r.commands.push_back({"date", "date YYYY/MM/DD", "set the local date", [](Session&, const std::vector<std::string>& a) {
                              CivilTime c;
                              if (a.size() != 1 || !Clock::ParseDate(a[0], c))
                                  throw SessionError("date takes a date as YYYY/MM/DD");
                              // Neither starts the session nor runs a frame, so a date given as
                              // the first command is already in force when the boot scene loads.
                              Clock::SetDate(c.year, c.month, c.day);
                          }});
    r.commands.push_back({"rig", "rig int N... | rig real X...", "queue the next draws of the shared random source",
                          [](Session& s, const std::vector<std::string>& a) {
                              if (a.size() < 2 || (a[0] != "int" && a[0] != "real"))
                                  throw SessionError("rig takes int or real and at least one value");
                              // The session is not started here either: values rigged at the top
                              // of a script are waiting before frame 0 draws its first number.
                              // Values are queued in the order they are written.
                              for (size_t i = 1; i < a.size(); ++i) {
                                  if (a[0] == "int") {
                                      long long v;
                                      if (!ParseInt(a[i], v, INT32_MIN, INT32_MAX))
                                          throw SessionError("rig int: " + a[i] + " is not a whole number");
                                      s.engine().random.QueueInt(int(v));
                                  } else {
                                      double v;
                                      if (!ParseReal(a[i], v)) throw SessionError("rig real: " + a[i] + " is not a number");
                                      s.engine().random.QueueReal(float(v));
                                  }
                              }
                          }});
    r.commands.push_back({"dump", "dump", "print what the player sees now", [](Session& s, const std::vector<std::string>& a) {
                              if (!a.empty()) throw SessionError("dump takes nothing");
                              // Starts a fresh session but steps no further frame, so two dumps in
                              // a row describe the same moment of the game.
                              s.EnsureStarted();
                              Emit("dump", s.Dump());
                          }});
}

}  // namespace

// Both the help text and a session come through here, often in one process; without the flag each
// built-in would be listed twice. It is set before the work, so a call from inside the game's
// registration returns at once. Built-ins go in ahead of the game's commands.
void EnsureRegistered(const Game& game) {
    static bool done = false;
    if (done) return;
    done = true;
    BuiltinCommands(CommandRegistry::Get());
    RegisterGameOnce(game);
}

std::string HelpText(const Game& game) {
    EnsureRegistered(game);
    std::string h = kBuiltinHelp;
    auto& r = CommandRegistry::Get();
    bool any = false;
    for (auto& o : HostRegistry::Get().options) {
        // The heading is written with the first option found, so a game that adds none gets no
        // empty section.
        if (!any) h += "\nMore options:\n";
        any = true;
        std::string left = "  --" + o.name + (o.valueName.empty() ? "" : " " + o.valueName);
        // Pads to column 24 but leaves at least two spaces after a long name: a left part of 10
        // characters grows to 24, one of 23 grows to 25.
        left.resize(std::max<size_t>(24, left.size() + 2), ' ');
        h += left + o.help + (o.repeatable ? " (may be repeated)" : "") + "\n";
    }
    h += "\nScript commands (one a line; a line starting with #, or a lone # word, starts a comment):\n";
    for (auto& c : r.commands) {
        std::string left = "  " + c.usage;
        // The same padding with a column of 30. "wait SECONDS" with its indent is 14 wide and
        // fills up to 30; the usage of rig is 30 wide and goes to 32, so its help begins two
        // columns further right.
        left.resize(std::max<size_t>(30, left.size() + 2), ' ');
        h += left + c.help + "\n";
    }
    h += "\nEvent lines: one JSON object a line with \"t\" (game time, s) and \"event\":\n"
         "  screen{name,shown} label{path,text} camera{index} sound{clip,action[,delay]} fade{kind}\n"
         "  save{text} cloud{op,name,ok} figure{stand,action,model|code} chest{action,index} log{text}\n"
         "  achievement{id,progress,ok} ad{placement,result} sky{name} screenshot{file,width,height} dump{...}\n"
         "  against a game server also: cloud{op:conflict,name,ok,kept,playedTimeMs}\n"
         "  account{op:transfer|redeem,ok[,code,expiresIn][,error]}\n";
    return h;
}

// Conversion and range checks happen in the callback while the line is parsed, the remaining
// fields are copied afterwards, and each kind of parse problem becomes a SessionError with text
// for the user.
Options ParseOptions(const Game& game, int argc, char** argv) {
    EnsureRegistered(game);
    // The host's own options (given twice: the last one counts), then the
    // ones subsystems add.
    std::vector<CmdOption> known = {
        {"headless", false, true, {}, ""},   {"help", false, true, {"-h"}, ""},
        {"version", false, true, {}, ""},    {"script", true, true, {}, "a file"},
        {"data-dir", true, true, {}, "a folder"}, {"seed", true, true, {}, "a number"},
        {"frame-time", true, true, {}, "seconds"}, {"scene", true, true, {}, "a scene"},
        {"date", true, true, {}, "a date"},      {"replay", true, true, {}, "a journal file"},
        {"report", true, true, {}, "a file"},    {"no-journal", false, true, {}, ""},
    };
    // Marks where the subsystem options begin in the table: entry builtins + i of known belongs to
    // reg.options[i]. The check below depends on that, so nothing may be inserted between the two
    // groups.
    const size_t builtins = known.size();
    auto& reg = HostRegistry::Get();
    for (auto& s : reg.options) known.push_back({s.name, !s.valueName.empty(), s.repeatable, {}, s.valueName});

    Options o;
    auto check = [&](const CmdOption& opt, const std::string& v) -> std::string {
        // The position comes from the address, so the option passed in has to be an element of
        // known itself; a copy would give a meaningless index.
        size_t index = size_t(&opt - known.data());
        if (index >= builtins) {
            const OptionSpec& spec = reg.options[index - builtins];
            std::string err = spec.check ? spec.check(v) : "";
            return err.empty() ? "" : "--" + opt.name + ": " + err;
        }
        if (opt.name == "seed") {
            long long n;
            if (!ParseInt(v, n, 0)) return "--seed takes a whole number of 0 or more";
            // Seed and frame time are stored during the check, because the converted number is at
            // hand here; the other options are read from the parsed line further down.
            o.seed = uint64_t(n);
        } else if (opt.name == "frame-time") {
            double d;
            // The range given to ParseReal includes 0, so the second test is what refuses a frame
            // that takes no time.
            if (!ParseReal(v, d, 0, 1) || d <= 0) return "--frame-time takes seconds above 0, up to 1";
            o.frameTime = d;
        } else if (opt.name == "date") {
            CivilTime c;
            // Only the form is checked. The text itself goes into Options, and Host::Setup parses
            // it again when it sets the clock.
            if (!Clock::ParseDate(v, c)) return "--date takes a date as YYYY/MM/DD";
        }
        return "";
    };
    CmdLine line;
    CmdProblem p = ParseCmdLine(std::vector<std::string>(argv + 1, argv + argc), known, line, false, check);
    switch (p.kind) {
        case CmdProblem::None: break;
        case CmdProblem::Unknown: throw SessionError("unknown option " + p.arg + " (see --help)");
        case CmdProblem::Unexpected: throw SessionError("unexpected argument " + p.arg + " (see --help)");
        case CmdProblem::Invalid: throw SessionError(p.message);
        case CmdProblem::Twice: throw SessionError("--" + p.option + " is given twice");
        case CmdProblem::NeedsValue: {
            std::string what;
            // The message names the kind of value from the table, so a bare --seed is answered
            // with "needs a number".
            for (auto& k : known)
                if (k.name == p.option) what = k.valueName;
            throw SessionError(p.arg + " needs " + what);
        }
    }
    o.headless = line.Has("headless");
    o.help = line.Has("help");
    o.version = line.Has("version");
    o.script = line.Last("script");
    o.dataDir = line.Last("data-dir");
    o.scene = line.Last("scene");
    o.date = line.Last("date");
    o.replay = line.Last("replay");
    o.report = line.Last("report");
    o.journal = !line.Has("no-journal");
    // Subsystem options keep their whole list of values under their name. An option that was not
    // given has no entry at all, which is how Options::Value knows to use the fallback.
    for (size_t i = builtins; i < known.size(); ++i)
        if (line.Has(known[i].name)) o.extra[known[i].name] = line.values[known[i].name];
    return o;
}

// The commands are registered before the host runs the setup hooks.
Session::Session(Options opts, const Game& game) : Host((EnsureRegistered(game), std::move(opts)), game) {}

// Strips the comment, journals what is left, then finds and runs the command. In "press UI/#2 #
// go" the first # follows a slash and stays, while the second stands between blanks and ends the
// line, leaving "press UI/#2 ".
void Session::RunLine(const std::string& raw) {
    std::string line = raw;
    // "#" starts a comment at the start of a line or as a word of its own;
    // "#2" inside a path is a child position.
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '#') continue;
        bool wordStart = i == 0 || std::isspace(static_cast<unsigned char>(line[i - 1]));
        // True when only blanks come before the #. Such a line is a comment even without a space
        // after the sign, whereas in the middle of a line "#x" stays part of the command.
        bool lineStart = line.find_first_not_of(" \t") == i;
        bool wordEnd = i + 1 == line.size() || std::isspace(static_cast<unsigned char>(line[i + 1]));
        if (lineStart || (wordStart && wordEnd)) {
            line.resize(i);
            break;
        }
    }
    auto words = Split(line);
    // Blank and comment lines leave before the journal is touched, so a replay sees only commands.
    if (words.empty()) return;
    std::string cmd = words[0];
    words.erase(words.begin());
    // The journal keeps the command as typed; what it does inside the game
    // (taps, frames, draws) follows from it again on a replay.
    if (JournalWriter* j = Journal()) j->Add('c', engine().FrameCount(), line);
    // Raises inCommand for the length of the command, which keeps the host's hooks from journaling
    // the presses, steps and clock readings it causes; on a replay they would otherwise happen
    // twice. The destructor also runs when the command throws, and it puts back the former value,
    // so a command run inside another does not lower the flag early.
    struct InCommand {
        bool& flag;
        bool was;
        explicit InCommand(bool& f) : flag(f), was(f) { flag = true; }
        ~InCommand() { flag = was; }
    } guard(inCommand);
    for (auto& c : CommandRegistry::Get().commands) {
        if (c.name == cmd) {
            try {
                c.fn(*this, words);
            } catch (const SessionError&) {
                // Rethrown as they are, because RunScriptFile tells a scene-file error (exit code
                // 3) from the rest (2) by its type.
                throw;
            } catch (const SceneFileError&) {
                throw;  // a broken scene stops start-up, not just this line
            } catch (const std::out_of_range& e) {
                // A failed range check in a command, such as vector::at, becomes an ordinary
                // script error with the command's name in front.
                throw SessionError(std::string(cmd) + ": " + e.what());
            }
            return;
        }
    }
    throw SessionError("unknown command " + cmd + " (see --help)");
}

// Stops at the first line that fails. Lines are counted from 1 with blanks and comments included,
// so the number in the message is the one an editor shows.
int Session::RunScriptFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "chibicup: cannot read script %s\n", path.c_str());
        return 2;
    }
    // A script fed through a pipe gets each line's events as they happen,
    // so whoever feeds it can act on them.
    struct stat st {};
    // Only a named pipe counts as live. With a plain file the explicit flush comes at the end or
    // before an error message, which spares one per line.
    bool live = ::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        try {
            RunLine(line);
            if (live) std::fflush(stdout);
        } catch (const SceneFileError& e) {
            std::fflush(stdout);
            std::fprintf(stderr, "chibicup: %s\n", e.what());
            return 3;
        } catch (const std::exception& e) {
            // Event lines are pushed out before the message, so where both streams share a
            // terminal or a log the error follows the events that led to it.
            std::fflush(stdout);
            std::fprintf(stderr, "chibicup: %s:%d: %s\n", path.c_str(), n, e.what());
            return 2;
        }
    }
    std::fflush(stdout);
    return 0;
}

// The script is checked before the Session is built, so a call without one sets no data folder and
// opens no journal. The session's destructor closes the journal after the exit code is known.
int RunHeadless(const Options& opts, const Game& game) {
    if (opts.script.empty()) {
        std::fprintf(stderr, "chibicup: --headless needs --script FILE (see --help)\n");
        return 2;
    }
    Session session(opts, game);
    return session.RunScriptFile(opts.script);
}

}  // namespace platform::headless
