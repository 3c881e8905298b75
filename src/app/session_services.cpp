// Session options, commands and dump fields of the platform services.
//
//   --signin ok|fail            whether the local profile signs in (default ok)
//   --services-fail KIND        signin|open|read|commit|report requests fail (repeatable)
//   --services-latency S        seconds before each game-services answer
//   --services-timeout S        seconds before an unanswered request fails (default 30)
//   --saved-games-dir DIR       the saved games' folder (default: SavedGames in the data folder)
//   --server URL                play against our game server (also CHIBICUP_SERVER)
//   --server-ca FILE            trust this authority for the server's certificate
//   --ad finished|skipped|failed  how show requests end (default finished)
//
//   ad finished|skipped|failed              how the next show request ends
//   services fail KIND...                   those requests fail from now on
//   services ok KIND...|all                 ...and succeed again
//   services latency S                      answers take S seconds from now on
//   account transfer PASSWORD               a transfer code for this account (`account` event)
//   account redeem CODE PASSWORD            take over the account of a code; the game starts again
#include <cmath>
#include <cstdlib>

#include "app/services_setup.h"
#include "platform/files.h"
#include "services/ad_manager.h"
#include "services/google_play_manager.h"
#include "services/scene_loader.h"

namespace app {

using namespace platform;

namespace {

std::string CheckSignIn(const std::string& v) {
    return v == "ok" || v == "fail" || v == "yes" || v == "no" ? "" : "takes ok or fail";
}

std::string CheckFault(const std::string& v) {
    local::ServiceFault f;
    return local::ParseServiceFault(v, f) ? "" : "takes signin, open, read, commit or report";
}

bool ParseSeconds(const std::string& v, double& out) {
    if (v.empty() || v.size() > 32) return false;
    char* end = nullptr;
    out = std::strtod(v.c_str(), &end);
    return end && *end == 0 && std::isfinite(out) && out >= 0 && out <= 3600;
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
    return files::Exists(v) ? "" : "no such file: " + v;
}

std::string CheckTimeout(const std::string& v) {
    double d;
    return ParseSeconds(v, d) && d > 0 ? "" : "takes seconds above 0, up to 3600";
}

// The server of this run: --server, else CHIBICUP_SERVER, else none.
std::string ServerOf(const Options& o) {
    auto it = o.extra.find("server");
    if (it != o.extra.end() && !it->second.empty()) return it->second.back();
    const char* env = std::getenv("CHIBICUP_SERVER");
    return env ? env : "";
}

// Runs frames until `done`, for at most what the request may take.
void RunUntil(Session& s, const bool& done) {
    auto& st = RemoteServices().settings;
    double limit = st.timeout + st.latency + 1;
    double frame = s.options().frameTime > 0 ? s.options().frameTime : 1.0 / 60;
    for (long n = 0; !done && n < long(limit / frame) + 2; ++n) s.RunFrames(1);
}

const std::vector<std::string>* Extra(const Options& o, const std::string& name) {
    auto it = o.extra.find(name);
    return it == o.extra.end() || it->second.empty() ? nullptr : &it->second;
}

}  // namespace

bool UsingServer() { return Services() == &RemoteServices(); }

namespace {
bool g_realTime = false;
}

void PlayServicesInRealTime() {
    g_realTime = true;
    RemoteServices().settings.lockstep = false;
}

void ApplyServicesOptions(const Options& opts) {
    auto& s = LocalServices().settings;
    s = local::LocalServicesSettings{};
    if (auto* v = Extra(opts, "signin")) s.signInOk = v->back() == "ok" || v->back() == "yes";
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
        if (!r.Start(error)) throw SessionError("CHIBICUP_SERVER " + error);
        if (Engine* e = Engine::Current()) r.AttachTo(*e);
        SetServices(&r);
    } else {
        SetServices(&LocalServices());
    }
    auto& ads = LocalAdClient();
    ads.outcome = ShowResult::Finished;
    if (auto* v = Extra(opts, "ad")) local::ParseShowResult(v->back(), ads.outcome);
}

