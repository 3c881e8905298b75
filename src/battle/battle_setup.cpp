// Cup start, round building and the fight display.
#include <algorithm>
#include <cstdint>
#include <string>

#include "battle/battle_math.h"
#include "battle/battle_system.h"
#include "flow/game_controller.h"
#include "platform/scene.h"
#include "platform/settings.h"
#include "platform/strings.h"
#include "platform/time.h"
#include "presentation/camera_controller.h"
#include "presentation/query_maker.h"
#include "services/ad_manager.h"

using platform::Object;

// Shown on the message line for 5 s; the Elite text has always had two
// spaces before its plus sign, and players know it that way.
const char* const BattleSystem::kCupMessage[BattleSystem::kCups] = {
    "You have successfully cleared the Beginner Cup! Prize: 10 gold.",
    "You have successfully cleared the Standard Cup! Prize: 100 gold.",
    "You have successfully cleared the Advanced Cup! Prize: 1000 gold + Bronze Box.",
    "You have successfully cleared the Elite Cup! Prize: 10000 gold  + Silver Box.",
    "You have successfully cleared the Chaos Cup! Prize: 100000 gold + Gold Box.",
};

namespace {

void SetLabel(Object* o, const std::string& text) {
    if (o) o->SetText(text);
}

void Show(Object* o, bool on) {
    if (o) o->SetActive(on);
}

Object* ChildOf(Object* o, size_t i) { return o ? o->Child(i) : nullptr; }

}  // namespace

void BattleSystem::Activate(Object* battleObject) {
    self = battleObject;
    introUI = ChildOf(self, 0);
    hudUI = ChildOf(self, 1);
    buttonsUI = ChildOf(self, 2);
    adsUI = ChildOf(self, 3);
    AdManager::callback = this;
    // The bars start as the scene draws them.
    for (int side = 0; side < 2; ++side)
        if (Object* bar = ChildOf(ChildOf(hudUI, 3 + side), 0)) bars_[side] = {bar->rect.size.x, bar->rect.size.x, bar->rect.size.x, 1};
}

void BattleSystem::SetAudioPlayer(platform::AudioSource* a) { audioPlayer = a; }

void BattleSystem::StartNewBattle(int d) {
    difficulty = d;
    round = 1;
    canWatchAd = true;
    turnsThisCup = 0;
    if (d >= 0 && d < kCups) {
        totalRounds = kCupRounds[d];
        GameController* gc = Flow();
        if (gc && self && self->GetScene()) {
            const platform::Sky* skies[kCups] = {gc->skybox1, gc->skybox2, gc->skybox3, gc->skybox4, gc->skybox5};
            self->GetScene()->SetSky(skies[d]);
        }
    }
    StartRound();
}

void BattleSystem::StartRound() {
    // A battle always has the game flow to hand back to.
    GameController* gc = Flow();
    if (!gc) return;
    Show(introUI, true);
    Show(hudUI, false);
    Show(buttonsUI, false);
    Show(adsUI, false);

    // Cup entry fills slots 1..totalRounds before a cup starts; a round
    // without its fighter (a cup index no table knows) goes home instead of
    // fighting with nobody.
    playerUnit = round >= 1 && round <= 4 ? GameController::selectedUnits[round - 1] : nullptr;
    if (!playerUnit) {
        Show(introUI, false);
        gc->FinishBattle(-1);
        return;
    }
    enemyUnit = std::make_shared<Unit>(difficulty + 1);

    playerHP = playerUnit->hp;
    enemyHP = enemyUnit->hp;
    playerDefend = enemyDefend = 0;
    playerDodge = enemyDodge = 0;
    playerBuff = enemyBuff = 0;
    playersTurn = true;
    UpdateBadges();

    SetLabel(ChildOf(introUI, 0), "Round " + std::to_string(round) + " / " + std::to_string(totalRounds) + ": " +
                                      playerUnit->name + " vs. " + enemyUnit->name);
    FillOpponentPanel();

    if (gc->unitPlayer) gc->unitPlayer->CreateUnit(*playerUnit);
    if (gc->unitEnemy) gc->unitEnemy->CreateUnit(*enemyUnit);
    OverviewCamera();
}

void BattleSystem::FillOpponentPanel() {
    if (!enemyUnit) return;
    Object* opponent = ChildOf(introUI, 1);
    SetLabel(ChildOf(opponent, 0), "Opponent: " + enemyUnit->name);
    SetLabel(ChildOf(opponent, 1), GameController::StarString(enemyUnit->rarity));
    SetLabel(ChildOf(opponent, 2), "HP: " + std::to_string(enemyUnit->hp));
    const size_t n = enemyUnit->moves.size();
    for (size_t i = 0; i < 6; ++i) {
        Object* box = ChildOf(opponent, 3 + i);
        Object* line = ChildOf(opponent, 9 + i);
        if (i < n) {
            SetLabel(ChildOf(box, 0), enemyUnit->moves[i].name);
            SetLabel(line, enemyUnit->moves[i].Tooltip());
        }
        Show(box, i < n);
        Show(line, i < n);
    }
}

void BattleSystem::StartBattle() {
    // Only the intro's start button begins a fight, and only while it shows.
    if (!introUI || !introUI->ActiveInHierarchy() || !playerUnit) return;
    PlayFlowClip(&GameController::menuSFX);
    Show(introUI, false);
    Show(hudUI, true);
    Show(buttonsUI, true);
    UpdateText("It's " + playerUnit->name + "'s turn! Select a move.");
    SetLabel(ChildOf(hudUI, 1), playerUnit->name);
    SetLabel(ChildOf(hudUI, 2), enemyUnit->name);
    UpdateHealth(true);
    UpdateBadges();

    const size_t n = playerUnit->moves.size();
    for (size_t k = 0; k < 6; ++k) Show(ChildOf(buttonsUI, k), k + 1 == n);
    if (Object* group = ShownGroup()) {
        for (size_t i = 0; i < n; ++i) {
            Object* button = group->Child(i);
            SetLabel(ChildOf(button, 0), playerUnit->moves[i].name);
            SetFace(button, blueButton);
        }
    }
    Show(ChildOf(buttonsUI, 6), false);
}

