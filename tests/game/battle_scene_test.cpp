// The battle screen as the main scene holds it: the four panels in order,
// every button bound to its operation and number, and a layout that a thumb
// can use at the 1280x720 reference size.
#include <optional>
#include <string>
#include <vector>

#include "game/battle_support.h"

namespace battle_test {
namespace {

using platform::Object;
using platform::Rect;

// Lays the object out against a 1280x720 root, so the sizes and edges compared below are in
// reference units.
Rect ScreenRectOf(Object* o) { return o->ScreenRect(Rect{0, 0, 1280, 720}); }

// The comparisons are strict, so rectangles that only share an edge do not overlap: one spanning x
// 0 to 100 and one starting at x 100 are clear of each other.
bool Overlap(const Rect& a, const Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// Walks depth first and adds to `out` without clearing it. It never asks whether an object is
// active, so buttons on hidden panels are collected too.
void CollectButtons(Object* o, std::vector<Object*>& out) {
    if (o->button) out.push_back(o);
    for (size_t i = 0; i < o->ChildCount(); ++i) CollectButtons(o->Child(i), out);
}

TEST(BattleScene, PanelsButtonsAndBindingsAreWhereTheBattleLooksForThem) {
    BattleGame g;
    g.Start({{"Aiko", 1, 200, AllKinds()}});
    Object* screen = g.Find("Game/Screens/Battle");
    BattleSystem& b = g.Battle();
    EXPECT_EQ(AdManager::callback, &b);  // registered before any cup
    EXPECT_EQ(b.introUI, screen->Child(0));
    EXPECT_EQ(b.hudUI, screen->Child(1));
    EXPECT_EQ(b.buttonsUI, screen->Child(2));
    EXPECT_EQ(b.adsUI, screen->Child(3));
    ASSERT_NE(b.attackSFX, nullptr);
    ASSERT_NE(b.healSFX, nullptr);

    Object* opponent = b.introUI->Child(1);
    // The fifteen children are read by index: 0-2 are labels, 3-8 hold a label as their first
    // child, 9-14 are labels again. The assert stops the test before a missing child is indexed.
    ASSERT_EQ(opponent->ChildCount(), 15u);
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(opponent->Child(i)->label) << i;
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_TRUE(opponent->Child(3 + i)->Child(0)->label) << i;
        EXPECT_TRUE(opponent->Child(9 + i)->label) << i;
    }
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(b.hudUI->Child(i)->label) << i;
    for (size_t side = 3; side < 5; ++side) {
        EXPECT_TRUE(b.hudUI->Child(side)->Child(0)->picture);
        EXPECT_EQ(b.hudUI->Child(side)->Child(0)->rect.size.x, 500.0f);
        EXPECT_TRUE(b.hudUI->Child(side)->Child(1)->label);
    }

    // Demands exactly one click binding. With `arg` left out, a button that carries a number fails
    // as well.
    auto bound = [](Object* o, const std::string& call, std::optional<int> arg = std::nullopt) {
        return o && o->button && o->button->onClick.size() == 1 && o->button->onClick[0].call == call &&
               o->button->onClick[0].arg == arg;
    };
    EXPECT_TRUE(bound(b.introUI->Child(2), "StartBattle"));
    // Group k serves a unit with k + 1 moves, which is why PressMove picks Group n - 1; button m
    // must pass m as its move number.
    for (size_t k = 0; k < 6; ++k) {
        Object* group = b.buttonsUI->Child(k);
        ASSERT_EQ(group->ChildCount(), k + 1) << k;
        for (size_t m = 0; m <= k; ++m) {
            EXPECT_TRUE(bound(group->Child(m), "Move", int(m))) << k << " " << m;
            EXPECT_TRUE(group->Child(m)->Child(0)->label);
        }
    }
    EXPECT_TRUE(bound(b.buttonsUI->Child(6), "ConfirmMove"));
    EXPECT_TRUE(bound(b.adsUI->Find("Yes"), "YesAdsButton"));
    EXPECT_TRUE(bound(b.adsUI->Find("No"), "NoAdsButton"));
    EXPECT_EQ(b.adsUI->Find("Yes")->SiblingIndex() < b.adsUI->Find("No")->SiblingIndex(), true);
}

TEST(BattleScene, ButtonsAreThumbSizedAndKeepClearOfTheFightDisplay) {
    BattleGame g;
    g.Start({{"Aiko", 1, 200, AllKinds()}});
    BattleSystem& b = g.Battle();
    std::vector<Object*> buttons;
    CollectButtons(g.Find("Game/Screens/Battle"), buttons);
    // The six groups hold 1 + 2 + 3 + 4 + 5 + 6 = 21 move buttons; then come start, confirm, the
    // two ad answers and pause, 26 in all.
    ASSERT_EQ(buttons.size(), 21u + 1 + 1 + 2 + 1);  // ... and the pause button
    for (Object* o : buttons) EXPECT_GE(ScreenRectOf(o).h, 48.0f) << o->Path();

    std::vector<Object*> hud;
    for (size_t i = 0; i < b.hudUI->ChildCount(); ++i) hud.push_back(b.hudUI->Child(i));
    // Children 0-5 are move groups and child 6 is the confirm button itself. Move buttons are
    // compared only within their own group, so different groups may share the same place.
    for (size_t k = 0; k < 7; ++k) {
        Object* group = b.buttonsUI->Child(k);
        std::vector<Object*> mine;
        if (group->button)
            mine.push_back(group);
        else
            for (size_t m = 0; m < group->ChildCount(); ++m) mine.push_back(group->Child(m));
        for (size_t i = 0; i < mine.size(); ++i) {
            Rect r = ScreenRectOf(mine[i]);
            EXPECT_GE(r.x, 0.0f);
            EXPECT_LE(r.x + r.w, 1280.0f);
            EXPECT_LE(r.y + r.h, 720.0f);
            // Starting at i + 1 tests each pair once and never a button against itself.
            for (size_t j = i + 1; j < mine.size(); ++j)
                EXPECT_FALSE(Overlap(r, ScreenRectOf(mine[j]))) << mine[i]->Path() << " " << mine[j]->Path();
            for (Object* h : hud) EXPECT_FALSE(Overlap(r, ScreenRectOf(h))) << mine[i]->Path() << " " << h->Path();
            // Skipped for child 6, since the confirm button would overlap itself.
            if (k < 6) {
                EXPECT_FALSE(Overlap(r, ScreenRectOf(b.buttonsUI->Child(6)))) << mine[i]->Path();
            }
        }
    }
}

}  // namespace
}  // namespace battle_test
