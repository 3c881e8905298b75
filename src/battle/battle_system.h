// The battle engine of one cup: its rounds and opponents, the fight display,
// the turn-by-turn move sequence, the enemy's choice, the fall of the player's
// unit with its one continue per cup, and the cup prizes.
//
// One object lives on the battle screen for the whole main scene and is
// reused by every cup. Everything runs on the main thread, in button handlers
// and in the timed sequence MoveLoop (at most one runs at a time: the buttons
// that start it are hidden while it plays).
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "data/data_manager.h"
#include "flow/game_controller.h"
#include "platform/audio.h"
#include "services/ad_manager.h"
#include "platform/object.h"
#include "platform/sequence.h"

class BattleSystem : public BattleLink, public AdCallback {
public:
    using Unit = DataManager::Unit;
    using Move_ = DataManager::Move;  // `Move` is also the name of an operation

    // ---- state, in declaration order ------------------------------------
    int difficulty = 0;       // cup index 0..4
    int round = 1;            // from 1
    int totalRounds = 0;
    const Move_* selectedMove = nullptr;  // highlighted move of the player's unit; kept across turns
    int playerHP = 0;
    int enemyHP = 0;
    int playerDefend = 0;     // pending values in percent; 0: none
    int enemyDefend = 0;
    int playerDodge = 0;
    int enemyDodge = 0;
    int playerBuff = 0;
    int enemyBuff = 0;
    bool playersTurn = true;  // also picks the acting side of every side-relative operation
    Unit* playerUnit = nullptr;          // a roster unit; never changed by the battle
    std::shared_ptr<Unit> enemyUnit;     // made for the round, dropped at the next
    bool canWatchAd = true;   // the one continue of this cup is still available
    platform::Object* introUI = nullptr;
    platform::Object* hudUI = nullptr;
    platform::Object* buttonsUI = nullptr;
    platform::Object* adsUI = nullptr;
    platform::AudioSource* audioPlayer = nullptr;
    const platform::AudioClip* attackSFX = nullptr;
    const platform::AudioClip* attack2SFX = nullptr;
    const platform::AudioClip* hitSFX = nullptr;
    const platform::AudioClip* hit2SFX = nullptr;
    const platform::AudioClip* healSFX = nullptr;
    platform::Picture blueButton;    // face of a move button that is not selected
    platform::Picture yellowButton;  // face of the selected move button

    // ---- cups -------------------------------------------------------------
    static constexpr int kCups = 5;
    static constexpr int kCupRounds[kCups] = {1, 2, 3, 4, 4};  // Chaos has 4, like Elite
    static constexpr int kCupGold[kCups] = {10, 100, 1000, 10000, 100000};
    static constexpr int kCupBox[kCups] = {-1, -1, 4, 5, 6};   // prize box index, -1 none
    static const char* const kCupMessage[kCups];
    static constexpr float kBarWidth = 500.0f;
    static constexpr float kCompactBarWidth = 420.0f;  // the phone layout's (battle.json)

    // ---- set-up and rounds ------------------------------------------------
    // Activation: takes the four panels from the object's first four
    // children and registers with the ad glue.
    void Activate(platform::Object* self);
    void SetAudioPlayer(platform::AudioSource* a) override;
    void StartNewBattle(int d) override;
    void StartRound();
    void StartBattle();          // the intro panel's start button
    void UpdateText(const std::string& s);
    // HP texts, bar tints and bar targets; the drawn bars ease to their
    // targets (Tick), or jump there with `snap` (a fight's first frame).
    void UpdateHealth(bool snap = false);
    // Each plate's badges of a pending dodge, defend and charge: shown while
    // that value is pending, hidden once it is used or the round ends.
    void UpdateBadges();
    // Per frame: the drawn bars move toward their targets on the game clock
    // (so game speed and pauses apply), at once under reduced motion.
    void Tick(float dt);
    // The exact width a side's bar stands for (0 the player's, 1 the
    // enemy's), whatever the drawn bar shows while it eases there.
    float BarTarget(int side) const { return bars_[side & 1].to; }
    static constexpr float kBarEaseSeconds = 0.45f;
    void OverviewCamera();

    // ---- turns --------------------------------------------------------------
    void Move(int m);            // move button m of the shown group
    void ConfirmMove();          // the confirm button
    // Why the player's unit may not use m now (already at full health,
    // already dodging, defending or charged), or nullptr.
    const char* Refusal(const Move_& m) const;
    // Plays one move out; takes its own copy so that nothing it reads can go
    // away under it (the enemy of a won round is dropped by StartRound).
    platform::Sequence MoveLoop(Move_ myMove);
    const Move_& DecideEnemyMove();
    void SetAttackAnim(int i);
    void AttackSound();
    void HitSound();
    void AttackCamera(bool self);

    // side-relative view: the acting side is the player's while playersTurn
    Unit* GetUnit() const;
    Unit* GetOtherUnit() const;
    int GetHP() const;
    int GetOtherDefend() const;
    int GetOtherDodge() const;
    int GetBuff() const;
    void SetHP(int i);
    void SetDefend(int i);
    void SetDodge(int i);
    void SetBuff(int i);
    void ResetOtherDefend();
    void ResetOtherDodge();
    void HurtOtherHP(int i);

    // ---- the end of a cup ---------------------------------------------------
    void FallenUnit();           // 1 s after the player's unit reached 0 HP
    void YesAdsButton();
    void NoAdsButton();
    void AdManagerCallback() override;  // a rewarded ad was watched to the end
    platform::Sequence LoseBattle();

    // The shown button group (the one for the player unit's move count), or
    // nullptr before a fight.
    platform::Object* ShownGroup() const;
    // The handle of the move sequence running now, if any.
    platform::Sequence current;
    // The battle screen this engine lives on.
    platform::Object* self = nullptr;
    // How many moves have been played out in this cup (for the balance tool).
    int turnsThisCup = 0;
    // What one move did, told to the balance tool when its effect is
    // resolved; nothing in the game listens.
    struct MoveOutcome {
        bool player;     // the player's unit made the move
        int type;        // DataManager::MoveType
        int rarity;      // of the unit that made it
        int targetRarity;  // of the other unit
        int dealt;       // HP the target lost
        int healed;      // HP the mover regained
        int blocked;     // taken off the hit by the target's pending defend
        int dodged;      // the hit's base damage, when the target dodged it
        int boost;       // added to the hit by the mover's pending charge
    };
    std::function<void(const MoveOutcome&)> onMoveResolved;

    // Writes the enemy's name, stars, HP and moves into the intro panel.
    void FillOpponentPanel();

    // The game flow this battle hands back to (wired by the composition
    // root; the flow's own instance when not wired). May be null: every use
    // checks.
    GameController* flow = nullptr;
    GameController* Flow() const;

private:
    struct BarEase {
        float from = kBarWidth, to = kBarWidth, shown = kBarWidth;
        float t = 1;  // 0..1 along the ease; 1: at rest
    };
    BarEase bars_[2];
    // The plates' badges (player's, enemy's; dodge, defend, charge) as found
    // in hudUI at a structure version of its scene, with the text last made
    // for each.
    struct Badge {
        platform::Object* object = nullptr;
        int value = 0;
        bool known = false;
        std::string text;
    };
    Badge badges_[2][3];
    const platform::Object* badgesHud_ = nullptr;
    uint64_t badgesVersion_ = 0;
    void PlayFlowClip(const platform::AudioClip* GameController::*clip);
    void HandTurnToPlayer();
    static void SetFace(platform::Object* button, const platform::Picture& face);
};
