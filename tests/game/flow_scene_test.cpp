// The main scene as content: its screens in their places, every button bound
// to an operation the game has with a number it accepts, and a layout that a
// thumb and the eye can use.
#include <cmath>

#include "app/scripts.h"
#include "game/flow_support.h"
#include "presentation/camera_controller.h"
#include "presentation/fade_control.h"

using namespace flow_test;
using platform::Object;

namespace {

// Relative luminance, from 0 for black to 1 for white, with channels from 0 to 1. Each channel is
// made linear before weighting, and alpha plays no part.
double Luminance(platform::Color c) {
    auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
}
// The order of the two colours does not matter. Equal colours give 1, and black on white gives
// 1.05 / 0.05 = 21, the highest value.
double Contrast(platform::Color a, platform::Color b) {
    double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
// Begins with the object itself, so a label that has its own picture is measured against that one.
// Otherwise the nearest ancestor with a picture counts, and nullptr means there is none up to the
// root.
const platform::Picture* Behind(const Object* o) {
    for (; o; o = o->Parent())
        if (o->picture) return o->picture.get();
    return nullptr;
}
// Visits a parent before its children and does not look at the active state, so hidden screens are
// covered without being opened.
void Walk(Object* o, const std::function<void(Object*)>& fn) {
    fn(o);
    for (size_t i = 0; i < o->ChildCount(); ++i) Walk(o->Child(i), fn);
}
// True when the rectangles are closer than gap on both axes. With gap 4, a box ending at x 10 and
// one starting at 13 overlap if their heights meet, while one starting at 14 does not. With gap 0,
// touching edges are allowed.
bool Overlap(platform::Rect a, platform::Rect b, float gap) {
    return a.x < b.x + b.w + gap && b.x < a.x + a.w + gap && a.y < b.y + b.h + gap && b.y < a.y + a.h + gap;
}

}  // namespace

TEST(FlowScene, ScreensStandInTheirPlaces) {
    Game g;
    g.Start();
    Object* screens = g.Find("Game")->Child(0);
    const char* tags[13] = {"titleUI", "mainMenuUI", "unitsUI",  "unitPreviewUI", "shopUI",       "obtainBoxUI", "openBoxUI",
                            "battleSelectUI", "battleUI", "goldUI", "creditsUI",     "confirmBoxUI", "noMoneyBoxUI"};
    // Thirteen tagged screens and a last one without a tag. The count is asserted first because
    // the Child(k) calls below rely on it.
    ASSERT_EQ(screens->ChildCount(), 14u);
    GameController& gc = g.gc();
    // Same order as tags, so one index ties together a screen's place, its tag and the
    // controller's field. A new screen must go into both arrays at the same position.
    Object* fields[13] = {gc.titleUI,  gc.mainMenuUI, gc.unitsUI,  gc.unitPreviewUI, gc.shopUI,       gc.obtainBoxUI, gc.openBoxUI,
                          gc.battleSelectUI, gc.battleUI, gc.goldUI, gc.creditsUI, gc.confirmBoxUI, gc.noMoneyBoxUI};
    for (size_t k = 0; k < 13; ++k) {
        EXPECT_EQ(screens->Child(k)->tag, tags[k]) << k;
        EXPECT_EQ(fields[k], screens->Child(k)) << k;
    }
    EXPECT_TRUE(screens->Child(13)->tag.empty());
    // The scene's content the controller was given.
    for (const platform::AudioClip* c : {gc.menuMusic, gc.music1, gc.music2, gc.music3, gc.music4, gc.music5, gc.victorySFX,
                                         gc.defeatSFX, gc.startSFX, gc.menuSFX, gc.boxGetSFX, gc.buySFX})
        EXPECT_NE(c, nullptr);
    EXPECT_TRUE(gc.menuMusic->music && gc.music5->music && !gc.menuSFX->music);
    const platform::Sky* skies[5] = {gc.skybox1, gc.skybox2, gc.skybox3, gc.skybox4, gc.skybox5};
    for (int a = 0; a < 5; ++a)
        for (int b = a + 1; b < 5; ++b) EXPECT_FALSE(skies[a]->top == skies[b]->top) << "cups " << a << " and " << b;
    for (QueryMaker* stand : {gc.unitBox, gc.unitPreview, gc.unitPlayer, gc.unitEnemy}) EXPECT_NE(stand, nullptr);
    EXPECT_NE(gc.battle, nullptr);
    ASSERT_NE(CameraController::singleton, nullptr);
    EXPECT_EQ(CameraController::singleton->cameras.size(), 10u);
    EXPECT_FALSE(gc.unitButton->ActiveInHierarchy());  // the template itself never shows
    // The fade overlay is drawn over every screen.
    Object* game = g.Find("Game");
    // Later children are drawn over earlier ones, so the fade must stay the last child of Game.
    EXPECT_EQ(game->Child(game->ChildCount() - 1)->name, "Fade");
}

// The renderer and the hit test know the fade by this mark alone: the scene
// built for play carries it on the fade's object and on nothing else.
TEST(FlowScene, OnlyTheFadeIsMarkedAsTheOverlay) {
    Game g;
    g.Start();
    ASSERT_NE(FadeControl::singleton, nullptr);
    std::vector<Object*> marked;
    // The walk starts at the scene's root, not at Game, so a stray mark anywhere in the scene is
    // found.
    Walk(g.session->scene()->Root(), [&](Object* o) {
        if (o->overlay) marked.push_back(o);
    });
    ASSERT_EQ(marked.size(), 1u);
    EXPECT_EQ(marked[0], FadeControl::singleton->gameObject);
}

TEST(FlowScene, EveryButtonCallsAnOperationWithANumberItTakes) {
    Game g;
    g.Start();
    size_t buttons = 0;
    Walk(g.session->scene()->Root(), [&](Object* o) {
        if (!o->button) return;
        ++buttons;
        EXPECT_FALSE(o->button->onClick.empty()) << o->Path();
        for (const platform::Binding& b : o->button->onClick) {
            // Check answers with an empty text when the operation exists and takes the number;
            // otherwise the text it gives appears in the failure.
            EXPECT_EQ(g.session->engine().operations.Check(b.call, b.arg), "") << o->Path();
            // These two act on a target object, and an empty target means the button's own object.
            // A path that finds nothing would leave the tap without effect.
            if (b.call == "Hide" || b.call == "Show") {
                EXPECT_NE(b.target.empty() ? o : o->Find(b.target), nullptr) << o->Path() << " -> " << b.target;
            }
        }
    });
    // A lower bound, so that the walk cannot pass by finding few or no buttons.
    EXPECT_GT(buttons, 40u);

    struct Bound {
        std::string path;
        std::string call;
        // Empty means the binding carries no number, which is different from 0: StartGame has
        // none, while ChangeMenu with 0 leads back to the main menu.
        std::optional<int> arg;
    };
    std::vector<Bound> table = {
        {"Title/Start", "StartGame", {}},           {"MainMenu/Units", "ChangeMenu", 1},
        {"MainMenu/Shop", "ChangeMenu", 2},         {"MainMenu/Cups", "ChangeMenu", 3},
        {"MainMenu/Credits", "ChangeMenu", 5},      {"MainMenu/Achievements", "AchievementsButton", {}},
        {"Units/Back", "ChangeMenu", 0},            {"Shop/Back", "ChangeMenu", 0},
        {"BattleSelect/Back", "ChangeMenu", 0},     {"Credits/Back", "ChangeMenu", 0},
        {"UnitPreview/Detail/Sell", "ConfirmBox", 9}, {"ConfirmBox/Panel/Yes", "YesInConfirmBox", {}},
        {"ObtainBox/Panel/Okay", "OkayObtainBox", {}},
    };
    for (int i = 0; i < 4; ++i) table.push_back({"Shop/Box" + std::to_string(i) + "/Buy", "ConfirmBox", i});
    // ConfirmBox has one number range for all its questions: 0 to 3 for the shop boxes, 4 to 8 for
    // the cups and 9 for the sale. Cup4 therefore sends 8, and a fifth shop box would collide with
    // Cup0.
    for (int i = 0; i < 5; ++i) table.push_back({"BattleSelect/Cup" + std::to_string(i) + "/Enter", "ConfirmBox", 4 + i});
    // Slots are numbered from 1, while the moves below count from 0.
    for (int s = 1; s <= 4; ++s) table.push_back({"UnitPreview/Detail/Slot" + std::to_string(s), "SelectUnit", s});
    for (int m = 0; m < 6; ++m)
        table.push_back({"UnitPreview/Detail/Move" + std::to_string(m), "MakePreviewUnitAttack", m});
    for (const Bound& b : table) {
        Object* o = g.Find("Game/Screens/" + b.path);
        ASSERT_TRUE(o && o->button) << b.path;
        ASSERT_EQ(o->button->onClick.size(), 1u) << b.path;
        EXPECT_EQ(o->button->onClick[0].call, b.call) << b.path;
        EXPECT_EQ(o->button->onClick[0].arg, b.arg) << b.path;
    }
    // The confirm box's No, the error box's OK and the preview's Close hide
    // their own screens, with the click.
    for (const char* p : {"ConfirmBox/Panel/No", "ErrorBox/Panel/Close", "UnitPreview/Detail/Close"}) {
        Object* o = g.Find("Game/Screens/" + std::string(p));
        ASSERT_TRUE(o && o->button) << p;
        ASSERT_EQ(o->button->onClick.size(), 2u) << p;
        EXPECT_EQ(o->button->onClick[0].call, "MenuSound");
        EXPECT_EQ(o->button->onClick[1].call, "Hide");
        // The button sits in a panel and the panel in its screen, so the screen is two parents up.
        // Hiding only the panel would leave the rest of the screen standing.
        EXPECT_EQ(o->Find(o->button->onClick[1].target), o->Parent()->Parent()) << p;
    }
    EXPECT_EQ(g.gc().unitButton->button->onClick.at(0).call, "ClickMe");
}

TEST(FlowScene, ButtonsAreThumbSizedApartAndTextIsReadable) {
    Game g;
    // Seven units with all four slots taken and every star count from 1 to 5, so the roster shows
    // entries with and without slot marks and star texts of each length.
    g.WriteSave(SaveText(0, {{5, 1}, {4, 2}, {3, 3}, {2, 4}, {1, 0}, {1, 0}, {2, 0}}, 5, "2026/03/07"));
    g.StartToMainMenu();
    g.Press("Game/Screens/MainMenu/Units");
    g.Wait(0.6);  // the roster entries are made now
    const platform::Rect root{0, 0, 1280, 720};
    Object* screens = g.Find("Game/Screens");
    for (size_t k = 0; k < 14; ++k) {
        Object* screen = screens->Child(k);
        if (screen == g.gc().battleUI) continue;  // the battle's own panels
        SCOPED_TRACE(screen->name);
        std::vector<Object*> buttons;
        Walk(screen, [&](Object* o) {
            // Worked out against the 1280 by 720 window. The half unit of slack in the checks
            // below absorbs rounding.
            platform::Rect r = o->ScreenRect(root);
            // Light effects (a reveal's rays) may run past the window's edge;
            // nothing a player reads or taps may.
            const bool effect = o->picture && o->picture->image == "burst" && !o->label && !o->button;
            if (o->isUI && (o->label || o->picture) && !effect) {
                EXPECT_GE(r.x, -0.5f) << o->Path();
                EXPECT_GE(r.y, -0.5f) << o->Path();
                EXPECT_LE(r.x + r.w, 1280.5f) << o->Path();
                EXPECT_LE(r.y + r.h, 720.5f) << o->Path();
            }
            if (o->button) {
                buttons.push_back(o);
                EXPECT_GE(r.h, 48.0f) << o->Path();
                EXPECT_GE(r.w, 48.0f) << o->Path();
            }
            if (o->label) {
                const platform::Picture* bg = Behind(o);
                // Inside the lambda a failed ASSERT returns from this one call only, so the
                // missing picture is not dereferenced and the walk goes on with the next object.
                ASSERT_NE(bg, nullptr) << o->Path() << " has nothing behind its text";
                EXPECT_GE(Contrast(o->label->color, bg->color), 4.5) << o->Path();
                EXPECT_GE(o->label->fontSize, 16.0f) << o->Path();
            }
        });
        // Pairs are formed within one screen only. The gap of 4 keeps neighbouring buttons from
        // touching, not just from overlapping.
        for (size_t a = 0; a < buttons.size(); ++a)
            for (size_t b = a + 1; b < buttons.size(); ++b)
                EXPECT_FALSE(Overlap(buttons[a]->ScreenRect(root), buttons[b]->ScreenRect(root), 4))
                    << buttons[a]->Path() << " and " << buttons[b]->Path();
    }
    // Nothing on a screen shown with the gold display hides under it.
    platform::Rect goldBox = g.Find("Game/Screens/Gold/Box")->ScreenRect(root);
    for (Object* screen : {g.gc().unitsUI, g.gc().unitPreviewUI, g.gc().shopUI, g.gc().battleSelectUI}) {
        Walk(screen, [&](Object* o) {
            // Objects with neither label nor picture draw nothing themselves, so they may reach
            // under the gold display; their children are still visited.
            if (o == screen || !o->isUI || !(o->label || o->picture)) return;
            // The card's own picture is checked on its own visit, so its text is not reported a
            // second time.
            if (o->label && !o->picture && o->Parent()->picture) return;  // text inside its own card
            if (o->picture && o->picture->color.a == 0) return;
            if (o->ScreenRect(root).w >= 1280 && o->ScreenRect(root).h >= 720) return;  // a backdrop
            EXPECT_FALSE(Overlap(o->ScreenRect(root), goldBox, 0)) << o->Path() << " lies under the gold display";
        });
    }

    // Stars are gold; the gold display sits in the top right corner.
    platform::Color gold = g.Find("Game/Screens/OpenBox/Stars")->label->color;
    EXPECT_GT(gold.r, 0.9f);
    EXPECT_GT(gold.g, 0.7f);
    EXPECT_LT(gold.b, 0.4f);
    platform::Rect money = g.Find("Game/Screens/Gold/Box")->ScreenRect(root);
    // The left edge lies right of the window's middle, 640 of 1280, and the top edge within 40 of
    // the top.
    EXPECT_GT(money.x, 640.0f);
    EXPECT_LT(money.y, 40.0f);
}
