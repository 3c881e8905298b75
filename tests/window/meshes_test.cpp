// The unit meshes: the 3D pass culls back faces, so every triangle must wind
// anticlockwise seen from outside (a triangle wound the other way is a hole
// in a figure); the hill's dome and the ground's rings must cover what the
// meshes they stand in for covered.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/gl/meshes.h"

using namespace platform;
using namespace platform::gl;

namespace {

Vec3 At(const MeshData& m, uint16_t i) { return {m.v[i * 8u], m.v[i * 8u + 1], m.v[i * 8u + 2]}; }
Vec3 NormalAt(const MeshData& m, uint16_t i) { return {m.v[i * 8u + 3], m.v[i * 8u + 4], m.v[i * 8u + 5]}; }

// Triangles whose winding disagrees with the normals at their corners, and
// those too thin to tell.
int WrongWay(const MeshData& m) {
    int wrong = 0;
    for (size_t t = 0; t + 2 < m.i.size(); t += 3) {
        Vec3 a = At(m, m.i[t]), b = At(m, m.i[t + 1]), c = At(m, m.i[t + 2]);
        Vec3 face = Cross(b - a, c - a);
        if (face.Length() <= 1e-4f * (b - a).Length() * (c - a).Length()) continue;  // a sliver at a pole
        Vec3 n = NormalAt(m, m.i[t]) + NormalAt(m, m.i[t + 1]) + NormalAt(m, m.i[t + 2]);
        wrong += Dot(face, n) <= 0;
    }
    return wrong;
}

}  // namespace

TEST(Meshes, EveryTriangleWindsAnticlockwiseSeenFromOutside) {
    struct Case {
        const char* name;
        MeshData mesh;
    } cases[] = {{"sphere", SphereData()},        {"small sphere", SphereData(10, 7)}, {"box", BoxData()},
                 {"cylinder", RoundData(false)},  {"cone", RoundData(true)},           {"face", FaceData()},
                 {"disc", DiscData()},            {"torus", TorusData()},              {"dome", SphereRows(24, 16, 8)},
                 {"ground", GroundData()}};
    for (const auto& c : cases) {
        ASSERT_FALSE(c.mesh.i.empty()) << c.name;
        EXPECT_EQ(WrongWay(c.mesh), 0) << c.name;
    }
}

TEST(Meshes, TheDomeIsTheSpheresTopHalfAndTheGroundCoversTheDisc) {
    MeshData sphere = SphereData(24, 16), dome = SphereRows(24, 16, 8);
    // the same vertices as the sphere's, down to its equator and no further
    ASSERT_EQ(dome.v.size(), size_t(9 * 25 * 8));
    for (size_t k = 0; k < dome.v.size(); ++k) ASSERT_EQ(dome.v[k], sphere.v[k]);
    float lowest = 1;
    for (size_t k = 1; k < dome.v.size(); k += 8) lowest = std::min(lowest, dome.v[k]);
    EXPECT_NEAR(lowest, 0, 1e-6f);
    EXPECT_EQ(dome.i.size(), sphere.i.size() / 2);

    // rings about the centre, fine near it, out to radius 1; the area of
    // its triangles is the disc's (a 48-gon's)
    MeshData ground = GroundData(48, 0.25f / 220, 1.12f);
    float area = 0, outer = 0, nearest = 1;
    for (size_t t = 0; t < ground.i.size(); t += 3) {
        Vec3 a = At(ground, ground.i[t]), b = At(ground, ground.i[t + 1]), c = At(ground, ground.i[t + 2]);
        area += Cross(b - a, c - a).Length() * 0.5f;
    }
    for (size_t k = 0; k < ground.v.size(); k += 8) {
        float r = std::hypot(ground.v[k], ground.v[k + 2]);
        outer = std::max(outer, r);
        if (r > 0) nearest = std::min(nearest, r);
    }
    EXPECT_NEAR(outer, 1, 1e-6f);
    EXPECT_NEAR(nearest, 0.25f / 220, 1e-7f);
    EXPECT_NEAR(area, 0.5f * 48 * std::sin(2 * kPi / 48), 1e-3f);
    EXPECT_LT(ground.v.size() / 8, 65536u);  // 16-bit indices
}
