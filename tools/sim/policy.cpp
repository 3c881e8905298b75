// The simulated players' choice of move.
//
// The greedy player scores every move the game accepts by what it is worth
// this turn, from what the battle shows: the moves, rates and pending
// effects of both fighters. It does not look ahead further than the enemy's
// next move, and the enemy is taken as the game plays it: uniformly among
// the moves it may make.
#include "policy.h"

#include <algorithm>

namespace sim {

namespace {

using Move = DataManager::Move;

// Pending defend v: the hit deals v percent.
double DefendFactor(int v) { return v != 0 ? v / 100.0 : 1.0; }
double BuffFactor(int b) { return 1.0 + b / 100.0; }

bool EnemyMayUse(const BattleSystem& b, const Move& m) {
    switch (m.type) {
        case DataManager::kHeal: return b.enemyHP != b.enemyUnit->hp;
        case DataManager::kDodge: return b.enemyDodge == 0;
        case DataManager::kDefend: return b.enemyDefend == 0;
        case DataManager::kCharge: return b.enemyBuff == 0;
        default: return true;
    }
}

// What the enemy's next hit is worth: the chance that its next move is an
// attack that lands, and the mean damage of a landing attack (before our
// pending defend and dodge).
struct Threat {
    double landChance = 0;  // the next enemy move is an attack and it lands
    double hitDamage = 0;   // mean damage of one of its attacks that lands
};

Threat EnemyThreat(const BattleSystem& b) {
    Threat t;
    int allowed = 0, attacks = 0;
    double land = 0, damage = 0;
    for (const Move& m : b.enemyUnit->moves) {
        if (!EnemyMayUse(b, m)) continue;
        ++allowed;
        if (m.type != DataManager::kAttack) continue;
        ++attacks;
        land += LandChance(m.rate);
        damage += m.amount * BuffFactor(b.enemyBuff);
    }
    if (allowed == 0 || attacks == 0) return t;
    t.landChance = land / allowed;
    t.hitDamage = damage / attacks;
    return t;
}

}  // namespace

std::optional<Policy> PolicyNamed(const std::string& name) {
    if (name == "uniform") return Policy::kUniform;
    if (name == "greedy") return Policy::kGreedy;
    return std::nullopt;
}

const char* PolicyName(Policy p) { return p == Policy::kGreedy ? "greedy" : "uniform"; }

bool Allowed(const BattleSystem& b, const Move& m) {
    switch (m.type) {
        case DataManager::kHeal: return b.playerHP != b.playerUnit->hp;
        case DataManager::kDodge: return b.playerDodge == 0;
        case DataManager::kDefend: return b.playerDefend == 0;
        case DataManager::kCharge: return b.playerBuff == 0;
        default: return true;
    }
}

std::vector<int> AllowedMoves(const BattleSystem& b) {
    std::vector<int> out;
    for (size_t m = 0; m < b.playerUnit->moves.size(); ++m)
        if (Allowed(b, b.playerUnit->moves[m])) out.push_back(static_cast<int>(m));
    return out;
}

double LandChance(int rate) { return std::clamp(rate + 1, 0, 100) / 100.0; }

int GreedyMove(const BattleSystem& b) {
    const auto& moves = b.playerUnit->moves;
    const int maxHP = b.playerUnit->hp;
    const Threat threat = b.enemyUnit ? EnemyThreat(b) : Threat{};

    // The fight is a race: whoever runs out of HP first loses. Every move is
    // scored in turns of that race: damage in turns of our best expected
    // damage per turn, HP kept in turns of the enemy's. The enemy's pending
    // dodge and defend are not held against an attack: they stay until a
    // hit meets them, so waiting never makes them go away.
    double ourRate = 1, bestAmount = 0, bestLand = 0;
    for (const Move& m : moves) {
        if (m.type != DataManager::kAttack) continue;
        if (LandChance(m.rate) * m.amount > ourRate) {
            ourRate = LandChance(m.rate) * m.amount;
            bestAmount = m.amount;
            bestLand = LandChance(m.rate);
        }
    }
    const double enemyRate = std::max(1.0, threat.landChance * threat.hitDamage);
    const double dodgeNow = b.playerDodge != 0 ? LandChance(b.playerDodge) : 0.0;
    const double nextHit = threat.hitDamage * DefendFactor(b.playerDefend);
    // Anything but an attack leaves the fight where it is; it must beat the
    // best attack by a third, or two cautious fighters trade heals and
    // guards for thousands of turns.
    constexpr double kStall = 0.75;

    int best = -1;
    double bestScore = -1;
    for (size_t i = 0; i < moves.size(); ++i) {
        const Move& m = moves[i];
        if (!Allowed(b, m)) continue;
        double score = 0;
        switch (m.type) {
            case DataManager::kAttack: {
                const double hit = m.amount * BuffFactor(b.playerBuff);
                score = LandChance(m.rate) * std::min<double>(hit, b.enemyHP) / ourRate;
                // A hit that can end the round now also spares us the
                // enemy's answer.
                const double enemyDodge = b.enemyDodge != 0 ? LandChance(b.enemyDodge) : 0.0;
                if (hit * DefendFactor(b.enemyDefend) >= b.enemyHP)
                    score += LandChance(m.rate) * (1 - enemyDodge) * (1 + b.enemyHP / ourRate);
                break;
            }
            case DataManager::kHeal: {
                // Only when low: below half, or one hit from the end.
                if (2 * b.playerHP >= maxHP && b.playerHP > nextHit) break;
                score = kStall * std::min(m.amount, maxHP - b.playerHP) / enemyRate;
                break;
            }
            case DataManager::kDefend:
                // Meets the next hit that lands, whenever that is.
                score = kStall * threat.hitDamage * (1 - DefendFactor(m.rate)) * (1 - dodgeNow) / enemyRate;
                break;
            case DataManager::kDodge:
                score = kStall * nextHit * LandChance(m.rate) / enemyRate;
                break;
            case DataManager::kCharge:
                // Before a sure hit: what the boost adds to the next attack.
                if (bestLand >= 0.9) score = kStall * bestAmount * m.rate / 100.0 / ourRate;
                break;
            default:
                break;
        }
        if (score > bestScore) {
            bestScore = score;
            best = static_cast<int>(i);
        }
    }
    return best;
}

}  // namespace sim
