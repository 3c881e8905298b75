// The procedural models: chibi figures and treasure chests, built as lists of
// simple solid parts (spheres, boxes, cylinders, cones) that the renderer
// draws. Nothing here touches GL, so the looks and poses can be tested and
// benchmarked without a window.
#pragma once
#include <string>
#include <vector>

#include "platform/gl/mat4.h"

namespace platform::gl {

enum class Mesh { Sphere, Box, Cylinder, Cone, Face, Disc, Torus };

struct Part {
    Mesh mesh = Mesh::Sphere;
    Mat4 m;           // model-local transform of the unit mesh
    Color color;
    float gloss = 0;  // 0 matte .. 1 metal
    int face = -1;    // Mesh::Face: which of the faces
    float glow = 0;   // 0 lit .. 1 shines by itself (gems, sparkles)
};

// ---- figures ------------------------------------------------------------

enum class Hair { Bob, TwinTails, Ponytail, Spiky, Long, Buns, Short };
enum class Outfit { Dress, Sailor, Hoodie, Overalls, Robe };
enum class Extra { None, Ribbon, Cap, Glasses, Flower, CatEars, Crown, Scarf };

struct FigureLook {
    Hair hair = Hair::Bob;
    Outfit outfit = Outfit::Dress;
    Extra extra = Extra::None;
    Color skin, hairColor, top, bottom, shoes, accent, eyes;
};

// The look of figure template `model` (0..54 are the kit's; any other number
// still gets a look). No two of the 55 are alike.
FigureLook LookFor(int model);
// A short description, for tests and readouts ("pink twin tails, sailor").
std::string Describe(const FigureLook& look);

// Joint angles of one moment of an animation, degrees.
struct Limb {
    float pitch = 0;  // forward (+) / back (-) swing
    float roll = 0;   // away from the body (+)
    float bend = 0;   // elbow / knee
};
struct Pose {
    Vec3 offset{0, 0, 0};        // root shift (on the spot: small)
    float yaw = 0, pitch = 0, roll = 0;  // whole body
    float lean = 0;              // upper body forward
    float headPitch = 0, headYaw = 0, headRoll = 0;
    Limb arm[2], leg[2];         // 0 left, 1 right
    float squash = 1;            // vertical squash and stretch
    bool tongue = false, wink = false;
    int prop = 0;                // 1 snowball in hand, 2 found item, 3 heart, 4 sleep bubbles, 5 snowball flying
    Vec3 propAt{0, 0, 0};        // where a flying prop is
};

// The pose of animation code `code`, `t` seconds after it started. Looping
// codes repeat; one-off codes play once and then hold their last pose.
Pose PoseFor(int code, double t);
// How long a one-off code takes before it holds (looping codes: one cycle).
double AnimLength(int code);

// The figure in its own space: feet at the origin, facing +z, about one
// unit tall.
void BuildFigure(const FigureLook& look, const Pose& pose, int face, std::vector<Part>& out);

// ---- chests ---------------------------------------------------------------

struct ChestLook {
    std::string name;
    Color body, band, lid, trim;
    float bodyGloss = 0, bandGloss = 0;
    int gems = 0;        // jewels on the front
    bool studs = false;  // rows of rivets
    bool crest = false;  // a star crest on the lid
    bool planks = false; // boards of a wooden chest
};
// Box order: 0 Bargain, 1 Basic, 2 Advanced, 3 Elite, 4 Bronze, 5 Silver, 6 Gold.
ChestLook ChestLookFor(int kind);
// A chest in its own space: standing on the origin, front toward +z, about
// one unit wide. The lid turns about its hinge by `lid`.
void BuildChest(const ChestLook& look, Quat lid, std::vector<Part>& out);
// Which of the seven looks a chest object is, from its name ("GoldBox",
// "Chest3", ...); unknown names give the Basic look.
int ChestKindFromName(const std::string& name);

}  // namespace platform::gl
