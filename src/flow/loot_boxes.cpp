// Loot boxes: the star draw of every box, the obtain-box popup and the
// loot-box sequence from the black dip to the new unit's preview.
#include <string>

#include "flow/game_controller.h"
#include "platform/engine.h"
#include "presentation/chest_maker.h"
#include "presentation/query_maker.h"

using platform::Random;
using platform::Wait;

namespace {
int Draw(int n) { return Random::Range(0, n); }

// The daily box climbs one star at a time, never above the level reached.
int DailyStars(int level) {
    if (level < 2) return 1;
    if (Draw(2) != 0) return 1;
    if (level < 3) return 2;
    if (Draw(2) != 0) return 2;
    if (level < 4) return 3;
    if (Draw(3) != 0) return 3;
    if (level < 5) return 4;
    return Draw(3) == 0 ? 5 : 4;
}
}  // namespace

int GameController::CalcBoxRarity(int i) {
    int r = 1;
    switch (i) {
    case -1: r = DailyStars(data.rarity); break;
    case 0: r = Draw(3) == 0 ? 2 : 1; break;
    case 1: r = Draw(3) != 0 ? 1 : (Draw(5) == 0 ? 3 : 2); break;
    case 2: r = Draw(3) != 0 ? 2 : (Draw(5) == 0 ? 4 : 3); break;
    case 3: r = Draw(3) != 0 ? 3 : (Draw(5) == 0 ? 5 : 4); break;
    case 4: r = 3; break;
    case 5: r = 4; break;
    case 6: r = 5; break;
    default: r = 1; break;
    }
    if (data.rarity < r) data.rarity = r;  // written with the unit a moment later
    return r;
}

namespace {
// The hint on a box's opening, until the player has once hurried a wait:
// how they learn that a tap hurries.
bool g_hurryLearned = false;
constexpr const char* kHint = "HurryHint";

void HideHurryHint(platform::Scene* scene) {
    if (platform::Object* h = scene ? scene->Root()->Find(kHint) : nullptr) scene->Destroy(h);
}

void ShowHurryHint(platform::Scene* scene) {
    platform::Engine* e = platform::Engine::Current();
    if (g_hurryLearned || !scene || !e) return;
    if (!scene->Root()->Find(kHint)) {
        auto o = std::make_unique<platform::Object>(kHint);
        o->isUI = true;
        o->rect.anchorMin = o->rect.anchorMax = {0.5f, 1};
        o->rect.pivot = {0.5f, 1};
        o->rect.pos = {0, -24};
        o->rect.size = {560, 52};
        o->picture = std::make_unique<platform::Picture>();
        o->picture->image = "panel";
        o->picture->color = platform::Color{0.1f, 0.12f, 0.25f, 0.8f};
        o->picture->raycast = false;
        o->label = std::make_unique<platform::Label>();
        o->label->text = "Tap anywhere to hurry";
        o->label->fontSize = 26;
        o->label->color = platform::Color{1, 1, 1, 1};
        scene->Root()->AddChild(std::move(o));
    }
    e->onHurry = [e] {
        g_hurryLearned = true;
        HideHurryHint(e->ActiveScene());
    };
}

}  // namespace

void GameController::ResetHurryHint() { g_hurryLearned = false; }

platform::Sequence GameController::PrepareLootBox(int i) {
    platform::HurryableWait hurry;
    ShowHurryHint(scene);
    // 1. Dip to black.
    audioPlayer->Stop();
    HideAllUIs();
    Fade();
    co_await Wait(0.5f);

    // 2. The chest.
    Camera(5);
    audioPlayer->PlayOneShot(victorySFX);
    if (ChestMaker::singleton) ChestMaker::singleton->CreateAndOpen(i);
    co_await Wait(3.0f);

    // 3. The draw: the unit is in the save file from here on, and the prize
    // box it came from is no longer pending (one save for both).
    if (i == data.prizeBox) data.prizeBox = DataManager::kNoPrizeBox;
    Unit* u = data.AddNewUnit(CalcBoxRarity(i));
    const int stars = u->rarity;
    if (unitBox) unitBox->CreateUnit(*u);
    co_await Wait(4.0f);

    // 4. The reveal. (A unit sold in the meantime is not touched again.)
    Camera(6);
    if (InRoster(u)) {
        if (platform::Object* o = openBoxUI->Find("Name")) o->SetText(u->name);
        if (platform::Object* o = openBoxUI->Find("Stars")) o->SetText(StarString(u->rarity));
    }
    ShowGlory(InRoster(u) ? stars : 0);
    openBoxUI->SetActive(true);
    {
        // The figure stands: a tap goes on at once, with the same steps the
        // wait would have led to.
        platform::Engine* e = platform::Engine::Current();
        const uint64_t taps = e ? e->TapsOnNothing() : 0;
        // The hint (made without a label event, so a tap that hid it earlier
        // changes no event line) now tells what a tap does here.
        platform::Object* h = scene ? scene->Root()->Find(kHint) : nullptr;
        if (h && h->label) {
            h->label->text = "Tap anywhere to go on";
            // Lowered under the reveal's stars plate, which ends 70 px above
            // the foot of the screen.
            h->rect.pos = {0, -12};
            h->rect.size = {560, 50};
        }
        const platform::Flicks until = (e ? e->Now() : 0) + platform::WaitToFlicks(kRevealSeconds);
        co_await platform::WaitUntil([e, taps, until] { return !e || e->Now() >= until || e->TapsOnNothing() != taps; });
    }

    // 5. Back to the roster.
    HideHurryHint(scene);
    audioPlayer->Play();
    HideAllUIs();
    Fade();
    DelayFunction(1, 0.5f);
    co_await Wait(0.5f);

    // 6. The new unit's preview over the roster.
    if (unitBox) unitBox->DestroyUnit();
    if (InRoster(u)) UnitPreviewBox(u);
}

void GameController::ShowGlory(int stars) {
    platform::Object* glory = openBoxUI ? openBoxUI->Find("Glory") : nullptr;
    if (!glory) return;
    if (platform::Object* o = glory->Find("Four")) o->SetActive(stars == 4);
    if (platform::Object* o = glory->Find("Five")) o->SetActive(stars >= 5);
    if (stars >= 4 && audioPlayer) audioPlayer->PlayOneShot(stars >= 5 ? reveal5SFX : reveal4SFX);
}

void GameController::ObtainBoxBox(int i) {
    audioPlayer->PlayOneShot(boxGetSFX);
    std::string message;
    switch (i) {
    case -1: message = "You received a Daily Box for " + data.date + "!"; break;
    case 4: message = "You received a Bronze Box for clearing the Advanced Cup!"; break;
    case 5: message = "You received a Silver Box for clearing the Elite Cup!"; break;
    case 6: message = "You received a Gold Box for clearing the Chaos Cup!"; break;
    default: break;
    }
    obtainBoxUI->Child(0)->Child(0)->SetText(message);
    obtainBoxUI->SetActive(true);
    box = i;
}

void GameController::OkayObtainBox() {
    // One box per announcement: with the popup gone (a second tap in the
    // same frame, a stray call) there is nothing to open.
    if (!obtainBoxUI->ActiveInHierarchy()) return;
    PrepareLootBox(box);
    audioPlayer->PlayOneShot(menuSFX);
}
