/*
 * Builds the achievements screen as a tree of scene objects: an overlay, a panel on it, and in the
 * panel the headings, a list of rows, a summary and a Close button. It works only from the rows
 * passed in and keeps nothing between calls, so later progress shows once the screen is built
 * again. Several parts carry a second, compact placement beside the regular one.
 */
#include "platform/local/overlay.h"

#include "platform/engine.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace platform::local {

// Rows keep the caller's order. With no rows the list stays empty and the summary reads "0 of 0
// unlocked".
void ShowAchievementsScreen(Scene& scene, const std::string& overlayName, const std::string& closeOp,
                            const std::string& player, const std::vector<AchievementView>& rows) {
    const Color ink{0.12f, 0.12f, 0.2f, 1}, soft{0.35f, 0.35f, 0.45f, 1};
    Object* o = MakeOverlay(scene, overlayName, "achievementsUI", Color{0.05f, 0.05f, 0.1f, 0.72f});
    Object* panel = AddBox(o, "Panel", {0.5f, 0.5f}, {760, 600}, "panel", Color{1, 1, 1, 0.97f});
    FillCompact(panel, 8);
    PlaceCompact(AddText(panel, "Title", {0.5f, 0.09f}, {700, 60}, "Achievements", 40, ink, true), {0.5f, 0.07f},
                 {700, 50});
    PlaceCompact(AddText(panel, "Player", {0.5f, 0.18f}, {700, 36}, player, 22, soft), {0.5f, 0.16f}, {700, 30});
    Object* list = panel->AddChild("List");
    list->isUI = true;
    list->rect.anchorMin = {0.05f, 0.24f};
    list->rect.anchorMax = {0.95f, 0.84f};
    list->rect.size = {0, 0};
    // Starts as a copy so that the compact layout keeps the zero size and differs only in its
    // anchors.
    RectTransform compactList = list->rect;
    compactList.anchorMin = {0.03f, 0.22f};
    compactList.anchorMax = {0.97f, 0.84f};
    list->compactRect = compactList;
    size_t n = rows.size();
    int unlockedCount = 0;
    for (size_t i = 0; i < n; ++i) {
        const AchievementView& a = rows[i];
        double p = a.progress;
        // The unlock time alone decides this: progress of 100 with an empty time shows as "100%"
        // and is not counted.
        bool unlocked = !a.unlocked.empty();
        unlockedCount += unlocked;
        // Centres each row in one of n equal bands of the list: five rows land at 0.1, 0.3, 0.5,
        // 0.7 and 0.9.
        float y = (float(i) + 0.5f) / float(std::max<size_t>(n, 1));
        Object* row = AddBox(list, "Row" + std::to_string(i), {0.5f, y}, {680, 64}, "panel",
                             unlocked ? Color{1.0f, 0.93f, 0.6f, 1} : Color{0.92f, 0.92f, 0.95f, 1});
        // A phone's rows are shorter, so five of them fit its screen.
        PlaceCompact(row, {0.5f, y}, {820, std::min(64.0f, 272.0f / float(std::max<size_t>(n, 1)) - 4)});
        AddBox(row, "Icon", {0.06f, 0.5f}, {44, 44}, "panel",
               unlocked ? Color{0.95f, 0.7f, 0.1f, 1} : Color{0.6f, 0.6f, 0.65f, 1});
        Object* name = AddText(row, "Name", {0.42f, 0.32f}, {440, 30}, a.name, 24, ink, true);
        name->label->align = Align::Left;
        Object* desc = AddText(row, "Description", {0.42f, 0.72f}, {440, 26}, a.description, 18, soft);
        desc->label->align = Align::Left;
        std::string state;
        if (unlocked) {
            // Text that is too short or starts with no digit gives a plain "Unlocked". The cast
            // matters because isdigit is undefined for negative char values.
            bool dated = a.unlocked.size() >= 10 && std::isdigit(static_cast<unsigned char>(a.unlocked[0]));
            state = dated ? "Unlocked " + a.unlocked.substr(0, 10) : "Unlocked";
        } else if (p > 0) {
            char pct[32];
            // Rounded down first, since the format alone would turn 99.7 into "100%" for an
            // achievement still locked.
            std::snprintf(pct, sizeof pct, "%.0f%%", std::floor(p));
            state = pct;
        } else {
            state = "Locked";
        }
        Object* st = AddText(row, "State", {0.86f, 0.5f}, {180, 30}, state, 20, unlocked ? ink : soft, unlocked);
        st->label->align = Align::Right;
    }
    AddText(panel, "Summary", {0.3f, 0.92f}, {360, 40},
            std::to_string(unlockedCount) + " of " + std::to_string(n) + " unlocked", 22, soft);
    Object* close = AddButton(panel, "Close", {0.78f, 0.92f}, {200, 56}, "Close", closeOp);
    close->button->backKey = true;
    PlaceCompact(close, {0.8f, 0.92f}, {200, 58});
    ShowOverlay(o);
}

}  // namespace platform::local
