// A chest standing in the scene that opens and closes by itself every 3 s.
// It follows the game clock from the frame (no timed sequence of its own),
// so a tool that steps from one due time to the next (the simulator) is not
// woken every 3 s for a lid nobody sees; hidden, it stands still.
#pragma once
#include "platform/kits.h"
#include "platform/object.h"
#include "platform/time.h"

class ChestAnimator {
public:
    static constexpr float kFlipSeconds = 3.0f;
    platform::ChestLid* chest = nullptr;

    platform::Object* gameObject = nullptr;

    void Start();
    // Run while its object is shown: flips the lid in the first frame whose
    // game time reaches the flip, and the next flip is 3 s from that frame.
    void Update();

private:
    platform::Flicks due_ = 0;
};
