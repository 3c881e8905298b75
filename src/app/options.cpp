// The game's command-line options that players' builds keep too: how the
// local game-services and ad clients behave (--signin, --services-fail,
// --services-latency, --saved-games-dir, --ad) and the window's size.
#include "app/services_setup.h"
#include "platform/host.h"
#include "platform/layout.h"
#include <cstdlib>

#include "platform/files.h"
#include "platform/numbers.h"
#include "services/ad_manager.h"
#include "services/google_play_manager.h"
#include "services/scene_loader.h"

namespace app {

using namespace platform;

namespace {

// Accepts 0 to 3600 inclusive. The option checks and ApplyServicesOptions both parse through this,
// so a value that passed its check reads the same when applied.
bool ParseSeconds(const std::string& v, double& out) { return ParseReal(v, out, 0, 3600); }

#ifndef __EMSCRIPTEN__
// The options' value checks (the page has no command line).
std::string CheckSignIn(const std::string& v) {
    // As in the other checks here, an empty string means the value is good and anything else is
    // the complaint to show. "yes" and "no" are accepted as well, and ApplyServicesOptions treats
    // "yes" like "ok".
    return v == "ok" || v == "fail" || v == "yes" || v == "no" ? "" : "takes ok or fail";
}

std::string CheckFault(const std::string& v) {
    local::ServiceFault f;
    return local::ParseServiceFault(v, f) ? "" : "takes signin, open, read, commit or report";
}

std::string CheckLatency(const std::string& v) {
    double d;
    return ParseSeconds(v, d) ? "" : "takes seconds from 0 to 3600";
}

std::string CheckAd(const std::string& v) {
    ShowResult r;
    return local::ParseShowResult(v, r) ? "" : "takes finished, skipped or failed";
}

std::string CheckDir(const std::string& v) { return v.empty() ? "takes a folder" : ""; }

std::string CheckServer(const std::string& v) {
    std::string error;
    return remote::ParseServerAddress(v, error) ? "" : error;
}

std::string CheckFile(const std::string& v) {
    if (v.empty()) return "takes a file";
    // Only existence is tested here; the contents are not read.
    return files::Exists(v) ? "" : "no such file: " + v;
}

std::string CheckTimeout(const std::string& v) {
    double d;
    // ParseSeconds alone would let 0 through, which suits a latency but not a timeout, hence the
    // extra test: "0" is refused and "0.5" passes.
    return ParseSeconds(v, d) && d > 0 ? "" : "takes seconds above 0, up to 3600";
}

std::string CheckCount(const std::string& v) {
    long long n;
    return ParseInt(v, n, 1, 1000000) ? "" : "takes a number of frames from 1 to 1000000";
}

std::string CheckSize(const std::string& v) {
    int w, h;
    return ParseSize(v, w, h) ? "" : "takes a size such as 1280x720 (160x120 up to 7680x4320)";
}
#endif

// The server of this run: --server, else CHIBICUP_SERVER, else none.
std::string ServerOf(const Options& o) {
    auto it = o.extra.find("server");
    // When the option is given more than once, the last one counts.
    if (it != o.extra.end() && !it->second.empty()) return it->second.back();
    const char* env = std::getenv("CHIBICUP_SERVER");
    // getenv returns null for an unset variable, which must not reach std::string. A variable set
    // to nothing also means no server.
    return env ? env : "";
}

// Null both for an option that was not given and for one with an empty list, so callers may use
// back() on the result without a check. The pointer leads into `o` and is good only while `o`
// lives unchanged.
const std::vector<std::string>* Extra(const Options& o, const std::string& name) {
    auto it = o.extra.find(name);
    return it == o.extra.end() || it->second.empty() ? nullptr : &it->second;
}

}  // namespace

// Compares which service object is installed, not the options, so the answer is right only after
// ApplyServicesOptions has made its choice.
bool UsingServer() { return Services() == &RemoteServices(); }

namespace {
// Kept apart from the remote settings because ApplyServicesOptions replaces those with fresh ones
// on every setup; a choice stored only there would be lost at a restart.
bool g_realTime = false;
}

// Sets the flag for setups still to come and the live setting for one already done, so it works
// whether it is called before or after ApplyServicesOptions.
void PlayServicesInRealTime() {
    g_realTime = true;
    RemoteServices().settings.lockstep = false;
}

// Runs at every setup, also after a restart, and begins from default settings, so failures or
// latency switched on by a session command do not carry over. The local settings are filled in
// first even for a game against a server, because the remote ones copy their timeout, latency and
// failing kinds from them.
void ApplyServicesOptions(const Options& opts) {
    auto& s = LocalServices().settings;
    s = local::LocalServicesSettings{};
    if (auto* v = Extra(opts, "signin")) s.signInOk = v->back() == "ok" || v->back() == "yes";
    // The one option here whose values all count: "open" and "read" given together make both kinds
    // fail. The others take the last value.
    if (auto* v = Extra(opts, "services-fail"))
        for (auto& k : *v) {
            local::ServiceFault f;
            if (local::ParseServiceFault(k, f)) s.failing.insert(f);
        }
    if (auto* v = Extra(opts, "services-latency")) ParseSeconds(v->back(), s.latency);
    if (auto* v = Extra(opts, "services-timeout")) ParseSeconds(v->back(), s.timeout);
    if (auto* v = Extra(opts, "saved-games-dir")) s.folder = v->back();

    std::string server = ServerOf(opts);
    if (!server.empty()) {
        auto& r = RemoteServices();
        // Must come before the assignments below, which it would otherwise wipe.
        r.settings = remote::RemoteServicesSettings{};
        r.settings.server = server;
        if (auto* v = Extra(opts, "server-ca")) r.settings.caFile = v->back();
        r.settings.timeout = s.timeout;
        r.settings.latency = s.latency;
        r.settings.failing = s.failing;
        // A refused sign-in is the server's to give; --signin fail plays it
        // without asking.
        if (!s.signInOk) r.settings.failing.insert(local::ServiceFault::SignIn);
        // Sessions step game time faster than any network: each frame waits
        // for the exchanges in flight (the window's own play turns this off).
        r.settings.lockstep = !g_realTime;
        r.catalogue = LocalServices().catalogue;
        std::string error;
        // CheckServer looks only at the option, so an address from the environment arrives here
        // unchecked. Throwing before SetServices leaves the services installed earlier in place.
        if (!r.Start(error)) throw SessionError("CHIBICUP_SERVER " + error);
        // Setup may run with no current engine; then there is nothing to attach to.
        if (Engine* e = Engine::Current()) r.AttachTo(*e);
        SetServices(&r);
    } else {
        // Installed explicitly, since an earlier setup in this process may have left the remote
        // services in place.
        SetServices(&LocalServices());
    }
    if (Engine* e = Engine::Current()) MoveProgressScreen().Register(*e);
    AddMoveProgressRow();
    AddCloudRows();
    auto& ads = LocalAdClient();
    // Reset first, so that a run without --ad gets finished ads whatever an earlier setup chose.
    ads.outcome = ShowResult::Finished;
    if (auto* v = Extra(opts, "ad")) local::ParseShowResult(v->back(), ads.outcome);
}

void RegisterServicesOptions() {
    auto& h = HostRegistry::Get();
#ifndef __EMSCRIPTEN__
    // The page has no command line: its build leaves the option table (names,
    // help texts, checks) out, 0.5 KB of its download; the hooks still run.
    h.options.push_back({"signin", "ok|fail", "whether the local game-services profile signs in (default ok)", false,
                         CheckSignIn});
    // Marked `true` because it may be repeated; ApplyServicesOptions goes through all its values.
    h.options.push_back({"services-fail", "KIND",
                         "game-services requests of this kind fail: signin, open, read, commit, report", true,
                         CheckFault});
    h.options.push_back({"services-latency", "S", "seconds before each game-services answer (default: next frame)",
                         false, CheckLatency});
    h.options.push_back({"services-timeout", "S",
                         "seconds after which an unanswered game-services request fails (default 30)", false,
                         CheckTimeout});
    h.options.push_back({"server", "URL",
                         "play against our game server at URL (https://, or http:// on this machine); "
                         "default: $CHIBICUP_SERVER, else the local profile",
                         false, CheckServer});
    h.options.push_back({"server-ca", "FILE", "trust the certificate authority in FILE (PEM) for the game server",
                         false, CheckFile});
    h.options.push_back({"saved-games-dir", "DIR", "folder of the saved games (default: SavedGames in the data folder)",
                         false, CheckDir});
    h.options.push_back({"ad", "finished|skipped|failed",
                         "how rewarded-ad requests end when nobody presses Skip (default finished)", false, CheckAd});
#endif

    // Only records the choice; the hook below applies it at each setup.
    h.onRealTime.push_back([](Host&) { PlayServicesInRealTime(); });
    // Each run of the game (also a restart) is a fresh process for these.
    h.onSetup.push_back([](Host& s) {
        ResetProcessState();
        ApplyServicesOptions(s.options());
    });
}

#ifdef CHIBI_DEV_TOOLS
// The monkey player's options (tools/monkey), on the game's own command line.
void RegisterMonkeyOptions() {
    auto& h = HostRegistry::Get();
    h.options.push_back({"monkey", "",
                         "with --headless: random taps with restarts and days passing, checking the game's "
                         "invariants after every frame (see docs/reliability.md)",
                         false, nullptr});
    h.options.push_back({"minutes", "M", "with --monkey: simulated minutes of play (default 10)", false,
                         [](const std::string& v) -> std::string {
                             double d;
                             // ParseReal's range includes 0, so the second test is what refuses a
                             // run of no length; "0.5" is half a minute.
                             return ParseReal(v, d, 0, 1e6) && d > 0 ? "" : "takes minutes above 0, up to 1000000";
                         }});
    h.options.push_back({"quiet", "", "with --monkey: no event lines, only the summary on stderr", false, nullptr});
    h.options.push_back(
        {"faults", "", "with --monkey: the disk fails now and then (full, I/O error, read-only)", false, nullptr});
}
#endif

// In the browser build the body is empty, but the function remains so that RegisterExtensions can
// call it in every build.
void RegisterWindowOptions() {
#ifndef __EMSCRIPTEN__
    auto& h = HostRegistry::Get();
    h.options.push_back({"window-size", "WxH", "size of the window (default 1280x720)", false, CheckSize});
    h.options.push_back({"safe-area", "L,T,R,B",
                         "window pixels at the left, top, right and bottom edges that a notch or rounded corners "
                         "cover: the layout keeps buttons and text out of them (default 0,0,0,0)",
                         false, [](const std::string& v) -> std::string {
                             // Parsed only to judge the text; the resulting insets are dropped.
                             platform::Insets in;
                             return platform::ParseInsets(v, in) ? "" : "takes four whole numbers such as 47,0,47,21";
                         }});
    h.options.push_back({"bench-frames", "N",
                         "after the script (if any), draw N frames and print frame-time percentiles", false, CheckCount});
#endif
}

}  // namespace app
