// Column-major 4x4 matrices for the renderer, in the layout GL expects.
#pragma once
#include <cmath>

#include "platform/math.h"

namespace platform::gl {

// Builds translation, scale, rotation, view and projection matrices and chains them by
// multiplication. Row r of column c sits at m[c * 4 + r] and points are columns, so in a * b the
// right-hand matrix acts first: TRS scales, then rotates, then translates. The default is the
// identity, so builders write just the entries that differ. Point takes w as 1 and drops the
// resulting w, which suits affine matrices but not Perspective.
struct Mat4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static Mat4 Identity() { return {}; }
    static Mat4 Translate(Vec3 t) {
        Mat4 r;
        r.m[12] = t.x, r.m[13] = t.y, r.m[14] = t.z;
        return r;
    }
    static Mat4 Scale(Vec3 s) {
        Mat4 r;
        r.m[0] = s.x, r.m[5] = s.y, r.m[10] = s.z;
        return r;
    }
    static Mat4 Rotate(Quat q) {
        Mat4 r;
        float x = q.x, y = q.y, z = q.z, w = q.w;
        // Holds for a unit quaternion. A quarter turn about z has z = w = 0.707, so m[0] = 0 and
        // m[1] = 1: the x axis lands on y.
        r.m[0] = 1 - 2 * (y * y + z * z), r.m[1] = 2 * (x * y + z * w), r.m[2] = 2 * (x * z - y * w);
        r.m[4] = 2 * (x * y - z * w), r.m[5] = 1 - 2 * (x * x + z * z), r.m[6] = 2 * (y * z + x * w);
        r.m[8] = 2 * (x * z + y * w), r.m[9] = 2 * (y * z - x * w), r.m[10] = 1 - 2 * (x * x + y * y);
        return r;
    }
    static Mat4 RotateX(float deg) { return Rotate(Quat::AngleAxis(deg, {1, 0, 0})); }
    static Mat4 RotateY(float deg) { return Rotate(Quat::AngleAxis(deg, {0, 1, 0})); }
    static Mat4 RotateZ(float deg) { return Rotate(Quat::AngleAxis(deg, {0, 0, 1})); }
    static Mat4 TRS(Vec3 t, Quat q, Vec3 s) { return Translate(t) * Rotate(q) * Scale(s); }

    static Mat4 Perspective(float fovYDeg, float aspect, float znear, float zfar) {
        Mat4 r;
        float f = 1.0f / std::tan(fovYDeg * kDeg2Rad * 0.5f);
        r.m[0] = f / aspect, r.m[5] = f;
        // m[11] = -1 puts -z into w, so after the divide z = -znear lands at -1 and z = -zfar at
        // 1.
        r.m[10] = (zfar + znear) / (znear - zfar), r.m[11] = -1;
        r.m[14] = 2 * zfar * znear / (znear - zfar), r.m[15] = 0;
        return r;
    }
    static Mat4 LookAt(Vec3 eye, Vec3 target, Vec3 up) {
        Vec3 f = Normalize(target - eye);
        // Looking almost along up leaves the cross product below near zero, with no usable
        // sideways direction, so another up is taken.
        if (std::fabs(Dot(f, up)) > 0.999f) up = {0, 0, 1};
        Vec3 s = Normalize(Cross(f, up));
        Vec3 u = Cross(s, f);
        Mat4 r;
        r.m[0] = s.x, r.m[4] = s.y, r.m[8] = s.z;
        r.m[1] = u.x, r.m[5] = u.y, r.m[9] = u.z;
        r.m[2] = -f.x, r.m[6] = -f.y, r.m[10] = -f.z;
        // Moves the eye to the origin; the target then lies on the negative z axis.
        r.m[12] = -Dot(s, eye), r.m[13] = -Dot(u, eye), r.m[14] = Dot(f, eye);
        return r;
    }
    static Vec3 Normalize(Vec3 v) {
        float l = v.Length();
        return l > 0 ? v * (1.0f / l) : Vec3{0, 0, 1};
    }

    friend Mat4 operator*(const Mat4& a, const Mat4& b) {
        Mat4 r;
        for (int c = 0; c < 4; ++c)
            for (int row = 0; row < 4; ++row) {
                float s = 0;
                for (int k = 0; k < 4; ++k) s += a.m[k * 4 + row] * b.m[c * 4 + k];
                r.m[c * 4 + row] = s;
            }
        return r;
    }
    Vec3 Point(Vec3 p) const {
        return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
    }
};

}  // namespace platform::gl
