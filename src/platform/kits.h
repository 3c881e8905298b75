// The two model kits the game drives: the character-figure kit (animation and
// face controls on each figure template) and the treasure-chest kit (a lid
// control on each chest template). Their state is plain so that the headless
// backend can record it and the renderer can draw it.
#pragma once
#include <cstdint>

#include "platform/math.h"
#include "platform/time.h"

namespace platform {

namespace figure_kit {
constexpr int kTemplateCount = 55;
constexpr int kFaceCount = 7;
// The looping codes repeat until another code is played; every other code in
// the kit's table plays once. Code 1 (standing still) loops too.
bool IsLooping(int code);
// Every code the kit can play (the 49 of the game plus 1).
bool IsKnown(int code);
// Some animations bring a face of their own (defeat looks sad, ...); -1: none.
int FaceOf(int code);
// Length of one run of an animation in seconds: a one-shot code plays once
// and then holds its last pose; a looping code repeats with this period.
float Duration(int code);
}  // namespace figure_kit

// Animation and face control of one figure.
struct FigureControl {
    int model = 0;         // which of the kit's templates this is
    int animation = 1;     // current code
    Flicks animStart = 0;  // game time at which it started
    int face = 0;

    // Switches at once and restarts the animation, even to the same code;
    // may change the face (the kit's rule). A code the kit has no animation
    // for stands still (code 1).
    void Play(int code);
    // Switches at once; a face the kit does not have shows the neutral one.
    void ShowFace(int code);
    bool Looping() const { return figure_kit::IsLooping(animation); }
    // Seconds since the current animation started.
    double AnimTime() const;
    // Where in its run the animation is, 0..1: a one-shot code stays at 1
    // once it has played; a looping code wraps around.
    float Phase() const;
    bool Finished() const { return !Looping() && AnimTime() >= figure_kit::Duration(animation); }
};

namespace chest_kit {
constexpr int kTemplateCount = 7;
constexpr float kDefaultTurningRate = 5;
}

// Lid control of one chest. Every frame the lid eases toward the open or the
// closed pose, by normalised linear interpolation with fraction
// frameTime * turningRate (clamped to 0..1), and is left alone once within
// about 0.163 degrees of its target.
struct ChestLid {
    bool open = false;
    float turningRate = chest_kit::kDefaultTurningRate;
    Quat openPose = Quat::AngleAxis(-110, {1, 0, 0});
    Quat closedPose{};
    Quat rotation{};  // the lid's current local orientation

    void Step(float frameTime);
    // Opening angle in degrees away from the closed pose, for readouts.
    float OpenDegrees() const;
};

}  // namespace platform
