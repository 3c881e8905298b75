// Turn resolution: highlighting and confirming a move, the move sequence,
// the side-relative view and the enemy's choice.
#include <string>
#include <vector>

#include "battle/battle_math.h"
#include "battle/battle_system.h"
#include "flow/game_controller.h"
#include "platform/engine.h"
#include "presentation/camera_controller.h"
#include "presentation/fade_control.h"
#include "presentation/query_maker.h"
#include "platform/random.h"
#include "platform/strings.h"
#include "services/google_play_manager.h"

using platform::Cat;
using platform::Object;
using platform::Sequence;
using platform::Wait;

namespace {

void Camera(int index) {
    if (CameraController::singleton) CameraController::singleton->ChangeCamera(index);
}

void FlashWhite() {
    if (FadeControl::singleton) FadeControl::singleton->FadeWhite();
}

std::string Num(int v) { return std::to_string(v); }

}  // namespace

// ---- the player's turn ------------------------------------------------------

void BattleSystem::Move(int m) {
    // The move buttons are only up on the player's turn; a press that reaches
    // us otherwise (a queued tap, a scripted call) must not change the fight.
    if (!buttonsUI || !buttonsUI->ActiveInHierarchy() || !playerUnit) return;
    // A press past the unit's move count is ignored, so the index below stays inside the move
    // list.
    if (m < 0 || static_cast<size_t>(m) >= playerUnit->moves.size()) return;
    PlayFlowClip(&GameController::menuSFX);
    // This points into the roster unit's own move list, so that list must not be rebuilt while the
    // highlight is kept.
    selectedMove = &playerUnit->moves[m];
    UpdateText(selectedMove->Tooltip());
    if (Object* group = ShownGroup()) {
        for (size_t i = 0; i < group->ChildCount(); ++i)
            SetFace(group->Child(i), static_cast<int>(i) == m ? yellowButton : blueButton);
    }
    // Child 6 comes after the six button groups (one for each move count from 1 to 6). It stays
    // hidden until a move is highlighted, which is what lets ConfirmMove trust selectedMove.
    if (Object* confirm = buttonsUI->Child(6)) confirm->SetActive(true);
}

void BattleSystem::ConfirmMove() {
    // Only the shown confirm button confirms: it comes up with a highlight of
    // this unit's own move, while selectedMove may still hold an earlier
    // round's pick.
    Object* confirm = buttonsUI ? buttonsUI->Child(6) : nullptr;
    if (!confirm || !confirm->ActiveInHierarchy() || !playerUnit || !selectedMove) return;
    PlayFlowClip(&GameController::menuSFX);
    // A move the rules refuse now is refused only while the unit has another
    // it may use: a unit whose every move is refused (one with no attack,
    // after a charge) would otherwise leave the battle without a way on.
    if (const char* why = Refusal(*selectedMove)) {
        bool another = false;
        for (const Move_& m : playerUnit->moves) another = another || !Refusal(m);
        if (another) return UpdateText(why);
    }
    // The confirm button is hidden on its own as well as with its panel: HandTurnToPlayer shows
    // the panel again, and confirm must stay down until a new move is highlighted. Hiding both
    // before the sequence starts also makes a second press fail the check above, so two sequences
    // cannot overlap.
    confirm->SetActive(false);
    buttonsUI->SetActive(false);
    UpdateText("");
    // MoveLoop and the side-relative helpers read this flag to find the acting side, so it is set
    // before the sequence is made.
    playersTurn = true;
    current = MoveLoop(*selectedMove);
}

// Reads the player's fields directly, whatever playersTurn says, and needs a playerUnit. Attacks
// fall to the default and are never refused. DecideEnemyMove applies the same four conditions to
// the enemy's fields, so a changed rule has to be changed in both places.
const char* BattleSystem::Refusal(const Move_& m) const {
    switch (m.type) {
        case DataManager::kHeal:
            if (playerHP == playerUnit->hp) return "Invalid move: You are already at full health!";
            break;
        case DataManager::kDodge:
            if (playerDodge != 0) return "Invalid move: You are already prepared to dodge!";
            break;
        case DataManager::kDefend:
            if (playerDefend != 0) return "Invalid move: You are already defending!";
            break;
        case DataManager::kCharge:
            if (playerBuff != 0) return "Invalid move: You are already buffed!";
            break;
        default:
            break;
    }
    return nullptr;
}

