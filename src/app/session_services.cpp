// Session options, commands and dump fields of the platform services.
//
//   --signin ok|fail            whether the local profile signs in (default ok)
//   --services-fail KIND        signin|open|read|commit|report requests fail (repeatable)
//   --services-latency S        seconds before each game-services answer
//   --saved-games-dir DIR       the saved games' folder (default: SavedGames in the data folder)
//   --ad finished|skipped|failed  how show requests end (default finished)
//
//   ad finished|skipped|failed              how the next show request ends
//   services fail KIND...                   those requests fail from now on
//   services ok KIND...|all                 ...and succeed again
//   services latency S                      answers take S seconds from now on
#include <cmath>

#include "app/services_setup.h"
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

const std::vector<std::string>* Extra(const Options& o, const std::string& name) {
    auto it = o.extra.find(name);
    return it == o.extra.end() || it->second.empty() ? nullptr : &it->second;
}

}  // namespace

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
    if (auto* v = Extra(opts, "saved-games-dir")) s.folder = v->back();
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
             if (a.size() == 2 && a[0] == "latency") {
                 double d;
                 if (!ParseSeconds(a[1], d)) throw SessionError("services latency takes seconds from 0 to 3600");
                 s.latency = d;
                 return;
             }
             if (a.size() < 2 || (a[0] != "fail" && a[0] != "ok"))
                 throw SessionError("services takes fail KIND..., ok KIND...|all or latency S");
             bool fail = a[0] == "fail";
             for (size_t i = 1; i < a.size(); ++i) {
                 if (!fail && a[i] == "all") {
                     s.failing.clear();
                     continue;
                 }
                 local::ServiceFault f;
                 if (!local::ParseServiceFault(a[i], f))
                     throw SessionError("services: " + a[i] + " is not signin, open, read, commit or report");
                 if (fail) s.failing.insert(f);
                 else s.failing.erase(f);
             }
         }});

    r.dumpFields["services"] = [](Session&) {
        return Json{{"signedIn", LocalServices().SignedIn()},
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
