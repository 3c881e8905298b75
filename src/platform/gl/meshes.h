// The unit meshes every 3D part is drawn with: their vertex data (made
// without GL) and the vertex arrays they are uploaded into. Every closed
// mesh winds its outside anticlockwise, so back faces can be culled.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/gl/gl.h"
#include "platform/gl/mat4.h"

namespace platform::gl {

struct GpuMesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei count = 0;
};

struct MeshData {
    std::vector<float> v;  // pos3 normal3 uv2
    std::vector<uint16_t> i;
    void Vert(Vec3 p, Vec3 n, float u, float w) { v.insert(v.end(), {p.x, p.y, p.z, n.x, n.y, n.z, u, w}); }
    uint16_t Count() const { return uint16_t(v.size() / 8); }
};

// Unit sphere (radius 1 about the origin).
MeshData SphereData(int seg = 24, int rings = 16);
// The first `rows` rings of that sphere from the top: rows = rings / 2 is the
// dome above its equator (a hill: the ground hides the rest).
MeshData SphereRows(int seg, int rings, int rows);
// Unit box (-1..1 on each axis).
MeshData BoxData();
// Cylinder (y -1..1, radius 1) or cone (base radius 1 at y 0, apex at y 1).
MeshData RoundData(bool cone, int seg = 24);
// The front of a head: a patch of the unit sphere, a hair above its surface,
// with the face atlas mapped flat across it.
MeshData FaceData(int n = 14);
// Flat disc of radius 1 facing +y (the ground, shadows).
MeshData DiscData(int seg = 48);
// The unit disc as rings about its centre, the first at radius `first`, each
// `growth` times the last: fine near the centre, coarse at the rim, for
// what is lit per vertex across a wide floor.
MeshData GroundData(int seg = 48, float first = 0.25f / 220, float growth = 1.12f);
// Ring of radius 1 about +y, tube radius `minor`.
MeshData TorusData(int seg = 24, int tube = 8, float minor = 0.22f);

// Needs a current context.
GpuMesh Upload(const MeshData& d);

}  // namespace platform::gl
