/*
 * Answers from fixed tables whether an animation code loops, how long it runs and which face it
 * brings, and derives a figure's pose from that. A `FigureControl` stores the code and its start
 * time; phase and end are worked out from the game clock when asked, so it needs no stepping. A
 * `ChestLid` is the opposite: its rotation moves only when `Step` is called with the frame's time.
 */
#include "platform/kits.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace platform {

namespace figure_kit {

namespace {
// A code belongs in one table only, since one in both would count as looping. The 17 here and the
// 33 below make 50: the game's 49 and code 1.
constexpr int kLooping[] = {1, 2, 3, 4, 9, 10, 11, 12, 13, 14, 105, 207, 305, 306, 307, 406, 407};
constexpr int kOnce[] = {5,   6,   7,   8,   15,  16,  50,  51,  52,  53,  54,  55,  56,  57,  58,  59,  106,
                         107, 150, 151, 152, 205, 206, 250, 251, 252, 350, 351, 352, 405, 450, 451, 452};
}  // namespace

bool IsLooping(int code) { return std::find(std::begin(kLooping), std::end(kLooping), code) != std::end(kLooping); }
bool IsKnown(int code) { return IsLooping(code) || std::find(std::begin(kOnce), std::end(kOnce), code) != std::end(kOnce); }

int FaceOf(int code) {
    switch (code) {
        case 5: return 6;    // hit reaction: surprised
        case 7: return 4;    // defeat: sad
        case 8: return 5;    // victory: smiling
        case 54: return 2;   // bow: eyes shut
        case 56: return 4;   // pleading: sad
        case 206: return 3;  // blunder: dizzy
        case 251: return 5;  // wink
        case 352: return 2;  // napping
        case 450: return 6;  // shivering
        default: return -1;
    }
}

float Duration(int code) {
    switch (code) {
        case 5: return 0.8f;                          // a hit is short
        case 7: case 8: return 2.0f;                  // defeat and victory linger
        case 15: case 16: return 1.6f;                // flying manoeuvres
        case 57: case 58: case 352: return 2.2f;      // settling down
        case 106: case 107: case 205: return 0.9f;    // strikes
        case 405: return 1.2f;
        // Every length here is above zero, which `Phase` relies on when it divides.
        default: return IsLooping(code) ? 1.2f : 1.5f;
    }
}

}  // namespace figure_kit

void FigureControl::Play(int code) {
    animation = figure_kit::IsKnown(code) ? code : 1;
    animStart = Time::timeFlicks();
    // Looks up the code really played: an unknown one has become 1, which brings no face, so the
    // current face stays.
    int f = figure_kit::FaceOf(animation);
    if (f >= 0) face = f;
}

void FigureControl::ShowFace(int code) { face = code >= 0 && code < figure_kit::kFaceCount ? code : 0; }

double FigureControl::AnimTime() const { return FlicksToSeconds(Time::timeFlicks() - animStart); }

float FigureControl::Phase() const {
    double run = figure_kit::Duration(animation);
    double t = AnimTime();
    if (t <= 0) return 0;
    if (!Looping()) return t >= run ? 1.0f : float(t / run);
    // A looping code of 1.2 s that started 3 s ago is 0.6 s into its third run, so the phase is
    // 0.5.
    return float(std::fmod(t, run) / run);
}

void ChestLid::Step(float frameTime) {
    Quat target = open ? openPose : closedPose;
    // Equal when the cosine of half the angle between them is above 0.999999.
    if (std::fabs(Dot(rotation, target)) > 0.999999f) return;
    // At rate 5 a frame of 1/60 s covers a twelfth of the way; a frame of 0.2 s or more lands on
    // the target instead of passing it.
    float f = std::clamp(frameTime * turningRate, 0.0f, 1.0f);
    rotation = Nlerp(rotation, target, f);
}

float ChestLid::OpenDegrees() const {
    // A quaternion and its negative are the same rotation, hence the absolute value. The clamp
    // keeps rounding from pushing `acos` out of its domain.
    float d = std::clamp(std::fabs(Dot(rotation, closedPose)), 0.0f, 1.0f);
    return 2.0f * std::acos(d) / kDeg2Rad;
}

}  // namespace platform
