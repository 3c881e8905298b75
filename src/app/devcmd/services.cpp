// Session commands and dump fields of the platform services (their options
// are in app/options.cpp).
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
//   account transfer PASSWORD               a transfer code for this account (`account` event)
//   account redeem CODE PASSWORD            take over the account of a code; the game starts again
#include <cmath>
#include <cstdlib>

#include "app/devcmd/devcmd.h"
#include "app/services_setup.h"
#include "platform/numbers.h"
#include "services/ad_manager.h"
#include "services/google_play_manager.h"
#include "services/scene_loader.h"

namespace app {

using namespace platform;

namespace {

bool ParseSeconds(const std::string& v, double& out) { return ParseReal(v, out, 0, 3600); }

// The cloud copy's state as the settings screen shows it.
Json CloudStatusJson() {
    GooglePlayManager::CloudStatus st = GooglePlayManager::Status();
    switch (st.state) {
        case GooglePlayManager::CloudState::Off: return Json{{"state", "off"}};
        case GooglePlayManager::CloudState::UpToDate: return Json{{"state", "up to date"}};
        case GooglePlayManager::CloudState::Behind: return Json{{"state", "behind"}, {"since", st.since}};
    }
    return Json{{"state", "off"}};
}

// Runs frames until `done`, for at most what the request may take.
void RunUntil(Session& s, const bool& done) {
    auto& st = RemoteServices().settings;
    double limit = st.timeout + st.latency + 1;
    double frame = s.options().frameTime > 0 ? s.options().frameTime : 1.0 / 60;
    for (long n = 0; !done && n < long(limit / frame) + 2; ++n) s.RunFrames(1);
}

}  // namespace

void RegisterServicesCommands() {
    auto& r = CommandRegistry::Get();
    auto& h = HostRegistry::Get();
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

    h.dumpFields["services"] = [](Session&) {
        return Json{{"signedIn", UsingServer() ? RemoteServices().SignedIn() : LocalServices().SignedIn()},
                    {"server", UsingServer()},
                    {"googlePlayEnabled", GooglePlayManager::googlePlayEnabled},
                    {"loadFromCloud", GooglePlayManager::loadFromCloud},
                    {"cloudCopy", GooglePlayManager::gameCloud != nullptr},
                    {"cloud", CloudStatusJson()},
                    {"keptVersions",
                     UsingServer() ? 0 : LocalServices().KeptVersions(GooglePlayManager::kCloudSaveName).size()},
                    {"adPlaying", LocalAdClient().Playing()}};
    };

}

}  // namespace app
