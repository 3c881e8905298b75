/*
 * Runs the dialog for moving an account between devices, typed on on-screen keys. Each press
 * arrives as a named engine operation and changes the mode, the picked field or the typed texts,
 * and Build then replaces the whole overlay with one drawn from that state. Go hands the texts to
 * the game-services client, whose later answer changes the mode or the message and redraws the
 * panel if it is still open. Register comes first, since the buttons reach this code by operation
 * name alone.
 */
#include "platform/remote/transfer_screen.h"

#include "platform/engine.h"
#include "platform/overlay.h"
#include "platform/remote/remote_services.h"

namespace platform::remote {

namespace {

// A key's position here is the argument its button sends: A is 0, 0 is 26 and 9 is 35. Delete
// takes 36, the first number past the end, so adding a character here means moving kDelete too.
const char* kKeys = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr int kDelete = 36;
constexpr size_t kMaxTyped = 32;
const Color kInk{0.12f, 0.12f, 0.2f, 1}, kSoft{0.35f, 0.35f, 0.45f, 1};

}  // namespace

// The callbacks hold a plain `this`, so the screen has to outlive their use by the engine.
void TransferScreen::Register(Engine& engine) {
    engine.operations.Add("MoveProgressOpen", [this] { Open(); });
    engine.operations.Add("MoveProgressClose", [this] { Close(); });
    engine.operations.Add("MoveProgressChoose", 0, 1, [this](int which) {
        mode_ = which == 0 ? Mode::GetCode : Mode::HaveCode;
        // Someone with a code starts in the code field; to get a code only the password is typed.
        field_ = which == 0 ? 0 : 1;
        message_.clear();
        Build();
    });
    engine.operations.Add("MoveProgressField", 0, 1, [this](int f) {
        field_ = f;
        Build();
    });
    engine.operations.Add("MoveProgressKey", 0, kDelete, [this](int k) { Type(k); });
    engine.operations.Add("MoveProgressGo", [this] { Go(); });
}

bool TransferScreen::IsOpen() const { return FindOverlay(kOverlay) != nullptr; }

// The only way back to the first choice; it also forgets what was typed, which Close does not.
void TransferScreen::Open() {
    mode_ = Mode::Choose;
    password_.clear();
    code_.clear();
    message_.clear();
    busy_ = false;
    Build();
}

// Destroy frees the whole subtree, so no pointer into the old overlay survives a Close or a Build.
// The typed texts and the mode stay, because Build comes through here on each redraw.
void TransferScreen::Close() {
    Object* o = FindOverlay(kOverlay);
    if (!o) return;
    o->SetActive(false);
    if (Scene* s = o->GetScene()) s->Destroy(o);
}

// Keys count only while a form is shown and no request is waiting. Delete on an empty field and a
// 33rd character change nothing.
void TransferScreen::Type(int key) {
    if (busy_ || mode_ == Mode::Choose || mode_ == Mode::Done) return;
    std::string& text = field_ == 0 ? password_ : code_;
    if (key == kDelete) {
        if (!text.empty()) text.pop_back();
    } else if (key >= 0 && key < kDelete && text.size() < kMaxTyped) {
        text += kKeys[key];
    }
    Build();
}

std::string TransferScreen::Shown(int field) const {
    // The password shows as dots; the code as typed, in two groups of five.
    if (field == 0) return std::string(password_.size(), '*');
    std::string out;
    // The space goes in before the sixth character, so ABCDE stays as it is and ABCDE1 shows as
    // ABCDE 1. It is never part of code_, which is sent without it.
    for (size_t i = 0; i < code_.size(); ++i) out += (i == 5 ? " " : "") + std::string(1, code_[i]);
    return out;
}

// Only the password's length is checked here; the code goes out as typed, and a refusal comes back
// as the error text.
void TransferScreen::Go() {
    if (busy_) return;
    if (password_.size() < 6) {
        message_ = "The password needs at least 6 letters or digits.";
        Build();
        return;
    }
    // Set before the request, so that a second press of Go sends nothing while the first is
    // unanswered. The answer never comes inside the call, so the waiting message is built first.
    busy_ = true;
    message_ = "Asking the game server...";
    Build();
    if (mode_ == Mode::GetCode) {
        client_.RequestTransferCode(password_, [this](RemoteGameServices::TransferCode t) {
            busy_ = false;
            if (t.ok) {
                mode_ = Mode::Done;
                // Whole hours, rounded down but at least 1: 7199 seconds give 1, and so do 1800.
                // The split needs a code of five characters or more, as substr(5) throws on a
                // shorter one.
                message_ = "Your code: " + t.code.substr(0, 5) + " " + t.code.substr(5) + "  (good for " +
                           std::to_string(std::max<int64_t>(1, t.expiresIn / 3600)) +
                           " hours, once). On the other device open Settings, Move progress to another device, "
                           "I have a code, and type the code and this password.";
            } else {
                // The mode stays GetCode, so the form returns with the password still typed, ready
                // for another try.
                message_ = t.error;
            }
            // The player may have closed the screen while waiting, and Build would bring it up
            // again.
            if (IsOpen()) Build();
        });
    } else if (mode_ == Mode::HaveCode) {
        client_.RedeemTransferCode(code_, password_, [this](bool ok, std::string error) {
            busy_ = false;
            if (ok) {
                mode_ = Mode::Done;
                // Called even if the screen was closed meanwhile, because the account has changed
                // either way.
                if (onMoved_) onMoved_();
                message_ = "Progress moved to this device. Close the game and start it again to play it "
                           "(this device's own record is kept aside).";
            } else {
                message_ = error;
            }
            if (IsOpen()) Build();
        });
    }
}

namespace {
// On the compact canvas (a phone) the panel fills the screen, about 924x444
// reference pixels: each element's place there, by centre as a fraction of
// the panel, and its size.
void PlaceAll(Object* panel, std::initializer_list<CompactSpot> spots) { PlaceAllCompact(panel, 8, spots); }
}  // namespace

void TransferScreen::Build() {
    Engine* e = Engine::Current();
    Scene* scene = e ? e->ActiveScene() : nullptr;
    // With no active scene nothing is touched, not even an overlay that is already up.
    if (!scene) return;
    Close();
    Object* o = MakeOverlay(*scene, kOverlay, "moveProgressUI", Color{0.05f, 0.05f, 0.1f, 0.72f});
    Object* panel = AddBox(o, "Panel", {0.5f, 0.5f}, {940, 660}, "panel", Color{1, 1, 1, 0.97f});
    AddText(panel, "Title", {0.5f, 0.07f}, {880, 56}, "Move progress to another device", 36, kInk, true);
    auto message = [&](float y, float h) {
        Object* m = AddText(panel, "Message", {0.5f, y}, {860, h}, message_, 22, kSoft);
        (void)m;
    };
    if (mode_ == Mode::Choose) {
        AddText(panel, "Help", {0.5f, 0.25f}, {860, 90},
                       "Your progress is kept on the game server. To play it on another phone or computer, "
                       "get a code here, then type it there.",
                       22, kSoft);
        AddButton(panel, "GetCode", {0.5f, 0.45f}, {560, 72}, "Get a code for another device",
                         "MoveProgressChoose");
        // Both choices run the same operation; this argument tells them apart.
        panel->Find("GetCode")->button->onClick[0].arg = 0;
        AddButton(panel, "HaveCode", {0.5f, 0.6f}, {560, 72}, "I have a code", "MoveProgressChoose");
        panel->Find("HaveCode")->button->onClick[0].arg = 1;
        AddButton(panel, "Close", {0.5f, 0.9f}, {220, 60}, "Close", "MoveProgressClose")->button->backKey = true;
        PlaceAll(panel, {{"Title", 0.5f, 0.07f, 880, 44},
                         {"Help", 0.5f, 0.24f, 860, 80},
                         {"GetCode", 0.5f, 0.46f, 560, 60},
                         {"HaveCode", 0.5f, 0.63f, 560, 60},
                         {"Close", 0.5f, 0.88f, 220, 58}});
        ShowOverlay(o);
        return;
    }
    if (mode_ == Mode::Done) {
        message(0.45f, 220);
        AddButton(panel, "Close", {0.5f, 0.9f}, {220, 60}, "Close", "MoveProgressClose")->button->backKey = true;
        PlaceAll(panel, {{"Title", 0.5f, 0.07f, 880, 44}, {"Message", 0.5f, 0.45f, 860, 220}, {"Close", 0.5f, 0.88f, 220, 58}});
        ShowOverlay(o);
        return;
    }
    // Fields: the password always, the code on the new device.
    auto field = [&](int index, float y, const std::string& title) {
        AddText(panel, "Label" + std::to_string(index), {0.2f, y}, {240, 40}, title, 24, kInk, true);
        Object* f = AddButton(panel, "Field" + std::to_string(index), {0.62f, y}, {520, 56}, Shown(index),
                                     "MoveProgressField");
        // The same number as in field_, so a press makes this field the one that Type fills, and
        // the next line tints it.
        f->button->onClick[0].arg = index;
        f->picture->color = field_ == index ? Color{1.0f, 0.93f, 0.6f, 1} : Color{0.92f, 0.92f, 0.95f, 1};
    };
    if (mode_ == Mode::HaveCode) {
        field(1, 0.17f, "Code");
        field(0, 0.27f, "Password");
    } else {
        AddText(panel, "Help", {0.5f, 0.16f}, {860, 40}, "Choose a password of 6 or more letters or digits.",
                       22, kSoft);
        field(0, 0.27f, "Password");
    }
    Object* keys = panel->AddChild("Keys");
    keys->isUI = true;
    keys->rect.anchorMin = {0.04f, 0.35f};
    keys->rect.anchorMax = {0.96f, 0.7f};
    keys->rect.size = {0, 0};
    for (int i = 0; i < kDelete; ++i) {
        // Twelve keys to a row: Z is 25, so row 2, column 1, centred at 1.5/12.5 = 0.12 across and
        // 2.5/4 = 0.625 down. The 36 keys fill three rows and Delete has the fourth.
        int row = i / 12, col = i % 12;
        Object* k = AddButton(keys, "K" + std::to_string(i), {(col + 0.5f) / 12.5f, (row + 0.5f) / 4.0f},
                                     {62, 56}, std::string(1, kKeys[i]), "MoveProgressKey");
        k->button->onClick[0].arg = i;
    }
    Object* del = AddButton(keys, "Delete", {0.5f, 3.5f / 4.0f}, {200, 56}, "Delete", "MoveProgressKey");
    del->button->onClick[0].arg = kDelete;
    message(0.78f, 60);
    AddButton(panel, "Go", {0.32f, 0.91f}, {320, 62},
                     mode_ == Mode::GetCode ? "Get code" : "Move progress here", "MoveProgressGo");
    panel->Find("Go")->button->mainKey = true;
    AddButton(panel, "Close", {0.7f, 0.91f}, {220, 62}, "Close", "MoveProgressClose")->button->backKey = true;
    // A phone: the fields on the left with the message beside them, the keys
    // below, a little shorter, Go and Close at the foot.
    const bool two = mode_ == Mode::HaveCode;
    // One list serves both forms: Help exists only when getting a code, Label1 and Field1 only
    // when entering one. Two fields stand 0.13 apart, about 58 of the 444 pixels, which clears
    // their height of 54; the 0.10 of the large layout would make them overlap.
    PlaceAll(panel, {{"Title", 0.5f, 0.06f, 880, 40},
                     {"Help", 0.4f, 0.15f, 600, 34},
                     {"Label1", 0.1f, 0.17f, 160, 40},
                     {"Field1", 0.4f, 0.17f, 380, 54},
                     {"Label0", 0.1f, two ? 0.3f : 0.27f, 160, 40},
                     {"Field0", 0.4f, two ? 0.3f : 0.27f, 380, 54},
                     {"Message", 0.8f, 0.23f, 330, 100},
                     {"Go", 0.32f, 0.935f, 320, 54},
                     {"Close", 0.7f, 0.935f, 220, 54}});
    if (Object* keys = panel->Find("Keys")) {
        // A copy, so the large layout keeps its own anchors. Half of 444 pixels over four rows
        // gives about 55 each, enough for keys 52 high.
        RectTransform r = keys->rect;
        r.anchorMin = {0.04f, 0.37f};
        r.anchorMax = {0.96f, 0.87f};
        keys->compactRect = r;
        for (size_t i = 0; i < keys->ChildCount(); ++i) {
            Object* k = keys->Child(i);
            PlaceCompact(k, k->rect.anchorMin, {k->rect.size.x, 52});
        }
    }
    ShowOverlay(o);
}

}  // namespace platform::remote
