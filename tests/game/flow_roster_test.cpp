// The roster list and the unit preview with battle-slot selection, played on
// the real main scene.
#include "game/flow_support.h"

using namespace flow_test;

namespace {
const std::string kList = "Game/Screens/Units/List/Content";
const std::string kDetail = "Game/Screens/UnitPreview/Detail/";

void OpenRoster(Game& g) {
    g.Press("Game/Screens/MainMenu/Units");
    g.Wait(0.6);
}

std::vector<std::string> EntryNames(Game& g) {
    std::vector<std::string> out;
    platform::Object* content = g.Find(kList);
    for (size_t k = 0; k < content->ChildCount(); ++k) out.push_back(content->Child(k)->Child(0)->label->text);
    return out;
}

// The slot numbers whose element shows the "held" look.
std::vector<int> HeldSlots(Game& g) {
    platform::Color held = g.Find("Game/Screens/UnitPreview/HeldSlot")->picture->color;
    platform::Color freeLook = g.Find("Game/Screens/UnitPreview/FreeSlot")->picture->color;
    EXPECT_FALSE(held == freeLook);
    std::vector<int> out;
    for (int s = 1; s <= 4; ++s)
        if (g.Find(kDetail + "Slot" + std::to_string(s))->picture->color == held) out.push_back(s);
    return out;
}
}  // namespace

TEST(FlowRoster, EmptyRosterGivesAnEmptyList) {
    Game g;
    g.WriteSave(SaveText(0, {}, 1, "2026/03/07"));
    g.StartToMainMenu();
    OpenRoster(g);
    EXPECT_EQ(g.Find(kList)->ChildCount(), 0u);
    EXPECT_EQ(g.Find(kList)->rect.size.y, 0.0f);
}

TEST(FlowRoster, ListsLineUpFirstWithSlotMarksThenByStars) {
    Game g;
    g.WriteSave(SaveText(0, {{1, 0, "Aiko"}, {5, 0, "Bunta"}, {2, 2, "Chika"}, {1, 1, "Daiki"}, {3, 0, "Emi"}}, 5,
                         "2026/03/07"));
    g.StartToMainMenu();
    g.Find(kList)->Parent()->scroll->position = 0.25f;  // scrolled down on an earlier visit
    OpenRoster(g);
    EXPECT_EQ(EntryNames(g), (std::vector<std::string>{"[1] Daiki", "[2] Chika", "Bunta", "Emi", "Aiko"}));
    platform::Object* content = g.Find(kList);
    const platform::Object* templ = g.gc().unitButton;
    for (size_t k = 0; k < content->ChildCount(); ++k) {
        EXPECT_FLOAT_EQ(content->Child(k)->rect.pos.y, templ->rect.pos.y + 62.0f * float(k)) << k;
        EXPECT_FLOAT_EQ(content->Child(k)->rect.pos.x, templ->rect.pos.x);
    }
    EXPECT_EQ(content->Child(0)->Child(1)->label->text, "★");
    EXPECT_EQ(content->Child(2)->Child(1)->label->text, "★★★★★");
    EXPECT_EQ(content->rect.size.y, 62.0f * 5);
    EXPECT_EQ(content->rect.size.x, 0.0f);  // width kept: stretched to the list
    EXPECT_EQ(content->Parent()->scroll->position, 1.0f);

    // Tapping an entry clicks and opens its preview over the roster.
    size_t mark = g.Mark();
    g.Press(kList + "/UnitButton[2]");
    EXPECT_EQ(g.Sounds(mark), std::vector<std::string>{"menuSFX"});
    EXPECT_EQ(g.Screens(), (std::vector<std::string>{"unitsUI", "unitPreviewUI", "goldUI"}));
    EXPECT_EQ(g.Text(kDetail + "Name"), "Bunta");
    EXPECT_EQ(g.Text(kDetail + "Stars"), "★★★★★");
}

