// Chibi figures: a big head with one of seven hair styles, a small body in
// one of five outfits, stubby arms and legs, and the poses of every
// animation code of the figure kit.
#include <algorithm>
#include <cmath>

#include "platform/gl/models.h"

namespace platform::gl {

namespace {

// Equal codes give equal floats, which the == tests in LookFor and Describe depend on.
Color Hex(unsigned rgb) { return {((rgb >> 16) & 255) / 255.0f, ((rgb >> 8) & 255) / 255.0f, (rgb & 255) / 255.0f, 1}; }
// k below 1 darkens; above 1 each channel stops at 1. Alpha is kept.
Color Shade(Color c, float k) { return {std::min(1.0f, c.r * k), std::min(1.0f, c.g * k), std::min(1.0f, c.b * k), c.a}; }

constexpr unsigned kSkins[] = {0xffe3cf, 0xf7d2b6, 0xe8b48f, 0xc98d62, 0x8d5a3b};
// Entry k here is named by entry k of kHairNames. LookFor and Describe both write the count, 11,
// as a plain number, so a new colour means changing the tables and both of them.
constexpr unsigned kHairs[] = {0x2b2330, 0x6b4226, 0xa0522d, 0xf2d16b, 0xff8fb8, 0x4f8cff,
                               0x9b6bd6, 0x5fcfa6, 0xe0463c, 0xdfe3ee, 0xff9a3c};
constexpr const char* kHairNames[] = {"black", "brown", "auburn", "blonde", "pink", "blue",
                                      "purple", "mint", "red", "silver", "orange"};
constexpr unsigned kCloth[] = {0xe8454f, 0x3fa9f5, 0xffc93c, 0x4cbf6b, 0xa98bff,
                               0xff7eb6, 0x2f4b8f, 0xf4f4f4, 0x19a7a0};
constexpr unsigned kEyes[] = {0x4a2c1d, 0x2f6fd6, 0x2e9e5b, 0x8a3fc9, 0xc24a2a, 0x333344};
// The three name tables are indexed by the enum's value in Describe, so their order has to follow
// the enums.
constexpr const char* kHairStyleNames[] = {"bob", "twin tails", "ponytail", "spiky", "long", "buns", "short"};
constexpr const char* kOutfitNames[] = {"dress", "sailor suit", "hoodie", "overalls", "robe"};
constexpr const char* kExtraNames[] = {"", "ribbon", "cap", "glasses", "flower", "cat ears", "crown", "scarf"};

// Eases in and out, and stays at 0 before the start and 1 after the end. That clamp is what makes
// a one-off animation hold its last pose however large t grows.
float Smooth(float x) {
    x = std::clamp(x, 0.0f, 1.0f);
    return x * x * (3 - 2 * x);
}
float Lerp(float a, float b, float t) { return a + (b - a) * t; }
// 0 -> 1 over [a, b], then 1 -> 0 over [c, d]: a bump in time.
float Bump(float t, float a, float b, float c, float d) {
    // Needs a < b <= c < d. With b == c it peaks for a moment without a plateau. Outside [a, d]
    // the clamp in Smooth gives 0.
    if (t < b) return Smooth((t - a) / (b - a));
    if (t < c) return 1;
    return 1 - Smooth((t - c) / (d - c));
}

// Angles in degrees. As BuildFigure uses them, a positive pitch swings the limb forward, a
// positive roll moves it outward on either side, and a positive bend folds the elbow forward or
// the knee back.
Limb L(float pitch, float roll, float bend) { return {pitch, roll, bend}; }

// The base of nearly every pose: the others start from it and overwrite fields, so whatever they
// leave alone keeps these arms and this breathing of 1.2 percent.
Pose Rest(float t) {
    Pose p;
    p.arm[0] = p.arm[1] = L(0, 9, 12);
    p.squash = 1 + 0.012f * std::sin(t * 2.4f);
    return p;
}

// Blends every angle of `b` over `a` by k.
Pose Mix(const Pose& a, const Pose& b, float k) {
    // Fields that cannot be blended, such as prop and tongue, come whole from the nearer pose.
    // When easing in from rest, a prop thus appears halfway through.
    Pose r = k < 0.5f ? a : b;
    // Angles are blended as plain numbers, with no wrapping: from 0 to 350 goes the long way
    // round.
    auto m = [k](float x, float y) { return Lerp(x, y, k); };
    r.offset = {m(a.offset.x, b.offset.x), m(a.offset.y, b.offset.y), m(a.offset.z, b.offset.z)};
    r.yaw = m(a.yaw, b.yaw), r.pitch = m(a.pitch, b.pitch), r.roll = m(a.roll, b.roll), r.lean = m(a.lean, b.lean);
    r.headPitch = m(a.headPitch, b.headPitch), r.headYaw = m(a.headYaw, b.headYaw), r.headRoll = m(a.headRoll, b.headRoll);
    for (int i = 0; i < 2; ++i) {
        r.arm[i] = L(m(a.arm[i].pitch, b.arm[i].pitch), m(a.arm[i].roll, b.arm[i].roll), m(a.arm[i].bend, b.arm[i].bend));
        r.leg[i] = L(m(a.leg[i].pitch, b.leg[i].pitch), m(a.leg[i].roll, b.leg[i].roll), m(a.leg[i].bend, b.leg[i].bend));
    }
    r.squash = m(a.squash, b.squash);
    return r;
}

// A held pose that eases in from rest over `in` seconds, breathing gently.
Pose Hold(Pose target, float t, float in = 0.25f) {
    target.squash *= 1 + 0.01f * std::sin(t * 2.4f);
    // From t = in onwards the target is reached in full. Whatever a caller changes on the returned
    // pose is not eased, which the jumps and spins below make use of.
    return Mix(Rest(t), target, Smooth(t / in));
}

// A guard with fists up and one foot ahead, bouncing nearly twice a second. The punch and the kick
// start from it and return to it.
Pose Stance(float t) {
    Pose p = Rest(t);
    float b = std::sin(t * 12.0f);
    p.leg[0] = L(12, 14, 25), p.leg[1] = L(-12, 14, 25);
    p.offset.y = -0.02f + 0.008f * b;
    p.lean = 10;
    p.arm[0] = L(75, 12, 105), p.arm[1] = L(60, 18, 115);
    p.yaw = -12;
    return p;
}

Pose Fly(float t) {
    Pose p = Rest(t);
    p.offset.y = 0.28f + 0.03f * std::sin(t * 3.0f);
    p.pitch = 50;
    // Tips the head back against the body's 50 degrees, leaving 12, so the face still looks ahead.
    p.headPitch = -38;
    p.arm[0] = L(-40, 22, 10), p.arm[1] = L(-40, 22, 10);
    // Opposite signs make the two legs flutter in turn.
    p.leg[0] = L(-12, 4, 18 + 8 * std::sin(t * 6)), p.leg[1] = L(-12, 4, 18 - 8 * std::sin(t * 6));
    return p;
}

Pose Sitting(float t) {
    Pose p = Rest(t);
    // The hips stand at 0.27, so this brings them to 0.065, about the thickness of a thigh above
    // the ground.
    p.offset.y = -0.205f;
    p.leg[0] = L(84, 8, 4), p.leg[1] = L(84, 8, 4);
    p.arm[0] = L(-18, 28, 10), p.arm[1] = L(-18, 28, 10);
    p.lean = -6;
    return p;
}

Pose Kneel(float t) {
    Pose p = Rest(t);
    // Hips at 0.27 - 0.125 and thighs 0.125 long put the knees at about 0.02, with the shins
    // folded back along the ground by the bend of 88.
    p.offset.y = -0.125f;
    p.leg[0] = L(0, 6, 88), p.leg[1] = L(0, 6, 88);
    return p;
}

}  // namespace

FigureLook LookFor(int model) {
    // The sign is dropped, so models 5 and -5 look alike. Everything below depends on i alone: the
    // same number always gives the same figure.
    unsigned i = unsigned(model < 0 ? -model : model);
    FigureLook f;
    f.hair = Hair(i % 7);
    f.outfit = Outfit(i % 5);
    f.hairColor = Hex(kHairs[i % 11]);
    // i * 2 alone would tie each skin to one outfit, as both would follow i % 5. Adding i / 7
    // breaks the tie: models 1 and 11 share an outfit but take skins 2 and 3.
    f.skin = Hex(kSkins[(i * 2 + i / 7) % 5]);
    f.top = Hex(kCloth[(i * 4 + 1) % 9]);
    f.bottom = Hex(kCloth[(i * 7 + 5) % 9]);
    if (f.bottom == f.top) f.bottom = Hex(kCloth[(i * 7 + 6) % 9]);
    f.accent = Hex(kCloth[(i * 5 + 3) % 9]);
    // Model 7 picks cloth 2 for both top and accent; the accent then takes a colour from outside
    // the table.
    if (f.accent == f.top) f.accent = Hex(0xffd84a);
    f.shoes = Shade(f.bottom, 0.55f);
    f.eyes = Hex(kEyes[i % 6]);
    // i / 11 moves the choice on by one after each full round of hair colours.
    f.extra = Extra((i * 3 + i / 11) % 8);
    return f;
}

std::string Describe(const FigureLook& f) {
    // Finds the colour's name by searching the table; a hair colour that is not in it is called by
    // entry 0, black.
    int hc = 0;
    for (int k = 0; k < 11; ++k)
        if (Hex(kHairs[k]) == f.hairColor) hc = k;
    // Model 1 reads "brown twin tails, sailor suit, glasses".
    std::string s = std::string(kHairNames[hc]) + " " + kHairStyleNames[int(f.hair)] + ", " + kOutfitNames[int(f.outfit)];
    if (f.extra != Extra::None) s += ", " + std::string(kExtraNames[int(f.extra)]);
    return s;
}

// Seconds. Several of these repeat times written in PoseFor: 5 and 106 end their Bump at 0.7, 107
// at 0.8 and 54 at 1.8. Change both places together.
double AnimLength(int code) {
    switch (code) {
        case 2: return 1.0;
        // One full stride, as PoseFor runs with sin(w / 0.6).
        case 3: return 0.6;
        case 5: return 0.7;
        case 6: return 1.6;
        case 7: return 1.3;
        case 8: return 1.2;
        case 15: return 1.6;
        case 16: return 1.4;
        case 54: return 1.8;
        case 106: return 0.7;
        case 107: return 0.8;
        case 205: return 0.8;
        case 206: return 1.3;
        case 405: return 1.1;
        default: return 1.0;
    }
}

// The pose follows from code and time alone, with no state kept between calls, so it can be asked
// for any moment in any order. A negative time counts as 0.
Pose PoseFor(int code, double time) {
    float t = float(std::max(0.0, time));
    float w = t * 2 * kPi;  // one turn a second
    Pose p = Rest(t);
    switch (code) {
        case 1: return p;
        case 4: {  // idle: breathe, sway, look about now and then
            // The sways run at unrelated speeds, so that the idle takes long to repeat itself
            // visibly.
            p.roll = 2.5f * std::sin(t * 1.3f);
            p.headRoll = 5 * std::sin(t * 0.9f);
            p.headYaw = 12 * std::sin(t * 0.45f);
            p.arm[0].roll = 9 + 3 * std::sin(t * 1.3f);
            p.arm[1].roll = 9 - 3 * std::sin(t * 1.3f);
            return p;
        }
        case 2: {  // walk on the spot
            float s = std::sin(w);
            // max adds knee bend only while the leg is behind: at s = -1 this leg is at pitch -26
            // with a bend of 24, while the other is at 26 with 12.
            p.leg[0] = L(26 * s, 2, 12 + 12 * std::max(0.0f, -s));
            p.leg[1] = L(-26 * s, 2, 12 + 12 * std::max(0.0f, s));
            // Signs are opposite to the legs', so each arm swings against the leg on its own side.
            p.arm[0] = L(-24 * s, 10, 18), p.arm[1] = L(24 * s, 10, 18);
            // Highest when the legs pass each other and lowest at full stride, hence two bobs a
            // stride.
            p.offset.y = 0.014f * std::fabs(std::cos(w));
            p.roll = 3 * s;
            return p;
        }
        case 3: {  // run on the spot
            // Dividing by 0.6 shortens the stride to 0.6 seconds.
            float s = std::sin(w / 0.6f);
            p.leg[0] = L(48 * s, 2, 30 + 40 * std::max(0.0f, -s));
            p.leg[1] = L(-48 * s, 2, 30 + 40 * std::max(0.0f, s));
            p.arm[0] = L(-55 * s, 14, 80), p.arm[1] = L(55 * s, 14, 80);
            p.lean = 16;
            p.offset.y = 0.035f * std::fabs(std::cos(w / 0.6f));
            return p;
        }
        case 9: {  // hovering
            p.offset.y = 0.22f + 0.04f * std::sin(t * 2.2f);
            float f = std::sin(t * 9);
            p.arm[0] = L(-5, 50 + 18 * f, 15), p.arm[1] = L(-5, 50 + 18 * f, 15);
            p.leg[0] = L(6, 5, 28 + 6 * std::sin(t * 2.2f)), p.leg[1] = L(-4, 5, 20);
            return p;
        }
        case 10: return Fly(t);
        case 11: case 12: {  // flying left / right: banking into the turn
            // The figure's left is +x, so side is +1 for a left turn and mirrors roll, yaw and
            // drift for the right.
            float side = code == 11 ? 1.0f : -1.0f;
            p = Fly(t);
            p.roll = -32 * side;
            p.yaw = 28 * side;
            p.offset.x = side * 0.05f * std::sin(t * 1.5f);
            // Limb 0 is the left one, so the arm on the side of the turn is stretched out.
            p.arm[code == 11 ? 0 : 1] = L(-20, 70, 5);
            return p;
        }
        case 13: {  // flying up
            // Climbs from 0.30 to nearly 0.36 and starts over every second, which is the length
            // AnimLength gives for this code. Flying down does the same the other way.
            p.offset.y = 0.3f + 0.06f * std::fmod(t, 1.0f);
            p.pitch = -8;
            p.arm[0] = L(10, 165, 5), p.arm[1] = L(10, 165, 5);
            p.leg[0] = L(-6, 2, 10), p.leg[1] = L(-6, 2, 10);
            p.headPitch = -18;
            p.squash = 1.04f;
            return p;
        }
        case 14: {  // flying down
            p.offset.y = 0.34f - 0.06f * std::fmod(t, 1.0f);
            p.pitch = 35;
            p.headPitch = 25;
            p.arm[0] = L(-20, 140, 10), p.arm[1] = L(-20, 140, 10);
            p.leg[0] = L(-28, 6, 40), p.leg[1] = L(-28, 6, 40);
            return p;
        }
        case 105: return Stance(t);
        case 207: {  // clapping
            // c runs 0..1 and takes the arms' roll from 30, hands apart, to 4, hands together,
            // nearly three times a second.
            float c = 0.5f + 0.5f * std::sin(t * 18);
            p.arm[0] = L(62, 30 - 26 * c, 55), p.arm[1] = L(62, 30 - 26 * c, 55);
            p.headRoll = 6 * std::sin(t * 3);
            p.offset.y = 0.01f * c;
            return p;
        }
        case 305: {  // dance one: hip sway, arms up in turn
            float s = std::sin(w * 0.9f);
            p.offset.x = 0.035f * s;
            p.roll = -8 * s;
            p.headRoll = 10 * s;
            // The arms trade places: with one at 155, nearly upright, the other is down at 35.
            p.arm[0] = L(0, 95 + 60 * s, 20), p.arm[1] = L(0, 95 - 60 * s, 20);
            p.leg[0] = L(0, 8 + 8 * s, 10 + 10 * std::max(0.0f, s));
            p.leg[1] = L(0, 8 - 8 * s, 10 + 10 * std::max(0.0f, -s));
            return p;
        }
        case 306: {  // dance two: a spin with arms out
            // Grows without limit at half a turn a second.
            p.yaw = 180 * t;
            float b = std::fabs(std::sin(w));
            p.offset.y = 0.03f * b;
            p.arm[0] = L(10, 85 + 15 * b, 30), p.arm[1] = L(10, 85 + 15 * b, 30);
            p.leg[0] = L(10 * b, 10, 20 * b), p.leg[1] = L(-10 * b, 10, 0);
            return p;
        }
        case 307: {  // lively cheering: jumping with arms up
            // The absolute value makes each half wave one jump, 2.4 a second, with a sharp turn at
            // the ground like a bounce.
            float j = std::fabs(std::sin(w * 1.2f));
            p.offset.y = 0.09f * j;
            // Squat at 0.95 on landing and stretched to 1.05 at the top.
            p.squash = 0.95f + 0.1f * j;
            float wave = 18 * std::sin(w * 2.4f);
            p.arm[0] = L(10, 150 + wave, 20), p.arm[1] = L(10, 150 - wave, 20);
            p.leg[0] = L(0, 10, 25 * j), p.leg[1] = L(0, 10, 25 * j);
            p.headPitch = -12;
            return p;
        }
        case 406: {  // sea-angel dance: floating, arms flapping like little wings
            float s = std::sin(t * 3.2f);
            // Half the speed of the arms, so the body rises and sinks once for every two flaps.
            p.offset.y = 0.08f + 0.05f * std::sin(t * 1.6f);
            p.arm[0] = L(0, 90 + 45 * s, 30), p.arm[1] = L(0, 90 + 45 * s, 30);
            p.leg[0] = L(0, -4, 12), p.leg[1] = L(0, -4, 12);
            p.roll = 7 * std::sin(t * 1.6f);
            // Against the roll of the body, so the head stays nearly upright.
            p.headRoll = -6 * std::sin(t * 1.6f);
            return p;
        }
        case 407: {  // squid dance: wavy arms and a bobbing stretch
            float s = std::sin(t * 5.0f), c = std::cos(t * 5.0f);
            // Sine for the lift and cosine for the swing are a quarter wave apart, so each arm
            // goes round in a loop instead of back and forth; the other arm has the signs turned.
            p.arm[0] = L(40 * c, 70 + 50 * s, 60 + 40 * c), p.arm[1] = L(-40 * c, 70 - 50 * s, 60 - 40 * c);
            p.squash = 1 + 0.09f * s;
            p.offset.y = 0.02f * (1 + s);
            p.leg[0] = L(0, 14, 20 - 15 * s), p.leg[1] = L(0, 14, 20 - 15 * s);
            return p;
        }

        // ---- one-offs: play once, then hold ----
        case 5: {  // hit reaction: knocked back, then a wary crouch
            // The blow is at full strength from 0.08 to 0.25 seconds and gone by 0.7.
            float k = Bump(t, 0, 0.08f, 0.25f, 0.7f);
            Pose hit = Rest(t);
            hit.lean = -28;
            hit.headPitch = -25;
            hit.offset.z = -0.06f;
            hit.arm[0] = L(40, 70, 30), hit.arm[1] = L(40, 70, 30);
            hit.leg[0] = L(20, 6, 10);
            Pose after = Rest(t);
            after.lean = 8;
            after.arm[0] = L(30, 15, 60), after.arm[1] = L(30, 15, 60);
            // The inner blend moves slowly from rest to the crouch while the outer one pulls over
            // to the blow and lets go again. As k falls, the figure therefore sinks into the
            // crouch and not back into rest.
            return Mix(Mix(Rest(t), after, Smooth(t / 0.7f)), hit, k);
        }
        case 6: {  // holding up a found item
            Pose q = Rest(t);
            q.arm[0] = L(20, 160, 20), q.arm[1] = L(20, 160, 20);
            // min stops the clock at 1.6 seconds, the length of this code, so the hopping ends and
            // the pose is held.
            q.offset.y = 0.04f * std::fabs(std::sin(std::min(t, 1.6f) * 6));
            q.headPitch = -20;
            // Props are plain numbers read by BuildFigure: 1 a ball in the hand, 2 the star gem, 3
            // a heart, 4 bubbles, 5 the ball in flight.
            q.prop = 2;
            return Hold(q, t, 0.3f);
        }
        case 7: {  // defeat: sinks to the knees and slumps
            Pose q = Kneel(t);
            q.lean = 38;
            q.headPitch = 28;
            q.arm[0] = L(25, 6, 10), q.arm[1] = L(25, 6, 10);
            q.squash = 0.97f;
            // A full second of easing makes the fall slow; most other holds take 0.25.
            return Hold(q, t, 1.0f);
        }
        case 8: {  // victory: a jump and a raised fist
            Pose q = Rest(t);
            q.arm[1] = L(10, 165, 25);
            q.arm[0] = L(-20, 45, 110);
            q.leg[0] = L(0, 12, 0), q.leg[1] = L(0, 12, 0);
            q.headPitch = -10;
            Pose r = Hold(q, t, 0.3f);
            // Added after Hold so that the easing does not flatten the jump. It peaks at 0.35
            // seconds and is over at 0.7.
            r.offset.y += 0.14f * Bump(t, 0.1f, 0.35f, 0.35f, 0.7f);
            return r;
        }
        case 15: {  // flying a loop
            p = Fly(t);
            // Ends at -310, which is the same attitude as 50, so the loop closes into level flight
            // without a jump.
            p.pitch = 50 - 360 * Smooth(t / 1.6f);
            // Half a sine wave: up to 0.55 in the middle of the loop and back to 0.3, where min
            // keeps it.
            p.offset.y = 0.3f + 0.25f * std::sin(std::min(t / 1.6f, 1.0f) * kPi);
            return p;
        }
        case 16: {  // turning back in flight
            p = Fly(t);
            p.pitch = 25;
            // Two half turns of 0.7 seconds each, the second Smooth staying 0 until the first is
            // done. At 1.4 seconds the yaw is 360, facing the way it began.
            p.yaw = 180 * Smooth(t / 0.7f) + 180 * Smooth((t - 0.7f) / 0.7f);
            p.roll = -25 * std::sin(std::min(t / 1.4f, 1.0f) * kPi);
            return p;
        }
        case 50: {  // cute pose: hands to cheeks, a foot kicked up
            Pose q = Rest(t);
            q.arm[0] = L(125, -18, 140), q.arm[1] = L(125, -18, 140);
            q.headRoll = 15;
            q.leg[1] = L(-10, 4, 70);
            q.roll = 4;
            return Hold(q, t);
        }
        case 51: {  // greeting: a friendly wave
            Pose q = Rest(t);
            // The hand stops waving after 1.6 seconds but stays up.
            q.arm[1] = L(0, 140 + 18 * std::sin(std::min(t, 1.6f) * 11), 35);
            q.headRoll = -10;
            return Hold(q, t);
        }
        case 52: {  // ready pose: crouched, weight forward
            Pose q = Stance(t);
            q.offset.y = -0.04f;
            q.lean = 20;
            q.arm[0] = L(45, 25, 50), q.arm[1] = L(45, 25, 50);
            q.leg[0] = L(25, 16, 45), q.leg[1] = L(-15, 16, 35);
            q.headPitch = -15;
            return Hold(q, t);
        }
        case 53: {  // stop gesture: palm out
            Pose q = Rest(t);
            q.arm[1] = L(88, 10, 0);
            q.arm[0] = L(-15, 40, 110);
            q.lean = -6;
            q.headPitch = 5;
            return Hold(q, t, 0.15f);
        }
        case 54: {  // bow, then upright again
            float k = Bump(t, 0, 0.4f, 1.2f, 1.8f);
            Pose q = Rest(t);
            q.lean = 48;
            q.headPitch = 12;
            q.arm[0] = L(-4, 3, 5), q.arm[1] = L(-4, 3, 5);
            // Down by 0.4 seconds, held until 1.2, then upright at 1.8.
            return Mix(Rest(t), q, k);
        }
        case 55: {  // arms crossed
            Pose q = Rest(t);
            // Negative rolls bring the arms across the chest. The two differ a little so that the
            // forearms do not run into one another.
            q.arm[0] = L(72, -42, 105), q.arm[1] = L(66, -38, 115);
            q.lean = -4;
            q.headRoll = 8;
            q.headYaw = 15;
            return Hold(q, t);
        }
        case 56: {  // pleading: hands clasped, looking up
            Pose q = Rest(t);
            q.arm[0] = L(52, -28, 95), q.arm[1] = L(52, -28, 95);
            q.headPitch = -18;
            q.lean = 10;
            q.offset.x = 0.006f * std::sin(t * 20);
            return Hold(q, t);
        }
        case 57: return Hold(Sitting(t), t, 0.5f);
        case 58: {  // lies down on the back, hands on the tummy
            Pose q = Rest(t);
            q.pitch = -90;
            // The body tips over about a point 0.45 up, so lowering it by 0.33 leaves its axis
            // 0.12 above the ground.
            q.offset = {0, -0.33f, -0.1f};
            q.arm[0] = L(40, -15, 80), q.arm[1] = L(40, -15, 80);
            q.headPitch = 0;
            return Hold(q, t, 0.8f);
        }
        case 59: {  // romantic pose: hands at the heart, swaying
            Pose q = Rest(t);
            q.arm[0] = L(55, -30, 110), q.arm[1] = L(55, -30, 110);
            q.headRoll = 16 * std::sin(t * 1.5f);
            q.roll = 4 * std::sin(t * 1.5f);
            q.leg[1] = L(-8, 2, 50);
            q.prop = 3;
            return Hold(q, t);
        }
        case 106: {  // punch
            Pose g = Stance(t);
            Pose hit = g;
            hit.arm[1] = L(92, 6, 0);
            hit.arm[0] = L(40, 20, 120);
            hit.lean = 18;
            hit.yaw = 20;
            hit.offset.z = 0.04f;
            // Comes up into the guard within 0.12 seconds and strikes from 0.1 to 0.2, so the two
            // overlap slightly. When the Bump ends at 0.7, the figure is back in the guard.
            return Mix(Mix(Rest(t), g, Smooth(t / 0.12f)), hit, Bump(t, 0.1f, 0.2f, 0.38f, 0.7f));
        }
        case 107: {  // kick
            Pose g = Stance(t);
            Pose hit = g;
            hit.leg[1] = L(95, 2, 0);
            hit.leg[0] = L(-5, 6, 15);
            hit.lean = -18;
            hit.arm[0] = L(20, 70, 20), hit.arm[1] = L(-20, 60, 20);
            // Same build as the punch, with a slower strike that is at its full from 0.28 to 0.45.
            return Mix(Mix(Rest(t), g, Smooth(t / 0.12f)), hit, Bump(t, 0.12f, 0.28f, 0.45f, 0.8f));
        }
        case 150: {  // fighting pose one: the crane
            Pose q = Rest(t);
            // The thigh is lifted to 75 and the knee folded by 95, so the shin hangs nearly
            // straight down.
            q.leg[0] = L(75, 4, 95);
            q.leg[1] = L(0, 4, 8);
            q.arm[0] = L(0, 125, 40), q.arm[1] = L(0, 125, 40);
            q.roll = -3;
            return Hold(q, t);
        }
        case 151: {  // fighting pose two: low and wide, one fist forward
            Pose q = Rest(t);
            q.offset.y = -0.06f;
            q.leg[0] = L(10, 32, 30), q.leg[1] = L(-10, 32, 30);
            q.arm[0] = L(90, 10, 5), q.arm[1] = L(-35, 20, 100);
            q.yaw = 25;
            return Hold(q, t);
        }
        case 152: {  // fighting pose three: fist to the sky
            Pose q = Rest(t);
            q.arm[1] = L(0, 172, 5);
            q.arm[0] = L(70, 20, 110);
            q.leg[0] = L(20, 10, 40);
            q.headPitch = -15;
            Pose r = Hold(q, t);
            r.offset.y += 0.06f * Bump(t, 0, 0.2f, 0.2f, 0.45f);
            return r;
        }
        case 205: {  // comic retort: the back of the hand
            Pose q = Rest(t);
            // The swing starts at 0.15 seconds, just when the Hold below has finished easing into
            // the wind-up, and is done at 0.35: the arm goes from 100 out to 35 across the body
            // while the trunk turns with it.
            float k = Smooth((t - 0.15f) / 0.2f);
            q.arm[1] = L(Lerp(10, 85, k), Lerp(100, -35, k), 20);
            q.lean = 14;
            q.yaw = Lerp(-20, 30, k);
            q.headRoll = -8;
            return Hold(q, t, 0.15f);
        }
        case 206: {  // comic blunder: slips and lands on the bottom
            Pose s = Sitting(t);
            s.lean = -20;
            s.headRoll = 18;
            s.arm[0] = L(30, 120, 20), s.arm[1] = L(-10, 110, 20);
            s.leg[0] = L(110, 8, 0), s.leg[1] = L(70, 8, 10);
            // Stands for 0.15 seconds and is on the ground at 0.5.
            Pose r = Mix(Rest(t), s, Smooth((t - 0.15f) / 0.35f));
            // The feet fly up first: the hop peaks at 0.15, just as the fall begins, and has gone
            // by 0.45.
            r.offset.y += 0.12f * Bump(t, 0, 0.15f, 0.15f, 0.45f);
            return r;
        }
        case 250: {  // goal pose: the knee slide, arms wide
            Pose q = Kneel(t);
            q.arm[0] = L(-10, 125, 20), q.arm[1] = L(-10, 125, 20);
            q.lean = -16;
            q.headPitch = -22;
            return Hold(q, t, 0.4f);
        }
        case 251: {  // tongue out and a wink, peace sign by the face
            Pose q = Rest(t);
            q.arm[1] = L(60, 95, 130);
            q.headRoll = -14;
            q.tongue = q.wink = true;
            q.leg[0] = L(-6, 3, 45);
            return Hold(q, t);
        }
        case 252: {  // exit pose: half turned away, a wave over the shoulder
            Pose q = Rest(t);
            q.yaw = 70;
            q.headYaw = -45;
            q.arm[1] = L(0, 135 + 14 * std::sin(std::min(t, 1.6f) * 10), 30);
            q.leg[0] = L(22, 3, 10), q.leg[1] = L(-15, 3, 20);
            return Hold(q, t, 0.4f);
        }
        case 350: {  // dance pose one: point to the sky, hand on the hip
            Pose q = Rest(t);
            q.arm[1] = L(20, 158, 0);
            q.arm[0] = L(-22, 42, 115);
            q.offset.x = 0.03f;
            q.roll = -6;
            q.leg[1] = L(0, 24, 5);
            return Hold(q, t);
        }
        case 351: {  // dance pose two: a half spin into arms up and bent
            Pose q = Rest(t);
            q.arm[0] = L(0, 88, -95), q.arm[1] = L(0, 88, -95);
            q.leg[0] = L(60, 6, 90);
            Pose r = Hold(q, t, 0.5f);
            // Replaces the yaw that Hold returned, so the turn runs by its own clock: from 0 to
            // 360 in 0.6 seconds.
            r.yaw = 360 * Smooth(t / 0.6f);
            return r;
        }
        case 352: {  // napping: sits and nods off
            Pose q = Sitting(t);
            q.headRoll = 24;
            q.headPitch = 18 + 5 * std::sin(t * 1.2f);
            q.lean = 6;
            q.prop = 4;
            return Hold(q, t, 0.6f);
        }
        case 405: {  // snowball throwing: wind up, throw
            Pose q = Rest(t);
            // Two phases with a short pause between them: winding up until 0.4 seconds, then the
            // throw from 0.45 to 0.6.
            float wind = Smooth(t / 0.4f), thr = Smooth((t - 0.45f) / 0.15f);
            // The inner Lerp takes the arm back to -120, and the outer carries it from there to
            // 120. While thr is 0 the outer one changes nothing. lean and yaw follow the same
            // pattern.
            q.arm[1] = L(Lerp(Lerp(0, -120, wind), 120, thr), 12, 20);
            q.arm[0] = L(Lerp(0, 50, wind), 20, 20);
            q.lean = Lerp(-10 * wind, 20, thr);
            q.yaw = Lerp(-25 * wind, 15, thr);
            q.leg[0] = L(20, 8, 10);
            // The ball changes from held to flying in the middle of the throw.
            q.prop = t < 0.55f ? 1 : 5;
            float fly = t - 0.55f;
            // An arc in seconds since the release: it leaves from 0.75 up and rises to about 0.89
            // after 0.24 seconds. BuildFigure reads propAt only for prop 5, so the values before
            // the release are not used.
            q.propAt = {-0.1f, 0.75f + 1.2f * fly - 2.5f * fly * fly, 0.25f + 3.0f * fly};
            return q;
        }
        case 450: {  // shivering with cold
            Pose q = Rest(t);
            q.arm[0] = L(62, -40, 112), q.arm[1] = L(58, -36, 118);
            q.lean = 12;
            q.headPitch = 10;
            q.leg[0] = L(0, -4, 18), q.leg[1] = L(0, -4, 18);
            Pose r = Hold(q, t, 0.2f);
            // Set after Hold, so the trembling has its full strength from the start. Its speed
            // differs from the roll's, which keeps the two from moving in step.
            r.offset.x = 0.007f * std::sin(t * 70);
            r.roll = 1.5f * std::sin(t * 55);
            return r;
        }
        case 451: {  // be ambitious: pointing far ahead
            Pose q = Rest(t);
            q.arm[1] = L(128, 18, 0);
            q.arm[0] = L(-20, 30, 100);
            q.headPitch = -14;
            q.leg[0] = L(18, 6, 10), q.leg[1] = L(-10, 6, 5);
            return Hold(q, t, 0.4f);
        }
        case 452: {  // bear pose: claws up, swaying
            Pose q = Rest(t);
            q.arm[0] = L(60, 55, -80), q.arm[1] = L(60, 55, -80);
            q.lean = 12;
            q.leg[0] = L(0, 18, 25), q.leg[1] = L(0, 18, 25);
            Pose r = Hold(q, t, 0.3f);
            r.roll = 8 * std::sin(t * 3);
            r.offset.x = 0.02f * std::sin(t * 3);
            return r;
        }
        default: return p;
    }
}

namespace {

// Appends to the caller's list, which it holds by reference, so a Builder must not outlive it.
struct Builder {
    std::vector<Part>& out;
    void Add(Mesh mesh, const Mat4& m, Color c, float gloss = 0.15f) { out.push_back({mesh, m, c, gloss, -1}); }
    // An ellipsoid of radii r at p in frame f, turned by q.
    void Ball(const Mat4& f, Vec3 p, Vec3 r, Color c, Quat q = {}, float gloss = 0.15f) {
        Add(Mesh::Sphere, f * Mat4::TRS(p, q, r), c, gloss);
    }
};

}  // namespace

// Each joint's frame is its parent's times a move and a turn, so what turns a parent carries all
// that hangs from it: root to hip to knee, and root to torso to shoulder, elbow, neck and head.
// Parts are added to out, which is not cleared.
void BuildFigure(const FigureLook& look, const Pose& pose, int face, std::vector<Part>& out) {
    Builder b{out};
    const Vec3 centre{0, 0.45f, 0};
    // Read from right to left: squash first, scaling from the ground so that the feet stay down,
    // then roll, pitch and yaw about a point 0.45 up, then the offset. Turning about the middle is
    // what lets the loop and the lying pose work with small offsets.
    Mat4 root = Mat4::Translate(pose.offset + centre) * Mat4::RotateY(pose.yaw) * Mat4::RotateX(pose.pitch) *
                Mat4::RotateZ(pose.roll) * Mat4::Translate(Vec3{0, 0, 0} - centre) * Mat4::Scale({1, pose.squash, 1});

    // legs
    for (int s = 0; s < 2; ++s) {
        float side = s == 0 ? 1.0f : -1.0f;  // left is +x when facing +z
        const Limb& l = pose.leg[s];
        // Multiplying the roll by side makes equal numbers spread both legs outward. The minus
        // sign turns a positive pitch forward.
        Mat4 hip = root * Mat4::Translate({0.07f * side, 0.27f, 0}) * Mat4::RotateZ(l.roll * side) * Mat4::RotateX(-l.pitch);
        Color legColor = look.outfit == Outfit::Robe ? look.bottom : look.skin;
        if (look.outfit == Outfit::Overalls) legColor = look.bottom;
        // Dress legs are bare, a robe's thighs match its top, and the rest wear the bottom colour.
        // Below the knee only the robe and the overalls keep cloth.
        Color thigh = look.outfit == Outfit::Dress ? look.skin : look.outfit == Outfit::Robe ? look.top : look.bottom;
        b.Ball(hip, {0, -0.065f, 0}, {0.062f, 0.085f, 0.062f}, thigh);
        // The sign is the reverse of the elbow's below, as knees fold backward.
        Mat4 knee = hip * Mat4::Translate({0, -0.125f, 0}) * Mat4::RotateX(l.bend);
        b.Ball(knee, {0, -0.05f, 0}, {0.054f, 0.07f, 0.054f}, legColor);
        b.Ball(knee, {0, -0.118f, 0.025f}, {0.066f, 0.045f, 0.092f}, look.shoes, {}, 0.35f);
    }

    Mat4 pelvis = root * Mat4::Translate({0, 0.27f, 0});
    // lean turns only what hangs from the torso. The legs hang from root, so the figure bows from
    // the hips with its feet in place.
    Mat4 torso = pelvis * Mat4::RotateX(pose.lean);

    // body by outfit
    switch (look.outfit) {
        case Outfit::Dress:
            b.Ball(torso, {0, 0.13f, 0}, {0.125f, 0.13f, 0.1f}, look.top);
            b.Add(Mesh::Cone, torso * Mat4::TRS({0, -0.07f, 0}, {}, {0.19f, 0.36f, 0.165f}), look.top);
            // The hem, slightly wider than the skirt so that its ring shows.
            b.Add(Mesh::Cylinder, torso * Mat4::TRS({0, -0.075f, 0}, {}, {0.192f, 0.02f, 0.167f}), look.accent);
            b.Ball(torso, {0, 0.2f, 0.085f}, {0.04f, 0.03f, 0.02f}, look.accent);
            break;
        case Outfit::Sailor:
            // The shirt is white, and so are the upper sleeves further down; the top colour goes
            // to the collar.
            b.Ball(torso, {0, 0.13f, 0}, {0.125f, 0.13f, 0.1f}, Color{0.97f, 0.97f, 0.98f, 1});
            b.Add(Mesh::Box, torso * Mat4::TRS({0, 0.2f, -0.06f}, Quat::AngleAxis(-15, {1, 0, 0}), {0.2f, 0.1f, 0.05f}), look.top);
            b.Ball(torso, {0, 0.17f, 0.098f}, {0.035f, 0.03f, 0.02f}, look.accent);
            b.Add(Mesh::Cone, torso * Mat4::TRS({0, -0.05f, 0}, {}, {0.17f, 0.22f, 0.15f}), look.bottom);
            break;
        case Outfit::Hoodie:
            b.Ball(torso, {0, 0.12f, 0}, {0.135f, 0.14f, 0.11f}, look.top);
            b.Ball(torso, {0, 0.06f, 0.09f}, {0.07f, 0.035f, 0.03f}, Shade(look.top, 0.85f));
            // The hood at the back of the neck. A second ball, added with the head below, moves
            // with it and fills the gap.
            b.Ball(torso, {0, 0.24f, -0.09f}, {0.11f, 0.06f, 0.06f}, Shade(look.top, 0.9f));
            b.Ball(torso, {0, -0.01f, 0}, {0.12f, 0.05f, 0.095f}, look.bottom);
            break;
        case Outfit::Overalls:
            b.Ball(torso, {0, 0.14f, 0}, {0.12f, 0.12f, 0.095f}, look.top);
            b.Ball(torso, {0, 0.06f, 0.005f}, {0.13f, 0.1f, 0.1f}, look.bottom);
            b.Ball(torso, {0, 0.11f, 0.062f}, {0.1f, 0.1f, 0.045f}, look.bottom);
            for (int s = -1; s <= 1; s += 2)
                b.Ball(torso, {0.04f * s, 0.16f, 0.1f}, {0.014f, 0.014f, 0.01f}, look.accent, {}, 0.7f);
            break;
        case Outfit::Robe:
            b.Ball(torso, {0, 0.13f, 0}, {0.13f, 0.135f, 0.105f}, look.top);
            // Starts 0.27 below the pelvis, which itself is 0.27 up, so the hem reaches the
            // ground.
            b.Add(Mesh::Cone, torso * Mat4::TRS({0, -0.27f, 0}, {}, {0.22f, 0.52f, 0.2f}), look.top);
            b.Add(Mesh::Cylinder, torso * Mat4::TRS({0, 0.06f, 0}, {}, {0.138f, 0.025f, 0.112f}), look.accent);
            break;
    }
    if (look.extra == Extra::Scarf)
        b.Add(Mesh::Torus, torso * Mat4::TRS({0, 0.255f, 0}, {}, {0.1f, 0.1f, 0.09f}), look.accent);

    // arms
    for (int s = 0; s < 2; ++s) {
        float side = s == 0 ? 1.0f : -1.0f;
        const Limb& l = pose.arm[s];
        // Hung from torso, so the arms follow every lean; the sides are mirrored as for the legs.
        Mat4 sh = torso * Mat4::Translate({0.125f * side, 0.215f, 0}) * Mat4::RotateZ(l.roll * side) * Mat4::RotateX(-l.pitch);
        bool longSleeve = look.outfit == Outfit::Hoodie || look.outfit == Outfit::Robe;
        b.Ball(sh, {0, -0.055f, 0}, {0.046f, 0.07f, 0.046f}, look.outfit == Outfit::Sailor ? Color{0.97f, 0.97f, 0.98f, 1} : look.top);
        Mat4 el = sh * Mat4::Translate({0, -0.105f, 0}) * Mat4::RotateX(-l.bend);
        b.Ball(el, {0, -0.045f, 0}, {0.04f, 0.058f, 0.04f}, longSleeve ? look.top : look.skin);
        b.Ball(el, {0, -0.1f, 0}, {0.046f, 0.046f, 0.046f}, look.skin);
        // Limb 1 is the right arm. The ball hangs in the elbow's frame and so goes with the hand
        // through the whole wind-up.
        if (s == 1 && pose.prop == 1) b.Ball(el, {0, -0.15f, 0}, {0.05f, 0.05f, 0.05f}, Color{0.97f, 0.99f, 1, 1}, {}, 0.3f);
    }

    // head
    Mat4 neck = torso * Mat4::Translate({0, 0.255f, 0});
    b.Ball(neck, {0, 0.0f, 0}, {0.045f, 0.04f, 0.045f}, look.skin);
    // The turns come before the lift of 0.2, so the head swings about the neck and not about its
    // own middle.
    Mat4 head = neck * Mat4::RotateY(pose.headYaw) * Mat4::RotateX(pose.headPitch) * Mat4::RotateZ(pose.headRoll) *
                Mat4::Translate({0, 0.2f, 0});
    const float R = 0.22f;
    Color hair = look.hairColor, hairDark = Shade(look.hairColor, 0.82f);
    if (look.outfit == Outfit::Hoodie) b.Ball(head, {0, -0.14f, -0.12f}, {0.16f, 0.09f, 0.1f}, Shade(look.top, 0.9f));
    // back hair first so that it sits behind
    switch (look.hair) {
        case Hair::Long: b.Ball(head, {0, -0.16f, -0.1f}, {0.235f, 0.3f, 0.13f}, hairDark); break;
        case Hair::TwinTails:
            for (int s = -1; s <= 1; s += 2) {
                b.Ball(head, {0.27f * s, -0.1f, -0.06f}, {0.075f, 0.2f, 0.075f}, hair, Quat::AngleAxis(-18.0f * s, {0, 0, 1}));
                b.Ball(head, {0.225f * s, 0.04f, -0.05f}, {0.035f, 0.035f, 0.035f}, look.accent, {}, 0.4f);
            }
            break;
        case Hair::Ponytail:
            b.Ball(head, {0, -0.06f, -0.27f}, {0.08f, 0.2f, 0.08f}, hair, Quat::AngleAxis(-28, {1, 0, 0}));
            b.Ball(head, {0, 0.07f, -0.22f}, {0.04f, 0.04f, 0.04f}, look.accent, {}, 0.4f);
            break;
        case Hair::Bob:
            for (int s = -1; s <= 1; s += 2) b.Ball(head, {0.19f * s, -0.08f, -0.01f}, {0.075f, 0.15f, 0.13f}, hair);
            break;
        case Hair::Buns:
            for (int s = -1; s <= 1; s += 2) b.Ball(head, {0.15f * s, 0.2f, -0.04f}, {0.085f, 0.085f, 0.085f}, hair);
            break;
        // Short and spiky hair have nothing behind the head; their cones are added after the cap.
        default: break;
    }
    b.Ball(head, {0, 0, 0}, {R, R * 0.96f, R * 0.97f}, look.skin, {}, 0.1f);
    Part f;
    f.mesh = Mesh::Face;
    // The same radii as the ball of skin above, so the face lies on its surface. Change both
    // together.
    f.m = head * Mat4::Scale({R, R * 0.96f, R * 0.97f});
    // The eye colour travels as the part's colour, for tinting the grey irises.
    f.color = look.eyes;
    f.face = face;
    // Pushed directly because Add has no argument for the face number.
    out.push_back(f);
    // ears
    for (int s = -1; s <= 1; s += 2) b.Ball(head, {0.215f * s, -0.02f, 0}, {0.03f, 0.045f, 0.035f}, look.skin);
    // the cap of hair and the fringe
    float capR = look.hair == Hair::Short || look.hair == Hair::Spiky ? 1.02f : 1.05f;
    // A ball larger than the skull but set back and up by 0.04. On top it reaches 0.27 against the
    // skin's 0.21; in front only about 0.19 against 0.21, so the face stays clear.
    b.Ball(head, {0, 0.04f, -0.04f}, {R * capR, R * capR, R * capR}, hair, {}, 0.25f);
    b.Ball(head, {0, 0.145f, 0.12f}, {0.19f, 0.075f, 0.1f}, hair, Quat::AngleAxis(-12, {1, 0, 0}), 0.25f);
    for (int s = -1; s <= 1; s += 2)
        b.Ball(head, {0.13f * s, 0.1f, 0.15f}, {0.06f, 0.09f, 0.05f}, hair, Quat::AngleAxis(20.0f * s, {0, 0, 1}), 0.25f);
    if (look.hair == Hair::Spiky) {
        for (int k = 0; k < 7; ++k) {
            // Seven spikes fan from -75 to 75 degrees in steps of 25.
            float a = -75 + k * 25.0f;
            Quat q = Quat::AngleAxis(a, {0, 0, 1}) * Quat::AngleAxis(-35, {1, 0, 0});
            // Turns the cone's own axis, so that each spike is moved out along the way it points.
            Vec3 dir = q.Rotate({0, 1, 0});
            b.Add(Mesh::Cone, head * Mat4::TRS(dir * 0.17f + Vec3{0, 0.03f, -0.04f}, q, {0.07f, 0.17f, 0.07f}), hair, 0.25f);
        }
    }
    if (look.hair == Hair::Short)
        b.Add(Mesh::Cone, head * Mat4::TRS({0, 0.24f, 0.02f}, Quat::AngleAxis(-25, {1, 0, 0}), {0.03f, 0.12f, 0.03f}), hair);

    // accessories
    switch (look.extra) {
        // Two loops at 0.06 either side of x = 0.12, tilted opposite ways, with a darker knot
        // between them.
        case Extra::Ribbon:
            for (int s = -1; s <= 1; s += 2)
                b.Ball(head, {0.12f + 0.06f * s, 0.23f, 0.03f}, {0.06f, 0.04f, 0.025f}, look.accent,
                       Quat::AngleAxis(20.0f * s, {0, 0, 1}), 0.3f);
            b.Ball(head, {0.12f, 0.23f, 0.04f}, {0.025f, 0.025f, 0.025f}, Shade(look.accent, 0.8f));
            break;
        case Extra::Cap:
            b.Ball(head, {0, 0.1f, -0.02f}, {0.24f, 0.17f, 0.24f}, look.accent, {}, 0.2f);
            b.Add(Mesh::Cylinder, head * Mat4::TRS({0, 0.1f, 0.18f}, Quat::AngleAxis(-8, {1, 0, 0}), {0.16f, 0.012f, 0.12f}),
                  Shade(look.accent, 0.85f));
            break;
        case Extra::Glasses:
            // The rings lie flat until the quarter turn about x makes them face forward.
            for (int s = -1; s <= 1; s += 2)
                b.Add(Mesh::Torus, head * Mat4::TRS({0.075f * s, -0.01f, 0.215f}, Quat::AngleAxis(90, {1, 0, 0}), {0.055f, 0.055f, 0.055f}),
                      Color{0.2f, 0.2f, 0.25f, 1}, 0.6f);
            break;
        case Extra::Flower:
            for (int k = 0; k < 5; ++k) {
                // Five petals 72 degrees apart make a full circle.
                float a = k * 72 * kDeg2Rad;
                b.Ball(head, {-0.17f + 0.035f * std::cos(a), 0.17f + 0.035f * std::sin(a), 0.1f}, {0.03f, 0.03f, 0.02f},
                       Color{1, 0.75f, 0.85f, 1});
            }
            b.Ball(head, {-0.17f, 0.17f, 0.11f}, {0.022f, 0.022f, 0.02f}, Color{1, 0.85f, 0.2f, 1});
            break;
        case Extra::CatEars:
            for (int s = -1; s <= 1; s += 2) {
                Quat q = Quat::AngleAxis(-22.0f * s, {0, 0, 1});
                b.Add(Mesh::Cone, head * Mat4::TRS({0.13f * s, 0.17f, -0.02f}, q, {0.07f, 0.14f, 0.05f}), hair, 0.25f);
                // The pink inner ear uses the same tilt but is smaller and set slightly forward,
                // so the hair-coloured cone frames it.
                b.Add(Mesh::Cone, head * Mat4::TRS({0.13f * s, 0.18f, 0.0f}, q, {0.04f, 0.1f, 0.035f}), Color{1, 0.75f, 0.8f, 1});
            }
            break;
        case Extra::Crown:
            b.Add(Mesh::Cylinder, head * Mat4::TRS({0, 0.22f, -0.02f}, {}, {0.1f, 0.04f, 0.1f}), Color{1, 0.82f, 0.25f, 1}, 0.9f);
            for (int k = 0; k < 5; ++k) {
                // Sine goes to x and cosine to z, so the first point stands at the front, above
                // the red gem.
                float a = k * 72 * kDeg2Rad;
                b.Add(Mesh::Cone, head * Mat4::TRS({0.085f * std::sin(a), 0.26f, -0.02f + 0.085f * std::cos(a)}, {}, {0.03f, 0.07f, 0.03f}),
                      Color{1, 0.82f, 0.25f, 1}, 0.9f);
            }
            b.Ball(head, {0, 0.24f, 0.085f}, {0.02f, 0.02f, 0.015f}, Color{0.9f, 0.2f, 0.35f, 1}, {}, 0.9f);
            break;
        default: break;
    }
    if (pose.tongue) b.Ball(head, {0.02f, -0.115f, 0.2f}, {0.03f, 0.022f, 0.02f}, Color{1, 0.45f, 0.55f, 1});

    // props that float
    Mat4 world = Mat4::Translate(pose.offset);
    // world holds only the pose's offset, so these props follow the figure about but stay upright
    // when it turns, leans or is squashed.
    if (pose.prop == 2) {  // a found item held high: a gold star gem
        Mat4 m = world * Mat4::TRS({0, 1.28f, 0.05f}, Quat::AngleAxis(45, {0, 0, 1}), {0.07f, 0.07f, 0.07f});
        b.Add(Mesh::Box, m, Color{1, 0.84f, 0.2f, 1}, 0.9f);
    } else if (pose.prop == 3) {
        for (int s = -1; s <= 1; s += 2)
            b.Ball(world, {0.03f * s + 0.25f, 1.1f, 0.1f}, {0.04f, 0.04f, 0.03f}, Color{1, 0.35f, 0.5f, 1}, {}, 0.4f);
        // Half a turn points the cone down; with the two balls above it, it makes a heart.
        b.Add(Mesh::Cone, world * Mat4::TRS({0.25f, 1.1f, 0.1f}, Quat::AngleAxis(180, {0, 0, 1}), {0.065f, 0.07f, 0.03f}),
              Color{1, 0.35f, 0.5f, 1}, 0.4f);
    } else if (pose.prop == 4) {
        // Each bubble is higher, further out and larger than the last, with radii of 0.02, 0.03
        // and 0.04.
        for (int k = 0; k < 3; ++k)
            b.Ball(world, {0.25f + 0.07f * k, 0.8f + 0.1f * k, 0.05f}, Vec3{1, 1, 0.3f} * (0.02f + 0.01f * k),
                   Color{0.85f, 0.9f, 1, 1});
    } else if (pose.prop == 5 && pose.propAt.z < 2.5f) {
        // Drawn until it is 2.5 ahead, which the throw in PoseFor reaches 0.75 seconds after the
        // release.
        b.Ball(world, pose.propAt, {0.05f, 0.05f, 0.05f}, Color{0.97f, 0.99f, 1, 1}, {}, 0.3f);
    }
}

}  // namespace platform::gl
