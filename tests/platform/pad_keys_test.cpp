// A gamepad read frame by frame becomes the focus's keys: presses on the
// frame a button goes down, a held direction repeating after a pause.
#include <gtest/gtest.h>

#include <vector>

#include "platform/focus.h"

using platform::NavKey;
using platform::PadKeys;
using platform::PadState;

TEST(PadKeys, ButtonsPressOnceAndDirectionsRepeatWhileHeld) {
    PadState none, a, b, down, stickLeft, stickSmall, both;
    a.a = true;
    b.b = true;
    down.down = true;
    stickLeft.stickX = -0.9f, stickLeft.stickY = 0.3f;
    stickSmall.stickX = 0.3f, stickSmall.stickY = -0.4f;
    both.left = true, both.stickX = 1;  // the d-pad wins over the stick
    struct Frame {
        double t;
        PadState pad;
        std::vector<NavKey> keys;
    };
    const Frame frames[] = {
        {0.00, none, {}},
        {0.02, a, {NavKey::Enter}},
        {0.04, a, {}},  // held: no second press
        {0.06, none, {}},
        {0.08, b, {NavKey::Escape}},
        {0.10, down, {NavKey::Down}},
        {0.30, down, {}},
        {0.50, down, {NavKey::Down}},  // held past the pause
        {0.60, down, {}},
        {0.66, down, {NavKey::Down}},  // then at the repeat rate
        {0.70, stickLeft, {NavKey::Left}},
        {0.72, stickSmall, {}},  // inside the dead zone: let go
        {0.74, both, {NavKey::Left}},
        {0.76, none, {}},
    };
    PadKeys keys;
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.t);
        EXPECT_EQ(keys.Update(f.pad, f.t), f.keys);
    }
}