TEST(FlowRoster, PreviewShowsOnePlaceForEachMove) {
    const size_t movesByStars[6] = {0, 1, 2, 4, 5, 6};
    for (int stars = 1; stars <= 5; ++stars) {
        SCOPED_TRACE(stars);
        Game g;
        g.WriteSave(SaveText(0, {{stars, 0, "Aiko"}}, stars, "2026/03/07"));
        g.StartToMainMenu();
        OpenRoster(g);
        g.Press(kList + "/UnitButton");
        const DataManager::Unit& u = *g.gc().data.units[0];
        ASSERT_EQ(u.moves.size(), movesByStars[stars]);
        EXPECT_EQ(g.Text(kDetail + "HP"), "HP: " + std::to_string(u.hp));
        for (size_t k = 0; k < 6; ++k) {
            bool has = k < u.moves.size();
            platform::Object* move = g.Find(kDetail + "Move" + std::to_string(k));
            platform::Object* tip = g.Find(kDetail + "Tooltip" + std::to_string(k));
            EXPECT_EQ(move->ActiveInHierarchy(), has) << k;
            EXPECT_EQ(tip->ActiveInHierarchy(), has) << k;
            if (!has) continue;
            EXPECT_EQ(move->Child(0)->label->text, u.moves[k].name);
            EXPECT_EQ(tip->label->text, u.moves[k].Tooltip());
        }
        // Tapping the last move: a click and that move's animation on the preview figure.
        size_t last = u.moves.size() - 1;
        size_t mark = g.Mark();
        g.Press(kDetail + "Move" + std::to_string(last));
        EXPECT_EQ(g.Sounds(mark), std::vector<std::string>{"menuSFX"});
        bool animated = false;
        for (auto& e : g.Of("figure", mark))
            if (e["stand"] == "unitPreview" && e["action"] == "animate" && e["code"] == u.moves[last].animation)
                animated = true;
        EXPECT_TRUE(animated);
    }
}

TEST(FlowRoster, SlotSelectionMovesUnitsAndKeepsOneUnitPerSlot) {
    Game g;
    g.WriteSave(SaveText(0, {{1, 1, "Aiko"}, {2, 2, "Bunta"}, {3, 0, "Chika"}}, 3, "2026/03/07"));
    g.StartToMainMenu();
    OpenRoster(g);
    size_t mark = g.Mark();

    // Bunta from slot 2 to slot 1: Aiko loses slot 1, slot 2 is empty.
    g.Press(kList + "/UnitButton[1]");
    EXPECT_EQ(g.Text(kDetail + "Name"), "Bunta");
    EXPECT_EQ(HeldSlots(g), std::vector<int>{2});
    g.Press(kDetail + "Slot1");
    EXPECT_EQ(EntryNames(g), (std::vector<std::string>{"[1] Bunta", "Chika", "Aiko"}));
    EXPECT_EQ(HeldSlots(g), std::vector<int>{1});
    EXPECT_EQ(g.gc().selectedUnits[0]->name, "Bunta");
    EXPECT_EQ(g.gc().selectedUnits[1], nullptr);
    EXPECT_TRUE(g.Shown("unitPreviewUI"));

    // Tapping the slot it holds leaves it without one.
    g.Press(kDetail + "Slot1");
    EXPECT_EQ(HeldSlots(g), std::vector<int>{});
    EXPECT_EQ(EntryNames(g), (std::vector<std::string>{"Chika", "Bunta", "Aiko"}));
    EXPECT_EQ(g.gc().selectedUnits, (DataManager::SelectedUnits{nullptr, nullptr, nullptr, nullptr}));

    // Chika to slot 4: listed first at once.
    g.Press(kList + "/UnitButton[0]");
    g.Press(kDetail + "Slot4");
    EXPECT_EQ(EntryNames(g), (std::vector<std::string>{"[4] Chika", "Bunta", "Aiko"}));
    EXPECT_EQ(HeldSlots(g), std::vector<int>{4});
    for (const std::string& s : g.Sounds(mark)) EXPECT_EQ(s, "menuSFX");
    EXPECT_EQ(g.Sounds(mark).size(), 5u);  // two entries, three slot taps

    // Nothing is written until the main menu.
    EXPECT_EQ(g.Saves(mark), 0u);
    EXPECT_TRUE(g.gc().dirtyFlag);
    g.Press(kDetail + "Close");
    EXPECT_EQ(g.Screens(), (std::vector<std::string>{"unitsUI", "goldUI"}));
    g.Press("Game/Screens/Units/Back");
    g.Wait(0.6);
    EXPECT_EQ(g.Saves(mark), 1u);
    DataManager saved = DataManager::FromSaveText(g.ReadSave());
    EXPECT_EQ(saved.units[0]->name, "Chika");
    EXPECT_EQ(saved.units[0]->selected, 4);
    EXPECT_EQ(saved.units[1]->selected, 0);
    EXPECT_EQ(saved.units[2]->selected, 0);
    // The main menu took the preview figure away.
    EXPECT_TRUE(g.session->Dump()["stands"]["unitPreview"].is_null());
}

