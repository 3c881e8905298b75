// The unit meshes the 3D pass draws every part with (sphere, box, cylinder,
// cone, face patch, disc, torus): their vertices made here, and their upload
// into vertex arrays.
#include "platform/gl/meshes.h"

#include <algorithm>
#include <cmath>

namespace platform::gl {

// Generates unit shapes as plain vertex and index arrays, and copies such arrays into GL buffers.
// The builders add vertices first and then join them by position in the list, so the index
// arithmetic depends on the exact order of the Vert calls. Triangles run counter-clockwise seen
// from the side their normals face. Indices are 16 bits wide, so a mesh must stay within 65536
// vertices. Upload is the one step that needs a current GL context.
MeshData SphereData(int seg, int rings) { return SphereRows(seg, rings, rings); }

// The first `rows` rings of a sphere of `rings`, from the top.
MeshData SphereRows(int seg, int rings, int rows) {
    MeshData m;
    for (int r = 0; r <= rows; ++r) {
        // Divides by rings, not rows, so a partial sphere keeps the full one's spacing: 8 rows of
        // 16 rings stop at the equator, with v at 0.5.
        float th = kPi * r / rings;
        // The column at s == seg repeats the first position but carries u = 1, so the texture does
        // not run backwards across the seam.
        for (int s = 0; s <= seg; ++s) {
            float ph = 2 * kPi * s / seg;
            Vec3 p{std::sin(th) * std::sin(ph), std::cos(th), std::sin(th) * std::cos(ph)};
            m.Vert(p, p, float(s) / seg, float(r) / rings);
        }
    }
    for (int r = 0; r < rows; ++r)
        for (int s = 0; s < seg; ++s) {
            // A ring holds seg + 1 vertices, so b lies right below a. With seg = 8, r = 1 and s =
            // 2, a is 11 and b is 20.
            uint16_t a = uint16_t(r * (seg + 1) + s), b = uint16_t(a + seg + 1);
            m.i.insert(m.i.end(), {a, b, uint16_t(a + 1), uint16_t(a + 1), b, uint16_t(b + 1)});
        }
    return m;
}

MeshData BoxData() {
    MeshData m;
    const Vec3 n[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (auto f : n) {
        // Picks an axis at right angles to the normal. As v = f x u, the corners (-,-), (+,-),
        // (+,+), (-,+) go counter-clockwise seen from outside.
        Vec3 u = std::fabs(f.y) > 0.5f ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
        Vec3 v = Cross(f, u);
        uint16_t b = m.Count();
        for (int k = 0; k < 4; ++k) {
            float a = (k == 1 || k == 2) ? 1.0f : -1.0f, c = (k >= 2) ? 1.0f : -1.0f;
            m.Vert(f + u * a + v * c, f, a * 0.5f + 0.5f, c * 0.5f + 0.5f);
        }
        m.i.insert(m.i.end(), {b, uint16_t(b + 1), uint16_t(b + 2), b, uint16_t(b + 2), uint16_t(b + 3)});
    }
    return m;
}

// Cylinder (y -1..1, radius 1) or cone (base radius 1 at y 0, apex at y 1).
MeshData RoundData(bool cone, int seg) {
    MeshData m;
    float y0 = cone ? 0.0f : -1.0f, y1 = 1.0f;
    // Vertices go in bottom, top pairs. A cone repeats its apex for each step so that each copy
    // can have its own side normal; the second triangle of each quad then has no area.
    for (int s = 0; s <= seg; ++s) {
        float a = 2 * kPi * s / seg;
        Vec3 d{std::sin(a), 0, std::cos(a)};
        Vec3 nrm = cone ? Mat4::Normalize(Vec3{d.x, 0.7f, d.z}) : d;
        m.Vert({d.x, y0, d.z}, nrm, float(s) / seg, 1);
        m.Vert(cone ? Vec3{0, y1, 0} : Vec3{d.x, y1, d.z}, nrm, float(s) / seg, 0);
    }
    for (int s = 0; s < seg; ++s) {
        uint16_t a = uint16_t(s * 2);
        m.i.insert(m.i.end(), {a, uint16_t(a + 2), uint16_t(a + 1), uint16_t(a + 1), uint16_t(a + 2), uint16_t(a + 3)});
    }
    // Caps get their own rim vertices because their normals point along y, not outwards as on the
    // side. A cone has just the bottom cap.
    for (int cap = 0; cap < (cone ? 1 : 2); ++cap) {
        float y = cap == 0 ? y0 : y1;
        Vec3 nrm{0, cap == 0 ? -1.0f : 1.0f, 0};
        uint16_t c = m.Count();
        m.Vert({0, y, 0}, nrm, 0.5f, 0.5f);
        for (int s = 0; s <= seg; ++s) {
            float a = 2 * kPi * s / seg;
            m.Vert({std::sin(a), y, std::cos(a)}, nrm, 0.5f + 0.5f * std::sin(a), 0.5f + 0.5f * std::cos(a));
        }
        for (int s = 0; s < seg; ++s) {
            uint16_t p = uint16_t(c + 1 + s);
            // The rim runs counter-clockwise seen from above, so the bottom cap swaps two corners
            // to face down.
            if (cap == 0) m.i.insert(m.i.end(), {c, uint16_t(p + 1), p});
            else m.i.insert(m.i.end(), {c, p, uint16_t(p + 1)});
        }
    }
    return m;
}

// The front of a head: a patch of the unit sphere, a hair above its surface,
// with the face atlas mapped flat across it.
MeshData FaceData(int n) {
    MeshData m;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            float u = i / float(n), v = j / float(n);
            // px spans -0.54 to 0.54 and py runs from 0.34 down to -0.74, so the patch sits low on
            // the sphere. At the bottom corners 1 - 0.29 - 0.55 leaves about 0.16; the 0.02 floor
            // keeps the root real if the patch is widened.
            float px = (u - 0.5f) * 1.08f, py = (0.5f - v) * 1.08f - 0.2f;
            float zz = std::sqrt(std::max(0.02f, 1 - px * px - py * py));
            Vec3 p{px, py, zz};
            m.Vert(p * 1.012f, Mat4::Normalize(p), u, v);
        }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            uint16_t a = uint16_t(j * (n + 1) + i), b = uint16_t(a + n + 1);
            m.i.insert(m.i.end(), {a, b, uint16_t(a + 1), uint16_t(a + 1), b, uint16_t(b + 1)});
        }
    return m;
}