void BattleSystem::UpdateText(const std::string& s) { SetLabel(ChildOf(hudUI, 0), s); }

namespace {
// The drawn bar, out of kBarWidth; a phone's shorter bar shows the same share.
void SetBarWidth(Object* bar, float w) {
    bar->rect.size.x = w;
    if (bar->compactRect) bar->compactRect->size.x = w * (BattleSystem::kCompactBarWidth / BattleSystem::kBarWidth);
}
}  // namespace

void BattleSystem::UpdateHealth(bool snap) {
    struct Side {
        Object* group;
        int hp;
        const Unit* unit;
    };
    const Side sides[2] = {{ChildOf(hudUI, 3), playerHP, playerUnit}, {ChildOf(hudUI, 4), enemyHP, enemyUnit.get()}};
    for (int k = 0; k < 2; ++k) {
        const Side& s = sides[k];
        if (!s.unit) continue;
        SetLabel(ChildOf(s.group, 1), platform::Cat({std::to_string(s.hp), "/", std::to_string(s.unit->hp)}));
        BarEase& e = bars_[k];
        const float target = battle::BarWidth(s.hp, s.unit->hp, kBarWidth);
        if (snap) {
            e = {target, target, target, 1};
        } else if (target != e.to) {
            e.from = e.shown;  // a new change mid-way eases on from where the bar is drawn
            e.to = target;
            e.t = 0;
        }
        if (Object* bar = ChildOf(s.group, 0)) {
            if (snap) SetBarWidth(bar, target);
            // The tint tells at a glance how close a fighter is to falling.
            static const platform::Color kShades[] = {
                {0.298f, 0.851f, 0.392f, 1}, {1.0f, 0.8f, 0.0f, 1}, {0.95f, 0.26f, 0.21f, 1}};
            if (bar->picture) bar->picture->color = kShades[int(battle::ShadeOf(s.hp, s.unit->hp))];
        }
    }
    // Reduced motion: no easing at all, the bar stands at its value at once.
    if (platform::Settings::Current().reducedMotion) Tick(0);
}

void BattleSystem::Tick(float dt) {
    for (int k = 0; k < 2; ++k) {
        BarEase& e = bars_[k];
        if (e.t < 1) {
            const bool still = platform::Settings::Current().reducedMotion;
            e.t = still ? 1 : std::min(1.0f, e.t + std::max(0.0f, dt) / kBarEaseSeconds);
            const float u = 1 - e.t;
            e.shown = e.t >= 1 ? e.to : e.from + (e.to - e.from) * (1 - u * u * u);  // eases out
        }
        if (Object* bar = ChildOf(ChildOf(hudUI, 3 + k), 0)) SetBarWidth(bar, e.shown);
    }
}

void BattleSystem::UpdateBadges() {
    // Called after every move: the badges are found again only when the
    // tree changed, and a text is made only when its value changed.
    static const char* const kNames[3] = {"Dodge", "Defend", "Charge"};
    platform::Scene* scene = hudUI ? hudUI->GetScene() : nullptr;
    if (!scene || badgesHud_ != hudUI || badgesVersion_ != scene->StructureVersion()) {
        for (int k = 0; k < 2; ++k) {
            Object* badges = ChildOf(hudUI, 3 + k) ? ChildOf(hudUI, 3 + k)->Find("Badges") : nullptr;
            for (int i = 0; i < 3; ++i) badges_[k][i] = Badge{badges ? badges->Find(kNames[i]) : nullptr, 0, false, {}};
        }
        badgesHud_ = scene ? hudUI : nullptr;
        badgesVersion_ = scene ? scene->StructureVersion() : 0;
    }
    for (int k = 0; k < 2; ++k) {
        const bool player = k == 0;
        const int values[3] = {player ? playerDodge : enemyDodge, player ? playerDefend : enemyDefend,
                               player ? playerBuff : enemyBuff};
        for (int i = 0; i < 3; ++i) {
            Badge& b = badges_[k][i];
            if (!b.object) continue;
            const int v = values[i];
            if (v != 0) {
                if (!b.known || b.value != v) {
                    // As the moves' own descriptions put them: the chance to
                    // dodge, what a defend takes off the next hit, what a
                    // charge adds to the next one.
                    b.text = i == 0   ? "Dodge " + std::to_string(v) + "%"
                             : i == 1 ? "Defend -" + std::to_string(100 - static_cast<int64_t>(v)) + "%"
                                      : "Charge +" + std::to_string(v) + "%";
                    b.value = v;
                    b.known = true;
                }
                if (!b.object->label || b.object->label->text != b.text) SetLabel(b.object, b.text);
            }
            if (b.object->ActiveSelf() != (v != 0)) Show(b.object, v != 0);
        }
    }
}

void BattleSystem::OverviewCamera() {
    if (CameraController::singleton) CameraController::singleton->ChangeCamera(7);
}

Object* BattleSystem::ShownGroup() const {
    if (!playerUnit) return nullptr;
    const size_t n = playerUnit->moves.size();
    return n >= 1 && n <= 6 ? ChildOf(buttonsUI, n - 1) : nullptr;
}

void BattleSystem::SetFace(Object* button, const platform::Picture& face) {
    if (!button) return;
    if (!button->picture) button->picture = std::make_unique<platform::Picture>();
    button->picture->image = face.image;
    button->picture->color = face.color;
}