namespace {
// Everything a copy of the template carries, for comparing entries.
Json Describe(const platform::Object& o) {
    auto v2 = [](platform::Vec2 v) { return Json::array({v.x, v.y}); };
    auto v3 = [](platform::Vec3 v) { return Json::array({v.x, v.y, v.z}); };
    auto col = [](platform::Color c) { return Json::array({c.r, c.g, c.b, c.a}); };
    Json d = {{"name", o.name}, {"tag", o.tag}, {"active", o.ActiveSelf()}, {"ui", o.isUI}, {"overlay", o.overlay},
              {"pos", v3(o.localPosition)}, {"scale", v3(o.localScale)},
              {"rot", Json::array({o.localRotation.x, o.localRotation.y, o.localRotation.z, o.localRotation.w})},
              {"rect", Json::array({v2(o.rect.anchorMin), v2(o.rect.anchorMax), v2(o.rect.pivot), v2(o.rect.pos),
                                    v2(o.rect.size)})},
              {"script", o.scriptName + o.scriptFields}};
    if (o.compactRect)
        d["compact"] = {v2(o.compactRect->anchorMin), v2(o.compactRect->anchorMax), v2(o.compactRect->pivot),
                        v2(o.compactRect->pos), v2(o.compactRect->size)};
    if (o.label)
        d["label"] = {o.label->text, o.label->fontSize, col(o.label->color), int(o.label->align), o.label->wrap,
                      o.label->bold};
    if (o.picture) d["picture"] = {o.picture->image, col(o.picture->color), o.picture->corner, o.picture->raycast};
    if (o.button) {
        Json calls = Json::array();
        for (const auto& b : o.button->onClick) calls.push_back({b.call, b.arg.value_or(-1), b.target});
        d["button"] = {o.button->interactable, o.button->pressedUntil, calls};
    }
    d["more"] = {bool(o.scroll), bool(o.camera), bool(o.figure), bool(o.lid)};
    for (const auto& c : o.Children()) d["children"].push_back(Describe(*c));
    return d;
}

// Each entry is what a new copy of the template would be, and the rebuild
// sent a label for every entry's name and stars, in list order, as new
// copies do (even where the text is the one the entry had).
void ExpectFreshEntries(Game& g, size_t mark) {
    platform::Object* content = g.Find(kList);
    platform::Scene& scene = *g.session->scene();
    std::vector<std::pair<std::string, std::string>> labels, want;
    for (const Json& e : g.Of("label", mark))
        if (e["path"].get<std::string>().rfind(kList + "/", 0) == 0) labels.emplace_back(e["path"], e["text"]);
    for (size_t k = 0; k < content->ChildCount(); ++k) {
        SCOPED_TRACE(k);
        platform::Object* entry = content->Child(k);
        platform::Object* fresh = scene.Clone(g.gc().unitButton, nullptr);
        fresh->Child(0)->SetText(entry->Child(0)->Text());
        fresh->Child(1)->SetText(entry->Child(1)->Text());
        fresh->rect.pos.y += 62.0f * float(k);
        EXPECT_EQ(Describe(*entry), Describe(*fresh));
        scene.Destroy(fresh);
        for (int c = 0; c < 2; ++c) want.emplace_back(entry->Child(size_t(c))->Path(), entry->Child(size_t(c))->Text());
    }
    EXPECT_EQ(labels, want);
}
}  // namespace

TEST(FlowRoster, ARebuiltListIsWhatANewOneWouldBe) {
    Game g;
    g.WriteSave(SaveText(0, {{1, 1, "Aiko"}, {2, 0, "Bunta"}, {3, 0, "Chika"}, {5, 0, "Daiki"}}, 5, "2026/03/07"));
    g.StartToMainMenu();
    OpenRoster(g);
    // The tapped entry draws pressed for a moment; its rebuilt self does not.
    g.Press(kList + "/UnitButton[3]");
    size_t mark = g.Mark();
    g.Press(kDetail + "Slot2");  // same length: every entry rebuilt in place
    EXPECT_EQ(EntryNames(g), (std::vector<std::string>{"[1] Aiko", "[2] Bunta", "Daiki", "Chika"}));
    ExpectFreshEntries(g, mark);

    // A sale: one entry fewer; a tap on the entry reaches its new unit.
    g.Press(kList + "/UnitButton[3]");
    g.Press(kDetail + "Sell");
    mark = g.Mark();
    g.Press("Game/Screens/ConfirmBox/Panel/Yes");
    EXPECT_EQ(EntryNames(g), (std::vector<std::string>{"[1] Aiko", "[2] Bunta", "Daiki"}));
    ExpectFreshEntries(g, mark);
    g.Press(kList + "/UnitButton[2]");
    EXPECT_EQ(g.Text(kDetail + "Name"), "Daiki");
}

TEST(FlowRoster, StarStringGivesOneStarAtLeast) {
    struct Case {
        int stars;
        const char* text;
    };
    const Case cases[] = {{-3, "★"}, {0, "★"}, {1, "★"}, {2, "★★"}, {3, "★★★"}, {5, "★★★★★"}};
    for (const Case& c : cases) EXPECT_EQ(GameController::StarString(c.stars), c.text) << c.stars;
}
