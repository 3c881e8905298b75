// Faces painted with signed distances so that their edges come out smooth at
// any size; one pass a shape, back to front.
#include "platform/gl/faces.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace platform::gl {

namespace {

// A point or a difference of points in face units: x and y run from 0 to 1 across one face, with y
// pointing down.
struct P {
    float x, y;
};
float Len(P p) { return std::sqrt(p.x * p.x + p.y * p.y); }

// Negative inside, zero on the rim. Exact for a circle; otherwise it reads short along the longer
// axis. With radii 0.1 and 0.05, a point 0.15 to the right gives 0.5 * 0.05 = 0.025, though the
// rim is 0.05 away.
float Ellipse(P p, P c, float rx, float ry) {
    P q{(p.x - c.x) / rx, (p.y - c.y) / ry};
    return (Len(q) - 1) * std::min(rx, ry);
}
float Segment(P p, P a, P b, float hw) {
    P ab{b.x - a.x, b.y - a.y}, ap{p.x - a.x, p.y - a.y};
    // t is the nearest spot along the segment, held to its ends, which gives round caps. The 1e-9
    // keeps a == b from dividing by zero and leaves a dot of radius hw.
    float t = std::clamp((ap.x * ab.x + ap.y * ab.y) / (ab.x * ab.x + ab.y * ab.y + 1e-9f), 0.0f, 1.0f);
    return Len({ap.x - ab.x * t, ap.y - ab.y * t}) - hw;
}
// An arc of a circle (angles in degrees, y pointing down, so 0..180 is the
// lower half), drawn as a line of half width hw.
float Arc(P p, P c, float r, float a0, float a1, float hw) {
    // atan2 gives -180..180, so the loops below bring the angle into the turn that starts at a0.
    // Straight up is -90, which for an arc of 200..340 becomes 270 and lies on it.
    float a = std::atan2(p.y - c.y, p.x - c.x) * 180 / 3.14159265f;
    while (a < a0) a += 360;
    while (a > a0 + 360) a -= 360;
    if (a <= a1) return std::fabs(Len({p.x - c.x, p.y - c.y}) - r) - hw;
    auto end = [&](float deg) {
        float t = deg * 3.14159265f / 180;
        return P{c.x + r * std::cos(t), c.y + r * std::sin(t)};
    };
    // Past a1 the nearer end point decides the distance, so the arc has round caps too.
    P e0 = end(a0), e1 = end(a1);
    return std::min(Len({p.x - e0.x, p.y - e0.y}), Len({p.x - e1.x, p.y - e1.y})) - hw;
}

// Writes to one face's square of the shared atlas. px is the whole atlas, held by reference, and
// x0 is the square's left column.
struct Canvas {
    std::vector<uint8_t>& px;
    int x0;
    // Evaluates sdf at every pixel of the square and lays the colour over what is there, so the
    // order of the calls is the order of the layers.
    void Paint(const std::function<float(P)>& sdf, uint8_t r, uint8_t g, uint8_t b, float alpha = 1) {
        const float pix = 1.0f / kFaceSize;
        for (int y = 0; y < kFaceSize; ++y)
            for (int x = 0; x < kFaceSize; ++x) {
                P p{(x + 0.5f) * pix, (y + 0.5f) * pix};
                float d = sdf(p);
                // Coverage falls from 1 to 0 over one pixel about the edge: half a pixel inside
                // gives 1, on the edge 0.5, half a pixel outside 0.
                float cov = std::clamp(0.5f - d / pix, 0.0f, 1.0f) * alpha;
                if (cov <= 0) continue;
                // Rows are a full atlas apart, but x stays below kFaceSize, so a shape that
                // reaches past its square is cut off there instead of entering the next face.
                uint8_t* q = &px[size_t((y * kFaceAtlasWidth + x0 + x) * 4)];
                // Colours are stored without alpha multiplied in, so mix divides by the new alpha.
                // Blush of 0.45 on an empty pixel keeps its full 255 red and stores an alpha of
                // 115.
                float da = q[3] / 255.0f, oa = cov + da * (1 - cov);
                auto mix = [&](uint8_t dst, uint8_t src) {
                    return uint8_t(std::lround((src * cov + dst * da * (1 - cov)) / std::max(oa, 1e-6f)));
                };
                q[0] = mix(q[0], r), q[1] = mix(q[1], g), q[2] = mix(q[2], b);
                q[3] = uint8_t(std::lround(oa * 255));
            }
    }
};

constexpr uint8_t kInk[3] = {46, 30, 38};
constexpr float ey = 0.55f, lx = 0.31f, rx = 0.69f;  // eye line and the two eyes
// About 2 pixels at a face size of 128, so lines are some 4 pixels thick.
constexpr float line = 0.016f;                        // stroke half width

void Blush(Canvas& c) {
    for (float x : {0.2f, 0.8f}) c.Paint([x](P p) { return Ellipse(p, {x, 0.7f}, 0.08f, 0.04f); }, 255, 130, 150, 0.45f);
}

// An open anime eye: dark rim, tinted iris, pupil and two highlights.
void OpenEye(Canvas& c, float x, float y, float sx = 1, float sy = 1) {
    // sx and sy squash the eye about its centre; the layers must stay in this order, each covering
    // part of the last.
    c.Paint([=](P p) { return Ellipse(p, {x, y}, 0.1f * sx, 0.135f * sy); }, kInk[0], kInk[1], kInk[2]);
    // Sits 0.014 lower than the rim, which leaves 0.039 of dark above it and 0.011 below, like a
    // heavy upper lash.
    c.Paint([=](P p) { return Ellipse(p, {x, y + 0.014f * sy}, 0.08f * sx, 0.11f * sy); }, 128, 128, 128);
    c.Paint([=](P p) { return Ellipse(p, {x, y + 0.025f * sy}, 0.04f * sx, 0.058f * sy); }, kInk[0], kInk[1], kInk[2]);
    // Only the position of the highlights follows sx and sy; their radii do not, so they stay
    // round in a squashed eye.
    c.Paint([=](P p) { return Ellipse(p, {x - 0.035f * sx, y - 0.045f * sy}, 0.03f, 0.032f); }, 255, 255, 255);
    c.Paint([=](P p) { return Ellipse(p, {x + 0.03f * sx, y + 0.05f * sy}, 0.013f, 0.013f); }, 255, 255, 255);
}

// Blush goes down first, under the features. A number without a case gets the neutral face.
void PaintFace(Canvas& c, int face) {
    auto ink = [&](std::function<float(P)> f) { c.Paint(f, kInk[0], kInk[1], kInk[2]); };
    Blush(c);
    switch (face) {
        case 1: {  // angry: slanted brows cut the eyes, a frown
            OpenEye(c, lx, ey + 0.02f, 1, 0.85f);
            OpenEye(c, rx, ey + 0.02f, 1, 0.85f);
            // the lids: skin-free cut drawn as thick brow bars
            ink([](P p) { return Segment(p, {0.19f, 0.36f}, {0.43f, 0.47f}, 0.028f); });
            // y points down, so the inner end at 0.47 is lower than the outer at 0.36 and the brow
            // slants towards the nose.
            ink([](P p) { return Segment(p, {0.81f, 0.36f}, {0.57f, 0.47f}, 0.028f); });
            // Angles of 180..360 are the upper half of the circle, so this mouth bends into a
            // frown; the smiles use 0..180.
            ink([](P p) { return Arc(p, {0.5f, 0.86f}, 0.07f, 205, 335, line); });
            break;
        }
        case 2: {  // eyes shut, calm
            for (float x : {lx, rx}) ink([x](P p) { return Arc(p, {x, 0.52f}, 0.075f, 20, 160, 0.02f); });
            ink([](P p) { return Arc(p, {0.5f, 0.74f}, 0.04f, 30, 150, line); });
            break;
        }
        case 3: {  // dizzy: swirling eyes, a wobbly mouth
            for (float x : {lx, rx}) {
                // A spiral of two turns in 48 short segments, its radius growing from 0.01 to
                // 0.095. The least distance to them joins all the segments into one stroke,
                // painted in a single pass.
                ink([x](P p) {
                    float best = 1e9f;
                    P prev{x, 0.55f};
                    for (int k = 1; k <= 48; ++k) {
                        float th = k / 48.0f * 4 * 3.14159265f;
                        float r = 0.01f + 0.085f * th / (4 * 3.14159265f);
                        P q{x + r * std::cos(th), 0.55f + r * std::sin(th)};
                        best = std::min(best, Segment(p, prev, q, 0.012f));
                        prev = q;
                    }
                    return best;
                });
            }
            // The same joining of segments, here along two periods of a sine between x = 0.4 and
            // 0.6.
            ink([](P p) {
                float best = 1e9f;
                P prev{0.4f, 0.8f};
                for (int k = 1; k <= 16; ++k) {
                    float x = 0.4f + 0.2f * k / 16.0f;
                    P q{x, 0.8f + 0.02f * std::sin(k / 16.0f * 4 * 3.14159265f)};
                    best = std::min(best, Segment(p, prev, q, 0.013f));
                    prev = q;
                }
                return best;
            });
            break;
        }
        case 4: {  // sad: drooping brows, a tear, a frown
            OpenEye(c, lx, ey + 0.03f, 0.9f, 0.85f);
            OpenEye(c, rx, ey + 0.03f, 0.9f, 0.85f);
            ink([](P p) { return Segment(p, {0.2f, 0.37f}, {0.41f, 0.31f}, 0.016f); });
            ink([](P p) { return Segment(p, {0.8f, 0.37f}, {0.59f, 0.31f}, 0.016f); });
            // min joins two shapes: the drop and the short stalk above it.
            c.Paint([](P p) { return std::min(Ellipse(p, {0.24f, 0.74f}, 0.03f, 0.045f), Segment(p, {0.24f, 0.68f}, {0.24f, 0.7f}, 0.012f)); },
                    110, 190, 255, 0.9f);
            ink([](P p) { return Arc(p, {0.5f, 0.88f}, 0.065f, 210, 330, line); });
            break;
        }
        case 5: {  // smiling: happy closed eyes, an open laughing mouth
            for (float x : {lx, rx}) ink([x](P p) { return Arc(p, {x, 0.6f}, 0.075f, 200, 340, 0.022f); });
            // max keeps only what lies in both shapes. 0.72 - p.y is negative below that line, so
            // the disc is cut to its lower half.
            c.Paint([](P p) { return std::max(Ellipse(p, {0.5f, 0.72f}, 0.1f, 0.1f), 0.72f - p.y); }, 150, 40, 60);
            // Cutting the tongue with the same disc keeps it within the mouth: alone it would
            // reach 0.83, while the mouth ends at 0.82.
            c.Paint([](P p) { return std::max(Ellipse(p, {0.5f, 0.8f}, 0.055f, 0.03f), Ellipse(p, {0.5f, 0.72f}, 0.1f, 0.1f)); },
                    255, 120, 140);
            break;
        }
        case 6: {  // surprised: wide round eyes, raised brows, an O
            for (float x : {lx, rx}) {
                c.Paint([x](P p) { return Ellipse(p, {x, ey}, 0.1f, 0.12f); }, kInk[0], kInk[1], kInk[2]);
                c.Paint([x](P p) { return Ellipse(p, {x, ey}, 0.082f, 0.102f); }, 255, 255, 255);
                c.Paint([x](P p) { return Ellipse(p, {x, ey + 0.01f}, 0.038f, 0.045f); }, 128, 128, 128);
                c.Paint([x](P p) { return Ellipse(p, {x, ey + 0.01f}, 0.018f, 0.022f); }, kInk[0], kInk[1], kInk[2]);
                ink([x](P p) { return Arc(p, {x, 0.36f}, 0.08f, 220, 320, 0.014f); });
            }
            c.Paint([](P p) { return Ellipse(p, {0.5f, 0.81f}, 0.045f, 0.06f); }, 150, 40, 60);
            break;
        }
        default: {  // neutral: open eyes, a small smile
            OpenEye(c, lx, ey);
            OpenEye(c, rx, ey);
            ink([](P p) { return Arc(p, {0.5f, 0.74f}, 0.05f, 25, 155, line); });
            break;
        }
    }
}

}  // namespace

std::vector<uint8_t> PaintFaceAtlas() {
    // Starts with alpha 0 all over, so whatever no shape touches stays transparent.
    std::vector<uint8_t> px(size_t(kFaceAtlasWidth) * kFaceSize * 4, 0);
    for (int f = 0; f < 7; ++f) {
        Canvas c{px, f * kFaceSize};
        PaintFace(c, f);
    }
    return px;
}

}  // namespace platform::gl
