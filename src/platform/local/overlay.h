// Screens the local clients draw over the game (built with platform/overlay.h).
#pragma once
#include <string>
#include <vector>

#include "platform/object.h"
#include "platform/overlay.h"
#include "platform/scene.h"

namespace platform::local {

// One achievement as its screen shows it.
struct AchievementView {
    std::string name, description;
    double progress = 0;   // 0..100
    std::string unlocked;  // local time of the unlock, or empty
};
// The achievements screen, shown at once: a row an achievement, the count
// unlocked, and a Close button calling `closeOp`.
void ShowAchievementsScreen(Scene& scene, const std::string& overlayName, const std::string& closeOp,
                            const std::string& player, const std::vector<AchievementView>& rows);

}  // namespace platform::local