MeshData DiscData(int seg) {
    MeshData m;
    m.Vert({0, 0, 0}, {0, 1, 0}, 0.5f, 0.5f);
    for (int s = 0; s <= seg; ++s) {
        float a = 2 * kPi * s / seg;
        m.Vert({std::sin(a), 0, std::cos(a)}, {0, 1, 0}, 0.5f + 0.5f * std::sin(a), 0.5f + 0.5f * std::cos(a));
    }
    for (int s = 0; s < seg; ++s) m.i.insert(m.i.end(), {0, uint16_t(1 + s), uint16_t(2 + s)});
    return m;
}

MeshData TorusData(int seg, int tube, float minor) {
    MeshData m;
    for (int s = 0; s <= seg; ++s) {
        float a = 2 * kPi * s / seg;
        Vec3 c{std::sin(a), 0, std::cos(a)};
        for (int t = 0; t <= tube; ++t) {
            float b = 2 * kPi * t / tube;
            // The ring through the tube's centre has radius 1, so the torus reaches out to 1 +
            // minor.
            Vec3 n = c * std::cos(b) + Vec3{0, std::sin(b), 0};
            m.Vert(c + n * minor, n, float(s) / seg, float(t) / tube);
        }
    }
    for (int s = 0; s < seg; ++s)
        for (int t = 0; t < tube; ++t) {
            uint16_t a = uint16_t(s * (tube + 1) + t), b = uint16_t(a + tube + 1);
            m.i.insert(m.i.end(), {a, b, uint16_t(a + 1), uint16_t(a + 1), b, uint16_t(b + 1)});
        }
    return m;
}

MeshData GroundData(int seg, float first, float growth) {
    MeshData m;
    m.Vert({0, 0, 0}, {0, 1, 0}, 0.5f, 0.5f);
    std::vector<float> radii;
    // Rings widen by a constant factor and the last is exactly 1: first = 0.25 and growth = 2 give
    // 0.25, 0.5, 1. The loop ends only if first is above 0 and growth above 1, or first is already
    // 1 or more.
    for (float r = first; r < 1; r *= growth) radii.push_back(r);
    radii.push_back(1);
    for (float r : radii)
        for (int s = 0; s <= seg; ++s) {
            float a = 2 * kPi * s / seg;
            m.Vert({r * std::sin(a), 0, r * std::cos(a)}, {0, 1, 0}, 0.5f + 0.5f * r * std::sin(a), 0.5f + 0.5f * r * std::cos(a));
        }
    for (int s = 0; s < seg; ++s) m.i.insert(m.i.end(), {0, uint16_t(1 + s), uint16_t(2 + s)});
    for (size_t k = 0; k + 1 < radii.size(); ++k)
        for (int s = 0; s < seg; ++s) {
            // The leading 1 skips the centre vertex; a is on the inner ring and b on the next one
            // out.
            uint16_t a = uint16_t(1 + k * (seg + 1) + s), b = uint16_t(a + seg + 1);
            m.i.insert(m.i.end(), {a, b, uint16_t(a + 1), uint16_t(a + 1), b, uint16_t(b + 1)});
        }
    return m;
}

GpuMesh Upload(const MeshData& d) {
    GpuMesh g;
    glGenVertexArrays(1, &g.vao);
    glBindVertexArray(g.vao);
    glGenBuffers(1, &g.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(d.v.size() * sizeof(float)), d.v.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &g.ibo);
    // The vertex array records this binding, so it must be bound before and released before any
    // other index buffer is bound.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(d.i.size() * 2), d.i.data(), GL_STATIC_DRAW);
    for (int a = 0; a < 3; ++a) glEnableVertexAttribArray(GLuint(a));
    // A vertex is 8 floats, 32 bytes: position at 0, normal at 12, texture coordinates at 24.
    // Attribute numbers 0 to 2 must match the shaders' inputs.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(0));
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(12));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(24));
    glBindVertexArray(0);
    g.count = GLsizei(d.i.size());
    return g;
}

}  // namespace platform::gl
