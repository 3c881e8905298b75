/*
 * Runs the life of one chest at a time, from clone to removal. CreateAndOpen clears the previous
 * chest, clones a template and starts FinishAnimation, which opens the lid, raises the move flag
 * and finally destroys the clone. Update does the sinking while that flag is up, so it has to run
 * each frame alongside the sequence.
 */
#include "presentation/chest_maker.h"

#include "platform/events.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "presentation/controls.h"

using namespace platform;

ChestMaker* ChestMaker::singleton = nullptr;

ChestMaker::~ChestMaker() {
    if (singleton == this) singleton = nullptr;
}

void ChestMaker::Start() { singleton = this; }

void ChestMaker::Update() {
    // One unit down per second, so the 3 s in which move is set sink the chest by about 3 units.
    if (exists && move && myChest) myChest->SetWorldPosition(myChest->WorldPosition() + Vec3{0, -1, 0} * Time::deltaTime());
}

void ChestMaker::CreateAndOpen(int chest) {
    if (exists) {
        if (myChest && myChest->GetScene()) myChest->GetScene()->Destroy(myChest);
        myChest = nullptr;
        // shownIndex_ still holds the old chest's index here; it changes only after the new clone
        // is made.
        if (Listening()) Emit("chest", Json{{"action", "remove"}, {"index", shownIndex_}});
    } else {
        exists = true;
    }
    // The replaced chest's sequence would otherwise open, sink and remove
    // the new chest on the old one's timing.
    StopSequence(running_);
    // The stopped sequence may have been in its sinking phase, and a move flag left set would make
    // the new chest sink at once.
    move = false;

    // The daily box, -1, shares template 0; other negative or too large indexes find no template.
    int index = chest == -1 ? 0 : chest;
    Object* templ = index >= 0 && size_t(index) < modelTemplates.size() ? modelTemplates[size_t(index)] : nullptr;
    Scene* scene = gameObject ? gameObject->GetScene() : nullptr;
    if (!templ || !scene) {
        exists = false;  // nothing to show for a box the scene has no chest for
        return;
    }
    myChest = scene->Clone(templ, gameObject->WorldPosition(), gameObject->WorldRotation());
    shownIndex_ = index;
    if (Listening()) Emit("chest", Json{{"action", "show"}, {"index", index}});
    running_ = FinishAnimation();
}

Sequence ChestMaker::FinishAnimation() {
    co_await Wait(3.0f);
    if (ChestLid* lid = presentation::LidOf(myChest)) {
        lid->open = !lid->open;
        if (Listening()) Emit("chest", Json{{"action", "open"}, {"index", shownIndex_}, {"open", lid->open}});
    }
    co_await Wait(1.0f);
    move = true;
    co_await Wait(3.0f);
    move = false;
    if (myChest && myChest->GetScene()) myChest->GetScene()->Destroy(myChest);
    myChest = nullptr;
    // With exists cleared, the next CreateAndOpen skips its removal branch, so each chest shown
    // reports one removal.
    exists = false;
    if (Listening()) Emit("chest", Json{{"action", "remove"}, {"index", shownIndex_}});
}
