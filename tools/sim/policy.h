// The simulated players of chibicup-sim: which move to confirm on the
// player's turn.
//   uniform  picks uniformly among the moves the game would accept (a player
//            who taps at random);
//   greedy   picks the move with the best expected effect this turn, in HP:
//            expected damage of an attack, a heal when low, a defend or a
//            dodge against a strong attack, a charge before a sure hit.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "battle/battle_system.h"

namespace sim {

enum class Policy { kUniform, kGreedy };

std::optional<Policy> PolicyNamed(const std::string& name);
const char* PolicyName(Policy p);

// Whether the game would accept move m of the player's unit now (the
// refusals of the confirm button).
bool Allowed(const BattleSystem& b, const DataManager::Move& m);

// The indexes of the player's moves the game accepts now.
std::vector<int> AllowedMoves(const BattleSystem& b);

// Chance that a move of this rate lands: the game draws 0..99 and the move
// lands when the draw is at most the rate (attack hit, dodge success).
double LandChance(int rate);

// The greedy player's move on the player's turn; -1 when the game accepts
// none. Ties go to the first move.
int GreedyMove(const BattleSystem& b);

}  // namespace sim