void RegisterServicesSession() {
    auto& r = SessionRegistry::Get();
    r.options.push_back({"signin", "ok|fail", "whether the local game-services profile signs in (default ok)", false,
                         CheckSignIn});
    r.options.push_back({"services-fail", "KIND",
                         "game-services requests of this kind fail: signin, open, read, commit, report", true,
                         CheckFault});
    r.options.push_back({"services-latency", "S", "seconds before each game-services answer (default: next frame)",
                         false, CheckLatency});
    r.options.push_back({"services-timeout", "S",
                         "seconds after which an unanswered game-services request fails (default 30)", false,
                         CheckTimeout});
    r.options.push_back({"server", "URL",
                         "play against our game server at URL (https://, or http:// on this machine); "
                         "default: $CHIBICUP_SERVER, else the local profile",
                         false, CheckServer});
    r.options.push_back({"server-ca", "FILE", "trust the certificate authority in FILE (PEM) for the game server",
                         false, CheckFile});
    r.options.push_back({"saved-games-dir", "DIR", "folder of the saved games (default: SavedGames in the data folder)",
                         false, CheckDir});
    r.options.push_back({"ad", "finished|skipped|failed",
                         "how rewarded-ad requests end when nobody presses Skip (default finished)", false, CheckAd});

    r.commands.push_back({"ad", "ad finished|skipped|failed", "how the next rewarded-ad request ends",
                          [](Session&, const std::vector<std::string>& a) {
                              ShowResult res;
                              if (a.size() != 1 || !local::ParseShowResult(a[0], res))
                                  throw SessionError("ad takes finished, skipped or failed");
                              LocalAdClient().nextOutcome = res;
                          }});
    r.commands.push_back(
        {"services", "services fail|ok KIND...|all, services latency S",
         "switch failures of game-services requests, or their latency, from now on",
         [](Session&, const std::vector<std::string>& a) {
             auto& s = LocalServices().settings;
             auto& rs = RemoteServices().settings;
             if (a.size() == 2 && a[0] == "latency") {
                 double d;
                 if (!ParseSeconds(a[1], d)) throw SessionError("services latency takes seconds from 0 to 3600");
                 s.latency = rs.latency = d;
                 return;
             }
             if (a.size() < 2 || (a[0] != "fail" && a[0] != "ok"))
                 throw SessionError("services takes fail KIND..., ok KIND...|all or latency S");
             bool fail = a[0] == "fail";
             for (size_t i = 1; i < a.size(); ++i) {
                 if (!fail && a[i] == "all") {
                     s.failing.clear();
                     rs.failing.clear();
                     continue;
                 }
                 local::ServiceFault f;
                 if (!local::ParseServiceFault(a[i], f))
                     throw SessionError("services: " + a[i] + " is not signin, open, read, commit or report");
                 if (fail) s.failing.insert(f), rs.failing.insert(f);
                 else s.failing.erase(f), rs.failing.erase(f);
             }
         }});

    r.commands.push_back(
        {"account", "account transfer PASSWORD | account redeem CODE PASSWORD",
         "against a game server: a transfer code for this account (an `account` event with it), or take over "
         "the account of a code (the game then starts again on it)",
         [](Session& s, const std::vector<std::string>& a) {
             if (!UsingServer()) throw SessionError("account needs a game server (--server URL)");
             s.EnsureStarted();
             bool done = false, ok = false;
             if (a.size() == 2 && a[0] == "transfer") {
                 RemoteServices().RequestTransferCode(a[1], [&](remote::RemoteGameServices::TransferCode t) {
                     done = true;
                     ok = t.ok;
                 });
                 RunUntil(s, done);
             } else if (a.size() == 3 && a[0] == "redeem") {
                 RemoteServices().RedeemTransferCode(a[1], a[2], [&](bool good, std::string) {
                     done = true;
                     ok = good;
                 });
                 RunUntil(s, done);
                 if (ok) {
                     OnAccountMoved();
                     s.Restart();
                 }
             } else {
                 throw SessionError("account takes transfer PASSWORD or redeem CODE PASSWORD");
             }
             if (!done) throw SessionError("account: no answer from the game services");
         }});

    r.dumpFields["services"] = [](Session&) {
        return Json{{"signedIn", UsingServer() ? RemoteServices().SignedIn() : LocalServices().SignedIn()},
                    {"server", UsingServer()},
                    {"googlePlayEnabled", GooglePlayManager::googlePlayEnabled},
                    {"loadFromCloud", GooglePlayManager::loadFromCloud},
                    {"cloudCopy", GooglePlayManager::gameCloud != nullptr},
                    {"adPlaying", LocalAdClient().Playing()}};
    };

    // Each run of the game (also a restart) is a fresh process for these.
    r.onSetup.push_back([](Session& s) {
        ResetServicesProcessState();
        ApplyServicesOptions(s.options());
    });
}

}  // namespace app