// ---- the move sequence ------------------------------------------------------

Sequence BattleSystem::MoveLoop(Move_ myMove) {
    platform::HurryableWait hurry;
    ++turnsThisCup;

    // 1-2. Announce the move on the acting figure.
    co_await Wait(1.0f);
    UpdateText(Cat({GetUnit()->name, " used ", myMove.name, "!"}));
    AttackCamera(true);
    SetAttackAnim(myMove.animation);
    co_await Wait(1.5f);

    // 3. Its effect.
    UpdateText("");
    MoveOutcome outcome{playersTurn, myMove.type, GetUnit()->rarity, GetOtherUnit()->rarity, 0, 0, 0, 0, 0};
    // Kept so that the heal can be reported as HP really gained, after the cap.
    const int hpBefore = GetHP();
    switch (myMove.type) {
        case DataManager::kAttack: {
            AttackSound();
            FlashWhite();
            co_await Wait(0.25f);

            // 4. Attack resolution.
            AttackCamera(false);
            const int h = platform::Random::Range(0, 100);
            // A roll equal to the rate still hits: at rate 80, a roll of 80 hits and 81 misses. A
            // miss leaves the switch here, so the target's pending dodge and defend and the
            // mover's charge all stay for a later attack.
            if (h > myMove.rate) {
                UpdateText(Cat({myMove.name, " missed!"}));
                co_await Wait(4.0f);
                break;
            }
            const std::string target = GetOtherUnit()->name;
            int damage = myMove.amount;
            std::string head = Cat({myMove.name, " dealt "});
            std::string tail;
            // The dodge is rolled only for an attack that would hit, and it is used up whether it
            // works or not. With a value of 30, a roll of 30 dodges and 31 fails.
            if (const int d = GetOtherDodge(); d != 0) {
                const int g = platform::Random::Range(0, 100);
                if (g > d) {
                    tail = Cat({" ", target, " tried to dodge, but failed!"});
                } else {
                    tail = Cat({" ", target, " successfuly dodged the attack!"});
                    outcome.dodged = damage;
                    damage = 0;
                }
                ResetOtherDodge();
            }
            // A dodged hit skips this whole block, so the target's defend and the mover's charge
            // are not spent on it.
            if (damage != 0) {
                HitSound();
                // The defend value is the percentage of the hit that gets through, not the part
                // removed. A hit of 200 against a defend of 40 becomes 80, with 120 counted as
                // blocked.
                if (const int v = GetOtherDefend(); v != 0) {
                    tail.append(" ").append(target).append(" defended the attack!");
                    outcome.blocked = damage - battle::PercentOf(v, damage);
                    damage = battle::PercentOf(v, damage);
                    ResetOtherDefend();
                }
                // The charge is taken from the damage left after the defend, not from the base
                // amount: a charge of 50 on the remaining 80 adds 40 and makes 120. The sum
                // saturates instead of overflowing, and the charge is spent.
                if (const int b = GetBuff(); b != 0) {
                    head += "a boosted ";
                    outcome.boost = battle::PercentOf(b, damage);
                    damage = battle::SaturatingAdd(damage, battle::PercentOf(b, damage));
                    SetBuff(0);
                }
                // Measured around the hurt call because HP is clamped: 120 damage to a target with
                // 50 HP left counts as 50 dealt, while the message below still says 120.
                const int targetBefore = playersTurn ? enemyHP : playerHP;
                HurtOtherHP(damage);
                outcome.dealt = targetBefore - (playersTurn ? enemyHP : playerHP);
            }
            UpdateText(Cat({head, Num(damage), " damage!", tail}));
            co_await Wait(4.0f);
            break;
        }
        case DataManager::kHeal:
            if (audioPlayer) audioPlayer->PlayOneShot(healSFX);
            FlashWhite();
            co_await Wait(0.25f);

            // 5. Heal resolution: capped HP, but the full amount is reported.
            SetHP(battle::SaturatingAdd(GetHP(), myMove.amount));
            UpdateText(Cat({GetUnit()->name, " recovered ", Num(myMove.amount), " HP!"}));
            co_await Wait(4.0f);
            break;
        case DataManager::kDodge:
            SetDodge(myMove.rate);
            UpdateText(Cat({GetUnit()->name, " is prepared to dodge the next attack!"}));
            co_await Wait(4.0f);
            break;
        case DataManager::kDefend:
            SetDefend(myMove.rate);
            UpdateText(Cat({GetUnit()->name, " is prepared to defend the next attack!"}));
            co_await Wait(4.0f);
            break;
        case DataManager::kCharge:
            SetBuff(myMove.rate);
            UpdateText(Cat({GetUnit()->name, " is charging up attack power!"}));
            co_await Wait(4.0f);
            break;
        default:
            co_await Wait(4.0f);
            break;
    }

    if (onMoveResolved) {
        // The real gain, not the move's amount: a heal of 30 at 90 of 100 HP counts as 10.
        outcome.healed = myMove.type == DataManager::kHeal ? GetHP() - hpBefore : 0;
        onMoveResolved(outcome);
    }

    // 6. After the move.
    OverviewCamera();
    UpdateText("");
    if (playerHP == 0) {
        co_await Wait(1.0f);
        FallenUnit();
        co_return;
    }
    // Both sides still stand. After the player's move a new sequence plays the enemy's answer;
    // after the enemy's move the buttons come back. The flag flips before the new sequence is
    // made, and MoveLoop takes the chosen move by value.
    if (enemyHP != 0) {
        if (playersTurn) {
            playersTurn = false;
            current = MoveLoop(DecideEnemyMove());
        } else {
            HandTurnToPlayer();
        }
        co_return;
    }
    co_await Wait(1.0f);

    // 7. Round won.
    Camera(8);
    UpdateText(Cat({enemyUnit->name, " has been defeated. You are victorious!"}));
    if (audioPlayer) {
        // The player is stopped before the victory clip; it is started again below only when
        // another round follows.
        audioPlayer->Stop();
        PlayFlowClip(&GameController::victorySFX);
    }
    co_await Wait(12.0f);

    if (round == totalRounds) {
        // The cup is cleared.
        GooglePlayManager::UnlockAchievement(difficulty);
        int prizeBox = -1;
        // Guards the cup tables. With an index outside them nothing is paid or saved, and the box
        // stays -1.
        if (difficulty >= 0 && difficulty < kCups) {
            UpdateText(kCupMessage[difficulty]);
            GameController::data.gold = GameController::AddGold(GameController::data.gold, kCupGold[difficulty]);
            // Saved as soon as it is paid, the box with it (opened later
            // from the popup): closing the game now loses nothing.
            prizeBox = kCupBox[difficulty];
            // A cup without a box leaves the stored box alone, so one won earlier and not yet
            // opened is not wiped.
            if (prizeBox >= 0) GameController::data.prizeBox = prizeBox;
            GameController::data.Save();
        }
        co_await Wait(5.0f);
        if (GameController* gc = Flow()) gc->FinishBattle(prizeBox);
        co_return;
    }

    // Must come before StartRound, which picks the fighter from selectedUnits[round - 1] and
    // replaces enemyUnit. Nothing here may use the old enemy after that call.
    ++round;
    if (FadeControl::singleton) FadeControl::singleton->Fade();
    co_await Wait(0.5f);
    if (audioPlayer) audioPlayer->Play();
    StartRound();
}

