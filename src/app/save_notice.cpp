// The notice the player gets when progress could not be saved, wired from
// the files' write observer to the game's error box.
#include "app/save_notice.h"

#include "data/data_manager.h"
#include "flow/game_controller.h"
#include "platform/engine.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/time.h"

namespace app {

using namespace platform;

const char* const kSaveFailedNotice = "Your progress could not be saved. The game will try again at the next save.";

namespace {

// The notice that progress could not be saved. The record stays in memory,
// play goes on and the next save tries again; the player is told once until
// a save works again (a full disk fails every save, one box is enough). A
// screen change can hide the error box in the very frame the save failed
// (the Elite entry fee is saved just before the battle screen comes), so
// the notice stays due until the player has closed it or had it on screen
// for a while, and comes back over the next screen when a change took it
// away unseen.
struct SaveNotice {
    bool told = false;     // this failure streak has been reported
    bool due = false;      // the player has not closed the notice yet
    bool shownLast = false;
    float shownFor = 0;  // seconds on screen
    static constexpr float kReadSeconds = 2;
    Scene* watching = nullptr;

    static bool OtherScreenShown(const GameController& gc) {
        for (Object* s : {gc.titleUI, gc.mainMenuUI, gc.unitsUI, gc.unitPreviewUI, gc.shopUI, gc.obtainBoxUI,
                          gc.openBoxUI, gc.battleSelectUI, gc.battleUI, gc.goldUI, gc.creditsUI, gc.confirmBoxUI})
            if (s && s->ActiveSelf()) return true;
        return false;
    }

    void Frame() {
        GameController* gc = GameController::singleton;
        if (!due || !gc || !gc->noMoneyBoxUI) return;
        Object* box = gc->noMoneyBoxUI;
        Object* label = box->Child(0) ? box->Child(0)->Child(0) : nullptr;
        bool shown = box->ActiveSelf() && label && label->Text() == kSaveFailedNotice;
        bool others = OtherScreenShown(*gc);
        if (shown) shownFor += Time::deltaTime();
        if (shownFor >= kReadSeconds || (!shown && shownLast && !box->ActiveSelf() && others)) {
            due = false;  // read, or closed by the player
        } else if (!shown && !box->ActiveSelf() && others) {
            gc->ErrorBox(kSaveFailedNotice);
            shown = true;
        }
        shownLast = shown;
    }

    void OnWrite(const std::string& path, const WriteResult& r) {
        if (path != DataManager::SavePath()) return;
        if (r.ok) {
            told = false;
            return;
        }
        GameController* gc = GameController::singleton;
        Engine* e = Engine::Current();
        if (told || !gc || !e || gc->scene != e->ActiveScene()) return;
        told = due = true;
        shownLast = false;
        shownFor = 0;
        gc->ErrorBox(kSaveFailedNotice);
        if (watching != gc->scene) {
            // Joins the scene's frame callbacks from the posted phase, never
            // while they are being run.
            watching = gc->scene;
            e->Post([this, sc = gc->scene] {
                Engine* now = Engine::Current();
                if (now && now->ActiveScene() == sc) sc->onUpdate.push_back([this] { Frame(); });
            });
        }
    }

    void Reset() { *this = SaveNotice{}; }
};

SaveNotice g_notice;

}  // namespace

void RegisterSaveNotice() {
    // A fresh run of the app has told the player nothing yet.
    HostRegistry::Get().onSetup.push_back([](Host&) { g_notice.Reset(); });
    files::SetWriteObserver([](const std::string& path, const WriteResult& res) { g_notice.OnWrite(path, res); });
}

}  // namespace app
