// Session additions of the game flow: the player's record in dumps, and a
// command to give the player a sum of gold for trying the shop and cups.
//   dump fields: gold, record {rarity, date, dirty, rewardBox, units: [{name, stars, slot}]}
//   gold N        set the player's gold (in memory; saved with the next save)
#include <cstdint>
#include <string>

#include "app/devcmd/devcmd.h"
#include "flow/game_controller.h"

namespace app {

using namespace platform;

void RegisterFlowCommands() {
    auto& r = CommandRegistry::Get();
    auto& h = HostRegistry::Get();
    h.dumpFields["gold"] = [](Session&) -> Json {
        if (!GameController::singleton) return nullptr;
        return GameController::data.gold;
    };
    h.dumpFields["record"] = [](Session&) -> Json {
        GameController* g = GameController::singleton;
        if (!g) return nullptr;
        Json units = Json::array();
        for (const auto& u : GameController::data.units)
            units.push_back(Json{{"name", u->name}, {"stars", u->rarity}, {"slot", u->selected}});
        return Json{{"rarity", GameController::data.rarity},
                    {"date", GameController::data.date},
                    {"dirty", g->dirtyFlag},
                    {"rewardBox", g->rewardBox},
                    {"units", units}};
    };
    r.commands.push_back({"gold", "gold N", "set the player's gold to N (0 to 2147483647); runs no frame",
                          [](Session& s, const std::vector<std::string>& a) {
                              if (a.size() != 1) throw SessionError("gold takes one number");
                              size_t used = 0;
                              long long v = -1;
                              try {
                                  v = std::stoll(a[0], &used);
                              } catch (const std::exception&) {
                                  used = 0;
                              }
                              if (used != a[0].size() || v < 0 || v > INT32_MAX)
                                  throw SessionError("gold: " + a[0] + " is not a whole number from 0 to 2147483647");
                              s.EnsureStarted();
                              GameController* g = GameController::singleton;
                              if (!g) throw SessionError("gold: the main scene is not running");
                              GameController::data.gold = int(v);
                              g->UpdateGoldText();
                          }});
}

}  // namespace app