// selectedMove is kept, but every face goes back to blue and the confirm button is still hidden,
// so the player has to pick again.
void BattleSystem::HandTurnToPlayer() {
    playersTurn = true;
    if (buttonsUI) buttonsUI->SetActive(true);
    UpdateText(Cat({"It's ", playerUnit->name, "'s turn! Select a move."}));
    if (Object* group = ShownGroup())
        for (size_t i = 0; i < group->ChildCount(); ++i) SetFace(group->Child(i), blueButton);
}

// ---- the enemy's choice -----------------------------------------------------

const BattleSystem::Move_& BattleSystem::DecideEnemyMove() {
    // Pointers are shuffled, so the unit's own move order stays as it is. The first move in the
    // shuffled order that is of use now is taken.
    std::vector<const Move_*> moves;
    moves.reserve(enemyUnit->moves.size());
    for (const Move_& m : enemyUnit->moves) moves.push_back(&m);
    DataManager::Shuffle(moves);
    for (const Move_* m : moves) {
        switch (m->type) {
            case DataManager::kHeal:
                // Inside the switch, continue moves the outer loop to the next candidate, while
                // break accepts this one.
                if (enemyHP == enemyUnit->hp) continue;
                break;
            case DataManager::kDodge:
                if (enemyDodge != 0) continue;
                break;
            case DataManager::kDefend:
                if (enemyDefend != 0) continue;
                break;
            case DataManager::kCharge:
                if (enemyBuff != 0) continue;
                break;
            default:
                break;
        }
        return *m;
    }
    // Every generated unit has an attack, which is never excluded; this is
    // only reached by a unit made some other way.
    return enemyUnit->moves.front();
}

// ---- figures, sounds and cameras --------------------------------------------

GameController* BattleSystem::Flow() const { return flow ? flow : GameController::singleton; }

void BattleSystem::PlayFlowClip(const platform::AudioClip* GameController::*clip) {
    GameController* gc = Flow();
    if (audioPlayer && gc) audioPlayer->PlayOneShot(gc->*clip);
}

void BattleSystem::SetAttackAnim(int i) {
    GameController* gc = Flow();
    if (!gc) return;
    if (QueryMaker* stand = playersTurn ? gc->unitPlayer : gc->unitEnemy) stand->AttackUnitDirect(i);
}

void BattleSystem::AttackSound() {
    // Drawn before the check for a player, so the random sequence advances the same way with or
    // without sound.
    const int pick = platform::Random::Range(0, 2);
    if (audioPlayer) audioPlayer->PlayOneShot(pick == 0 ? attackSFX : attack2SFX);
}

void BattleSystem::HitSound() {
    const int pick = platform::Random::Range(0, 2);
    if (audioPlayer) audioPlayer->PlayOneShot(pick == 0 ? hitSFX : hit2SFX);
}

// Camera 8 goes with the player's unit and 9 with the enemy's. On the enemy's turn, true gives 9
// for the attacker and false gives 8 for its target.
void BattleSystem::AttackCamera(bool self_) { Camera(self_ == playersTurn ? 8 : 9); }

// ---- the side-relative view -------------------------------------------------

BattleSystem::Unit* BattleSystem::GetUnit() const { return playersTurn ? playerUnit : enemyUnit.get(); }
BattleSystem::Unit* BattleSystem::GetOtherUnit() const { return playersTurn ? enemyUnit.get() : playerUnit; }
int BattleSystem::GetHP() const { return playersTurn ? playerHP : enemyHP; }
int BattleSystem::GetOtherDefend() const { return playersTurn ? enemyDefend : playerDefend; }
int BattleSystem::GetOtherDodge() const { return playersTurn ? enemyDodge : playerDodge; }
int BattleSystem::GetBuff() const { return playersTurn ? playerBuff : enemyBuff; }

// The cap is the acting unit's full HP, so a heal cannot go past it.
void BattleSystem::SetHP(int i) {
    (playersTurn ? playerHP : enemyHP) = battle::ClampHP(i, GetUnit()->hp);
    UpdateHealth();
}

// A new value replaces the pending one; values do not add up.
void BattleSystem::SetDefend(int i) {
    (playersTurn ? playerDefend : enemyDefend) = i;
    UpdateBadges();
}
void BattleSystem::SetDodge(int i) {
    (playersTurn ? playerDodge : enemyDodge) = i;
    UpdateBadges();
}
void BattleSystem::SetBuff(int i) {
    (playersTurn ? playerBuff : enemyBuff) = i;
    UpdateBadges();
}
void BattleSystem::ResetOtherDefend() {
    (playersTurn ? enemyDefend : playerDefend) = 0;
    UpdateBadges();
}
void BattleSystem::ResetOtherDodge() {
    (playersTurn ? enemyDodge : playerDodge) = 0;
    UpdateBadges();
}

void BattleSystem::HurtOtherHP(int i) {
    int& hp = playersTurn ? enemyHP : playerHP;
    // Subtracted in 64 bits so that no two int values can overflow. 50 HP less 120 gives -70,
    // which is clamped to 0, the exact value MoveLoop tests for a fallen unit.
    hp = battle::ClampHP(static_cast<int64_t>(hp) - i, GetOtherUnit()->hp);
    UpdateHealth();
}
