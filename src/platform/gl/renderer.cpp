#include "platform/gl/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <future>
#include <unordered_map>

#include "platform/gl/faces.h"
#include "platform/gl/font.h"
#include "platform/gl/gl.h"
#include "platform/gl/leak_pause.h"
#include "platform/gl/mat4.h"
#include "platform/gl/models.h"
#include "platform/gl/shaders.h"
#include "platform/time.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace platform::gl {

std::string FindFontDir(const std::string& assetsDir) {
    for (std::string d : {assetsDir + "/fonts", std::string("/usr/share/fonts/truetype/dejavu")}) {
        std::ifstream f(d + "/DejaVuSans.ttf");
        if (f) return d;
    }
    return "/usr/share/fonts/truetype/dejavu";
}

namespace {

GLuint Compile(GLenum kind, const char* src, std::string& err) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        err += log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

GLuint Program(const char* vs, const char* fs, std::string& err) {
    GLuint v = Compile(GL_VERTEX_SHADER, vs, err), f = Compile(GL_FRAGMENT_SHADER, fs, err);
    if (!v || !f) return 0;
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        err += log;
        return 0;
    }
    return p;
}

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

MeshData SphereData(int seg = 24, int rings = 16) {
    MeshData m;
    for (int r = 0; r <= rings; ++r) {
        float th = kPi * r / rings;
        for (int s = 0; s <= seg; ++s) {
            float ph = 2 * kPi * s / seg;
            Vec3 p{std::sin(th) * std::sin(ph), std::cos(th), std::sin(th) * std::cos(ph)};
            m.Vert(p, p, float(s) / seg, float(r) / rings);
        }
    }
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < seg; ++s) {
            uint16_t a = uint16_t(r * (seg + 1) + s), b = uint16_t(a + seg + 1);
            m.i.insert(m.i.end(), {a, b, uint16_t(a + 1), uint16_t(a + 1), b, uint16_t(b + 1)});
        }
    return m;
}

MeshData BoxData() {
    MeshData m;
    const Vec3 n[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (auto f : n) {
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
MeshData RoundData(bool cone, int seg = 24) {
    MeshData m;
    float y0 = cone ? 0.0f : -1.0f, y1 = 1.0f;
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
            if (cap == 0) m.i.insert(m.i.end(), {c, uint16_t(p + 1), p});
            else m.i.insert(m.i.end(), {c, p, uint16_t(p + 1)});
        }
    }
    return m;
}

// The front of a head: a patch of the unit sphere, a hair above its surface,
// with the face atlas mapped flat across it.
MeshData FaceData(int n = 14) {
    MeshData m;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            float u = i / float(n), v = j / float(n);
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

MeshData DiscData(int seg = 48) {
    MeshData m;
    m.Vert({0, 0, 0}, {0, 1, 0}, 0.5f, 0.5f);
    for (int s = 0; s <= seg; ++s) {
        float a = 2 * kPi * s / seg;
        m.Vert({std::sin(a), 0, std::cos(a)}, {0, 1, 0}, 0.5f + 0.5f * std::sin(a), 0.5f + 0.5f * std::cos(a));
    }
    for (int s = 0; s < seg; ++s) m.i.insert(m.i.end(), {0, uint16_t(1 + s), uint16_t(2 + s)});
    return m;
}

MeshData TorusData(int seg = 24, int tube = 8, float minor = 0.22f) {
    MeshData m;
    for (int s = 0; s <= seg; ++s) {
        float a = 2 * kPi * s / seg;
        Vec3 c{std::sin(a), 0, std::cos(a)};
        for (int t = 0; t <= tube; ++t) {
            float b = 2 * kPi * t / tube;
            Vec3 n = c * std::cos(b) + Vec3{0, std::sin(b), 0};
            m.Vert(c + n * minor, n, float(s) / seg, float(t) / tube);
        }
    }
    for (int s = 0; s < seg; ++s)
        for (int t = 0; t < tube; ++t) {
            uint16_t a = uint16_t(s * (tube + 1) + t), b = uint16_t(a + tube + 1);
            m.i.insert(m.i.end(), {a, uint16_t(a + 1), b, uint16_t(a + 1), uint16_t(b + 1), b});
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
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(d.i.size() * 2), d.i.data(), GL_STATIC_DRAW);
    for (int a = 0; a < 3; ++a) glEnableVertexAttribArray(GLuint(a));
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(0));
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(12));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(24));
    glBindVertexArray(0);
    g.count = GLsizei(d.i.size());
    return g;
}

// Inverse transpose of the upper 3x3, for normals under non-uniform scale.
void NormalMatrix(const Mat4& m, float out[9]) {
    float a = m.m[0], b = m.m[4], c = m.m[8], d = m.m[1], e = m.m[5], f = m.m[9], g = m.m[2], h = m.m[6], i = m.m[10];
    float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    float D = -(b * i - c * h), E = a * i - c * g, F = -(a * h - b * g);
    float G = b * f - c * e, H = -(a * f - c * d), I = a * e - b * d;
    float det = a * A + b * B + c * C;
    float k = std::fabs(det) > 1e-12f ? 1 / det : 1;
    // (M^-1)^T = cofactor matrix / det; column-major for GL
    out[0] = A * k, out[1] = B * k, out[2] = C * k;
    out[3] = D * k, out[4] = E * k, out[5] = F * k;
    out[6] = G * k, out[7] = H * k, out[8] = I * k;
}

int StyleIndex(const std::string& s) {
    auto has = [&](const char* w) { return s.find(w) != std::string::npos; };
    if (has("dusk") || has("twilight")) return 7;
    if (has("sunset") || has("evening")) return 1;
    if (has("aurora")) return 6;
    if (has("night") || has("star") || has("moon")) return 2;
    if (has("storm") || has("thunder") || has("rain")) return 3;
    if (has("chaos") || has("void") || has("vortex") || has("space")) return 4;
    if (has("snow") || has("winter") || has("ice") || has("frost")) return 5;
    return 0;
}

Color Mul(Color c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }
Color Mix(Color a, Color b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t}; }
float Luma(Color c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

// 2D affine transform for rotated UI: p' = (a*x + c*y + tx, b*x + d*y + ty).
struct Affine {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    Vec2 Apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    static Affine RotateAbout(Vec2 o, float deg) {
        float r = deg * kDeg2Rad, cs = std::cos(r), sn = std::sin(r);
        Affine t;
        t.a = cs, t.b = sn, t.c = -sn, t.d = cs;
        t.tx = o.x - cs * o.x + sn * o.y;
        t.ty = o.y - sn * o.x - cs * o.y;
        return t;
    }
    friend Affine operator*(const Affine& p, const Affine& q) {  // p after q
        Affine r;
        r.a = p.a * q.a + p.c * q.b, r.b = p.b * q.a + p.d * q.b;
        r.c = p.a * q.c + p.c * q.d, r.d = p.b * q.c + p.d * q.d;
        r.tx = p.a * q.tx + p.c * q.ty + p.tx, r.ty = p.b * q.tx + p.d * q.ty + p.ty;
        return r;
    }
    bool Identity() const { return a == 1 && b == 0 && c == 0 && d == 1; }
};

}  // namespace

constexpr int kNoiseSize = 256;

// Uploads a texture with mipmaps made here by box filtering: asking the GL
// for them costs llvmpipe a shader compile at start-up.
void UploadMipmapped(GLint internal, GLenum format, int channels, int w, int h, std::vector<uint8_t> px, bool repeat) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int level = 0;; ++level) {
        glTexImage2D(GL_TEXTURE_2D, level, internal, w, h, 0, format, GL_UNSIGNED_BYTE, px.data());
        if (w == 1 && h == 1) break;
        int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
        std::vector<uint8_t> next(size_t(nw) * nh * channels);
        for (int y = 0; y < nh; ++y)
            for (int x = 0; x < nw; ++x)
                for (int c = 0; c < channels; ++c) {
                    int sum = 0;
                    for (int dy = 0; dy < 2; ++dy)
                        for (int dx = 0; dx < 2; ++dx) {
                            int sx = std::min(w - 1, x * 2 + dx), sy = std::min(h - 1, y * 2 + dy);
                            sum += px[size_t((sy * w + sx) * channels + c)];
                        }
                    next[size_t((y * nw + x) * channels + c)] = uint8_t((sum + 2) / 4);
                }
        px = std::move(next);
        w = nw, h = nh;
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    GLint wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

// Tileable value-noise fbm, five octaves, 256 pixels for 8 units.
std::vector<uint8_t> NoiseTexture() {
    auto hash = [](int x, int y, int p) {
        x = ((x % p) + p) % p, y = ((y % p) + p) % p;
        uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(p) * 2246822519u;
        h = (h ^ (h >> 13)) * 1274126177u;
        return float((h ^ (h >> 16)) & 0xffff) / 65535.0f;
    };
    std::vector<uint8_t> out(size_t(kNoiseSize) * kNoiseSize);
    for (int y = 0; y < kNoiseSize; ++y)
        for (int x = 0; x < kNoiseSize; ++x) {
            float sum = 0, amp = 0.5f, norm = 0;
            for (int o = 0; o < 5; ++o) {
                int period = 8 << o;  // lattice cells across the tile
                float fx = x * float(period) / kNoiseSize, fy = y * float(period) / kNoiseSize;
                int ix = int(fx), iy = int(fy);
                float tx = fx - ix, ty = fy - iy;
                tx = tx * tx * (3 - 2 * tx), ty = ty * ty * (3 - 2 * ty);
                float a = hash(ix, iy, period), b = hash(ix + 1, iy, period), c = hash(ix, iy + 1, period), d = hash(ix + 1, iy + 1, period);
                sum += amp * (a + (b - a) * tx + (c - a) * ty + (a - b - c + d) * tx * ty);
                norm += amp;
                amp *= 0.5f;
            }
            out[size_t(y * kNoiseSize + x)] = uint8_t(std::clamp(sum / norm, 0.0f, 1.0f) * 255);
        }
    return out;
}

// The six planes of the view volume, for skipping what is out of sight.
struct Frustum {
    float p[6][4];
    explicit Frustum(const Mat4& vp) {
        const float* m = vp.m;
        for (int i = 0; i < 3; ++i)
            for (int s = 0; s < 2; ++s) {
                float sign = s ? -1.0f : 1.0f;
                float* q = p[i * 2 + s];
                for (int k = 0; k < 4; ++k) q[k] = m[k * 4 + 3] + sign * m[k * 4 + i];
                float n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
                for (int k = 0; k < 4; ++k) q[k] /= n > 0 ? n : 1;
            }
    }
    bool Sees(Vec3 c, float r) const {
        for (auto& q : p)
            if (q[0] * c.x + q[1] * c.y + q[2] * c.z + q[3] < -r) return false;
        return true;
    }
};

struct Renderer::Impl {
    GLuint skyProg = 0, meshProg = 0, uiProg = 0;
    GLuint skyVao = 0, skyVbo = 0;
    GpuMesh meshes[7];
    GpuMesh smallSphere, midSphere;  // for the many small balls: hands, feet, buttons; limbs and bodies
    GLuint faceTex = 0, fontTex = 0, noiseTex = 0;
    GLint skyNoise = -1, meshNoise = -1;
    GLuint uiVao = 0, uiVbo = 0, uiIbo = 0;
    Font font;
    std::future<std::vector<uint8_t>> facesJob;
    std::future<std::string> fontJob;  // "" when the font loaded
    std::future<std::vector<uint8_t>> noiseJob;
    std::string preloadedDir;
    std::vector<float> ui;  // 15 floats a vertex, 4 vertices a quad
    std::vector<Part> parts;
    float scale = 1;        // window pixels per reference pixel
    Vec3 eye{};             // the camera, for the level of detail
    int fbW = 1, fbH = 1;
    bool scissor = false;
    DrawStats* stats = nullptr;

    // uniform locations
    struct {
        GLint invVp, eye, top, horizon, ground, sun, style, time;
    } su{};
    struct {
        GLint vp, model, nmat, color, gloss, glow, mode, eye, sun, sunColor, skyAmb, groundAmb, fog, faceRect, faces, fogNear, fogFar;
    } mu{};
    GLint uiViewport = -1, uiAtlas = -1;

    static constexpr size_t kMaxQuads = 8192;

    void Preload(const std::string& fontDir) {
        if (facesJob.valid()) return;
        preloadedDir = fontDir;
        auto mode = std::launch::async;
#ifdef __EMSCRIPTEN__
        mode = std::launch::deferred;  // no worker threads in the page
#endif
        facesJob = std::async(mode, [] { return PaintFaceAtlas(); });
        noiseJob = std::async(mode, [] { return NoiseTexture(); });
        fontJob = std::async(mode, [this, fontDir] {
            std::string e;
            font.Load(fontDir + "/DejaVuSans.ttf", fontDir + "/DejaVuSans-Bold.ttf", e);
            return e;
        });
    }

    bool Init(const std::string& fontDir, std::string& err) {
        if (preloadedDir != fontDir && facesJob.valid()) facesJob.wait(), fontJob.wait(), noiseJob.wait(), facesJob = {}, fontJob = {}, noiseJob = {};
        if (!facesJob.valid()) Preload(fontDir);
        skyProg = Program(shaders::kSkyVs, shaders::kSkyFs, err);
        meshProg = Program(shaders::kMeshVs, shaders::kMeshFs, err);
        uiProg = Program(shaders::kUiVs, shaders::kUiFs, err);
        if (!skyProg || !meshProg || !uiProg) return false;
        auto U = [](GLuint p, const char* n) { return glGetUniformLocation(p, n); };
        su = {U(skyProg, "uInvViewProj"), U(skyProg, "uEye"), U(skyProg, "uTop"), U(skyProg, "uHorizon"),
              U(skyProg, "uGround"), U(skyProg, "uSun"), U(skyProg, "uStyle"), U(skyProg, "uTime")};
        mu = {U(meshProg, "uViewProj"), U(meshProg, "uModel"), U(meshProg, "uNormalMat"), U(meshProg, "uColor"),
              U(meshProg, "uGloss"), U(meshProg, "uGlow"), U(meshProg, "uMode"), U(meshProg, "uEye"),
              U(meshProg, "uSun"), U(meshProg, "uSunColor"), U(meshProg, "uSkyAmb"), U(meshProg, "uGroundAmb"),
              U(meshProg, "uFog"), U(meshProg, "uFaceRect"), U(meshProg, "uFaces"), U(meshProg, "uFogNear"),
              U(meshProg, "uFogFar")};
        uiViewport = U(uiProg, "uViewport");
        skyNoise = U(skyProg, "uNoise");
        meshNoise = U(meshProg, "uNoise");
        glGenTextures(1, &noiseTex);
        glBindTexture(GL_TEXTURE_2D, noiseTex);
        UploadMipmapped(GL_R8, GL_RED, 1, kNoiseSize, kNoiseSize, noiseJob.get(), true);
        uiAtlas = U(uiProg, "uAtlas");

        const float tri[] = {-1, -1, 3, -1, -1, 3};
        glGenVertexArrays(1, &skyVao);
        glBindVertexArray(skyVao);
        glGenBuffers(1, &skyVbo);
        glBindBuffer(GL_ARRAY_BUFFER, skyVbo);
        glBufferData(GL_ARRAY_BUFFER, sizeof tri, tri, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);

        meshes[int(Mesh::Sphere)] = Upload(SphereData());
        meshes[int(Mesh::Box)] = Upload(BoxData());
        meshes[int(Mesh::Cylinder)] = Upload(RoundData(false));
        meshes[int(Mesh::Cone)] = Upload(RoundData(true));
        meshes[int(Mesh::Face)] = Upload(FaceData());
        meshes[int(Mesh::Disc)] = Upload(DiscData());
        meshes[int(Mesh::Torus)] = Upload(TorusData());
        smallSphere = Upload(SphereData(10, 7));
        midSphere = Upload(SphereData(16, 11));

        auto faces = facesJob.get();
        glGenTextures(1, &faceTex);
        glBindTexture(GL_TEXTURE_2D, faceTex);
        UploadMipmapped(GL_RGBA8, GL_RGBA, 4, kFaceAtlasWidth, kFaceSize, std::move(faces), false);

        std::string fontErr = fontJob.get();
        if (!fontErr.empty()) {
            err = fontErr;
            return false;
        }
        glGenTextures(1, &fontTex);
        glBindTexture(GL_TEXTURE_2D, fontTex);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, font.atlasW, font.atlasH, 0, GL_RED, GL_UNSIGNED_BYTE, font.atlas.data());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

        glGenVertexArrays(1, &uiVao);
        glBindVertexArray(uiVao);
        glGenBuffers(1, &uiVbo);
        glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(kMaxQuads * 4 * 15 * sizeof(float)), nullptr, GL_DYNAMIC_DRAW);
        std::vector<uint16_t> idx;
        for (size_t q = 0; q < kMaxQuads && q * 4 + 3 < 65536; ++q) {
            uint16_t b = uint16_t(q * 4);
            idx.insert(idx.end(), {b, uint16_t(b + 1), uint16_t(b + 2), b, uint16_t(b + 2), uint16_t(b + 3)});
        }
        glGenBuffers(1, &uiIbo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, uiIbo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(idx.size() * 2), idx.data(), GL_STATIC_DRAW);
        const int stride = 15 * 4;
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(8));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(16));
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(32));
        glEnableVertexAttribArray(4);
        glVertexAttribPointer(4, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(48));
        glBindVertexArray(0);
        ui.reserve(kMaxQuads * 60);
        return glGetError() == GL_NO_ERROR || true;
    }

    // ---- 3D ----

    struct Light {
        Vec3 sun{0.35f, 0.8f, 0.5f};
        Color sunColor{1, 0.97f, 0.9f, 1}, skyAmb, groundAmb, fog;
    };

    void DrawPart(const Part& p, const Mat4& world) {
        Mat4 m = world * p.m;
        float nm[9];
        NormalMatrix(m, nm);
        glUniformMatrix4fv(mu.model, 1, GL_FALSE, m.m);
        glUniformMatrix3fv(mu.nmat, 1, GL_FALSE, nm);
        glUniform4f(mu.color, p.color.r, p.color.g, p.color.b, p.color.a);
        glUniform1f(mu.gloss, p.gloss);
        glUniform1f(mu.glow, p.glow);
        const GpuMesh* g = &meshes[int(p.mesh)];
        if (p.mesh == Mesh::Sphere) {
            float r2 = std::max({m.m[0] * m.m[0] + m.m[1] * m.m[1] + m.m[2] * m.m[2], m.m[4] * m.m[4] + m.m[5] * m.m[5] + m.m[6] * m.m[6],
                                 m.m[8] * m.m[8] + m.m[9] * m.m[9] + m.m[10] * m.m[10]});
            // llvmpipe shades vertices on this thread: fewer for what looks
            // small from here (radius over distance)
            Vec3 c{m.m[12], m.m[13], m.m[14]};
            float dist = std::max(0.5f, (c - eye).Length());
            float seen = std::sqrt(r2) / dist;
            if (seen < 0.03f) g = &smallSphere;
            else if (seen < 0.07f) g = &midSphere;
        }
        if (p.mesh == Mesh::Face) {
            int f = std::clamp(p.face, 0, 6);
            glUniform1i(mu.mode, 1);
            glUniform4f(mu.faceRect, float(f) / 7, 0, 1.0f / 7, 1);
            glEnable(GL_BLEND);
        }
        glBindVertexArray(g->vao);
        glDrawElements(GL_TRIANGLES, g->count, GL_UNSIGNED_SHORT, nullptr);
        if (p.mesh == Mesh::Face) {
            glUniform1i(mu.mode, 0);
            glDisable(GL_BLEND);
        }
        ++stats->drawCalls;
        ++stats->parts;
    }

    void DrawShadow(const Mat4& world, float radius, float alpha) {
        Part p;
        p.mesh = Mesh::Disc;
        p.m = Mat4::TRS({0, 0.004f, 0}, {}, {radius, 1, radius});
        p.color = {0, 0, 0, alpha};
        glUniform1i(mu.mode, 3);
        glEnable(GL_BLEND);
        glDepthMask(GL_FALSE);
        DrawPart(p, world);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        glUniform1i(mu.mode, 0);
    }

    void Draw3D(Scene& scene, Object* camObj, const Sky& sky) {
        const Camera& cam = *camObj->camera;
        Vec3 eye = camObj->WorldPosition();
        this->eye = eye;
        Vec3 target = cam.hasLookAt ? cam.lookAt : eye + camObj->WorldRotation().Rotate({0, 0, 1});
        Mat4 view = Mat4::LookAt(eye, target, {0, 1, 0});
        float fov = std::clamp(cam.fov, 5.0f, 150.0f);
        Mat4 proj = Mat4::Perspective(fov, float(fbW) / float(fbH), 0.05f, 400.0f);
        Mat4 vp = proj * view;
        int style = StyleIndex(sky.style + " " + sky.name);

        Light light;
        if (style == 1) light.sun = {0.8f, 0.25f, 0.4f}, light.sunColor = {1, 0.72f, 0.5f, 1};
        if (style == 7) light.sun = {-0.6f, 0.35f, 0.5f}, light.sunColor = {1, 0.75f, 0.9f, 1};
        if (style == 2 || style == 6) light.sun = {-0.4f, 0.6f, 0.5f}, light.sunColor = {0.6f, 0.68f, 0.95f, 1};
        if (style == 3) light.sunColor = {0.7f, 0.74f, 0.85f, 1};
        if (style == 4) light.sunColor = {1, 0.75f, 0.95f, 1};
        // Ambient stays bright and only tinted by the sky, so figures read
        // well under every cup's backdrop.
        light.skyAmb = Mix(sky.top, Color{0.62f, 0.62f, 0.66f, 1}, 0.7f);
        light.groundAmb = Mix(sky.ground, Color{0.42f, 0.4f, 0.42f, 1}, 0.75f);
        light.fog = sky.horizon;

        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glUseProgram(meshProg);
        glUniformMatrix4fv(mu.vp, 1, GL_FALSE, vp.m);
        glUniform3f(mu.eye, eye.x, eye.y, eye.z);
        Vec3 L = Mat4::Normalize(light.sun);
        glUniform3f(mu.sun, L.x, L.y, L.z);
        glUniform3f(mu.sunColor, light.sunColor.r, light.sunColor.g, light.sunColor.b);
        glUniform3f(mu.skyAmb, light.skyAmb.r, light.skyAmb.g, light.skyAmb.b);
        glUniform3f(mu.groundAmb, light.groundAmb.r, light.groundAmb.g, light.groundAmb.b);
        glUniform3f(mu.fog, light.fog.r, light.fog.g, light.fog.b);
        glUniform1f(mu.fogNear, 30);
        glUniform1f(mu.fogFar, 160);
        glUniform1i(mu.mode, 0);
        glUniform1i(mu.faces, 1);
        glUniform1i(meshNoise, 2);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, faceTex);
        glActiveTexture(GL_TEXTURE0);

        // the ground
        {
            Part g;
            g.mesh = Mesh::Disc;
            g.m = Mat4::TRS({eye.x, 0, eye.z}, {}, {220, 1, 220});  // follows the camera: every set has ground
            g.color = sky.ground;
            g.gloss = 0;
            glUniform1i(mu.mode, 2);
            DrawPart(g, Mat4{});
            glUniform1i(mu.mode, 0);
        }

        Scenery(target, eye, style);

        // figures and chests, wherever they stand
        std::vector<Object*> figures, chests;
        Collect(*scene.Root(), figures, chests);
        Frustum frustum(vp);
        auto seen = [&frustum](Object* o) {
            float s = o->WorldScale().y;
            return frustum.Sees(o->WorldPosition() + Vec3{0, 0.6f * s, 0}, 1.2f * std::fabs(s) + 0.5f);
        };
        for (Object* o : figures)
            if (seen(o)) DrawFigure(*o);
        for (Object* o : chests)
            if (seen(o)) DrawChestObj(*o);

        // the sky backdrop last, only where nothing stands: it is the dearest
        // pixel to shade, so it is not shaded under the ground
        Mat4 inv = Inverse(vp);
        glDepthMask(GL_FALSE);
        glUseProgram(skyProg);
        glUniformMatrix4fv(su.invVp, 1, GL_FALSE, inv.m);
        glUniform3f(su.eye, eye.x, eye.y, eye.z);
        glUniform3f(su.top, sky.top.r, sky.top.g, sky.top.b);
        glUniform3f(su.horizon, sky.horizon.r, sky.horizon.g, sky.horizon.b);
        glUniform3f(su.ground, sky.ground.r, sky.ground.g, sky.ground.b);
        Vec3 sunSky = style == 7 ? Vec3{-0.7f, 0.02f, -0.7f} : style == 1 ? Vec3{0.8f, 0.08f, -0.6f} : (style == 2 || style == 6) ? Vec3{-0.5f, 0.45f, -0.7f} : Vec3{0.5f, 0.55f, -0.65f};
        glUniform3f(su.sun, sunSky.x, sunSky.y, sunSky.z);
        glUniform1i(su.style, style);
        glUniform1i(skyNoise, 2);
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D, noiseTex);
        glActiveTexture(GL_TEXTURE0);
        glUniform1f(su.time, float(Time::time()));
        glBindVertexArray(skyVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        ++stats->drawCalls;
        glDepthMask(GL_TRUE);

        glDisable(GL_DEPTH_TEST);
    }

    // Set dressing around what the camera looks at: trees, bushes, rocks
    // and far hills behind it, placed by a fixed hash of the spot so that
    // each set keeps its look; their colours follow the cup's sky.
    void Scenery(Vec3 target, Vec3 eye, int style) {
        Vec3 c{target.x, 0, target.z};
        Vec3 back = Mat4::Normalize(Vec3{c.x - eye.x, 0, c.z - eye.z});
        if (std::fabs(back.x) + std::fabs(back.z) < 1e-3f) back = {0, 0, -1};
        Vec3 side{-back.z, 0, back.x};
        uint32_t seed = uint32_t(int(std::floor(c.x / 4))) * 73856093u ^ uint32_t(int(std::floor(c.z / 4))) * 19349663u;
        auto rnd = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return float((seed >> 8) & 0xffff) / 65535.0f;
        };
        Color leaf{0.36f, 0.72f, 0.34f, 1}, leaf2{0.5f, 0.8f, 0.36f, 1}, trunk{0.52f, 0.36f, 0.22f, 1}, rock{0.62f, 0.62f, 0.66f, 1};
        Color hill{0.45f, 0.7f, 0.4f, 1};
        switch (style) {
            case 1: leaf = {0.95f, 0.55f, 0.2f, 1}, leaf2 = {0.98f, 0.75f, 0.3f, 1}, hill = {0.78f, 0.6f, 0.38f, 1}; break;
            case 2: case 6: leaf = {0.16f, 0.36f, 0.42f, 1}, leaf2 = {0.2f, 0.45f, 0.5f, 1}, hill = {0.16f, 0.22f, 0.36f, 1}, rock = {0.4f, 0.44f, 0.6f, 1}; break;
            case 3: leaf = {0.3f, 0.22f, 0.24f, 1}, leaf2 = {0.45f, 0.18f, 0.18f, 1}, trunk = {0.25f, 0.18f, 0.16f, 1}, hill = {0.3f, 0.2f, 0.2f, 1}, rock = {0.35f, 0.3f, 0.32f, 1}; break;
            case 7: leaf = {1.0f, 0.7f, 0.85f, 1}, leaf2 = {0.95f, 0.55f, 0.75f, 1}, hill = {0.45f, 0.38f, 0.6f, 1}; break;
            case 4: leaf = {0.7f, 0.3f, 0.85f, 1}, leaf2 = {0.95f, 0.4f, 0.6f, 1}, hill = {0.4f, 0.2f, 0.45f, 1}; break;
            case 5: leaf = {0.85f, 0.92f, 0.98f, 1}, leaf2 = {0.4f, 0.6f, 0.5f, 1}, hill = {0.9f, 0.94f, 1.0f, 1}; break;
            default: break;
        }
        auto at = [&](float ahead, float across) { return c + back * ahead + side * across; };
        Part p;
        for (int k = 0; k < 9; ++k) {  // far hills
            float across = (k - 4) * 16.0f + (rnd() - 0.5f) * 8;
            float r = 9 + rnd() * 8;
            p.mesh = Mesh::Sphere, p.m = Mat4::TRS(at(42 + rnd() * 20, across), {}, {r * 1.4f, r * 0.45f, r}), p.color = hill, p.gloss = 0;
            DrawPart(p, Mat4{});
        }
        for (int k = 0; k < 16; ++k) {  // trees, bushes and rocks behind and beside the set
            float ahead = 5 + rnd() * 16, across = (rnd() - 0.5f) * 30;
            if (std::fabs(across) < 4.5f && ahead < 9) across += across < 0 ? -5 : 5;
            Vec3 q = at(ahead, across);
            float kind = rnd(), sz = 0.8f + rnd() * 0.7f;
            if (kind < 0.55f) {
                p.mesh = Mesh::Cylinder, p.m = Mat4::TRS(q + Vec3{0, 0.7f * sz, 0}, {}, {0.14f * sz, 0.7f * sz, 0.14f * sz}), p.color = trunk;
                DrawPart(p, Mat4{});
                if (style == 1 || style == 2 || style == 5 || k % 2) {
                    p.mesh = Mesh::Cone, p.color = leaf;
                    p.m = Mat4::TRS(q + Vec3{0, 1.0f * sz, 0}, {}, {0.9f * sz, 1.5f * sz, 0.9f * sz});
                    DrawPart(p, Mat4{});
                    p.m = Mat4::TRS(q + Vec3{0, 1.8f * sz, 0}, {}, {0.65f * sz, 1.2f * sz, 0.65f * sz}), p.color = leaf2;
                    DrawPart(p, Mat4{});
                } else {
                    p.mesh = Mesh::Sphere, p.color = leaf;
                    p.m = Mat4::TRS(q + Vec3{0, 2.0f * sz, 0}, {}, {0.95f * sz, 0.85f * sz, 0.95f * sz});
                    DrawPart(p, Mat4{});
                    p.m = Mat4::TRS(q + Vec3{0.35f * sz, 2.5f * sz, 0.1f}, {}, Vec3{0.6f, 0.55f, 0.6f} * sz), p.color = leaf2;
                    DrawPart(p, Mat4{});
                }
            } else if (kind < 0.8f) {
                p.mesh = Mesh::Sphere, p.color = leaf2;
                for (int b = 0; b < 3; ++b) {
                    p.m = Mat4::TRS(q + Vec3{(b - 1) * 0.4f * sz, (b == 1 ? 0.5f : 0.3f) * sz, (b == 1 ? -0.15f : 0.1f) * sz}, {}, Vec3{0.5f, 0.45f, 0.5f} * sz);
                    DrawPart(p, Mat4{});
                }
            } else {
                p.mesh = Mesh::Sphere, p.color = rock, p.gloss = 0.2f;
                p.m = Mat4::TRS(q + Vec3{0, 0.15f * sz, 0}, Quat::AngleAxis(rnd() * 90, {0, 1, 0}), Vec3{0.7f, 0.45f, 0.55f} * sz);
                DrawPart(p, Mat4{});
                p.gloss = 0;
            }
        }
    }

    static void Collect(Object& o, std::vector<Object*>& figs, std::vector<Object*>& chests) {
        for (size_t i = 0; i < o.ChildCount(); ++i) {
            Object* c = o.Child(i);
            if (!c->ActiveSelf() || c->isUI) continue;
            if (c->figure) figs.push_back(c);
            else if (c->lid) chests.push_back(c);
            Collect(*c, figs, chests);
        }
    }

    void DrawFigure(Object& o) {
        const FigureControl& fc = *o.figure;
        Vec3 pos = o.WorldPosition();
        Quat rot = o.WorldRotation();
        Vec3 sc = o.WorldScale();
        Mat4 world = Mat4::TRS(pos, rot, sc);
        // the stand: a round plinth the figure stands on
        Part plinth;
        plinth.mesh = Mesh::Cylinder;
        plinth.m = Mat4::TRS({0, 0.02f, 0}, {}, {0.3f, 0.035f, 0.3f});
        plinth.color = {0.98f, 0.97f, 0.94f, 1};
        plinth.gloss = 0.3f;
        DrawPart(plinth, world);
        Part ring = plinth;
        ring.m = Mat4::TRS({0, 0.0f, 0}, {}, {0.32f, 0.02f, 0.32f});
        ring.color = LookFor(fc.model).accent;
        DrawPart(ring, world);
        DrawShadow(Mat4::TRS(pos, rot, sc), 0.42f, 0.3f);
        world = world * Mat4::Translate({0, 0.055f, 0});
        DrawShadow(world, 0.2f, 0.3f);
        parts.clear();
        BuildFigure(LookFor(fc.model), PoseFor(fc.animation, fc.AnimTime()), fc.face, parts);
        for (const Part& p : parts) DrawPart(p, world);
        ++stats->figures;
    }

    void DrawChestObj(Object& o) {
        Mat4 world = Mat4::TRS(o.WorldPosition(), o.WorldRotation(), o.WorldScale());
        DrawShadow(world, 0.75f, 0.35f);
        parts.clear();
        BuildChest(ChestLookFor(ChestKindFromName(o.name)), o.lid->rotation, parts);
        for (const Part& p : parts) DrawPart(p, world);
        ++stats->chests;
    }

    static Mat4 Inverse(const Mat4& a) {
        const float* m = a.m;
        float inv[16];
        inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
        inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
        inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
        inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
        inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
        inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
        inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
        inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
        inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] + m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
        inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
        inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
        inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
        inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
        inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] + m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
        inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] - m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
        inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
        float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
        Mat4 r;
        float k = std::fabs(det) > 1e-20f ? 1 / det : 0;
        for (int i = 0; i < 16; ++i) r.m[i] = inv[i] * k;
        return r;
    }

    // ---- UI ----

    void Flush() {
        if (ui.empty()) return;
        glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
        glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(ui.size() * sizeof(float)), ui.data());
        glDrawElements(GL_TRIANGLES, GLsizei(ui.size() / 60 * 6), GL_UNSIGNED_SHORT, nullptr);
        ++stats->drawCalls;
        ui.clear();
    }

    // A quad in reference pixels (corners through the transform), with its
    // own local frame for rounded corners.
    void Quad(const Rect& r, const Affine& t, Color c, float radius, float soft, float sheen = 0, int mode = 0,
              float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1) {
        if (ui.size() >= kMaxQuads * 60) Flush();
        float hw = r.w * 0.5f * scale, hh = r.h * 0.5f * scale;
        // Shapes get a margin of their soft edge so that it is not cut off.
        float m = mode == 0 ? soft / scale + 1.0f / scale : 0;
        float mx = m * scale;
        Vec2 corners[4] = {{r.x - m, r.y - m}, {r.x + r.w + m, r.y - m}, {r.x + r.w + m, r.y + r.h + m}, {r.x - m, r.y + r.h + m}};
        float lx[4] = {-hw - mx, hw + mx, hw + mx, -hw - mx}, ly[4] = {-hh - mx, -hh - mx, hh + mx, hh + mx};
        float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
        for (int k = 0; k < 4; ++k) {
            Vec2 p = t.Apply(corners[k]);
            float uu = mode == 0 ? sheen : us[k];
            float vv = mode == 0 ? (ly[k] / std::max(hh, 0.5f)) * 0.5f + 0.5f : vs[k];
            ui.insert(ui.end(), {p.x * scale, p.y * scale, uu, vv, c.r, c.g, c.b, c.a, lx[k], ly[k], hw, hh,
                                 mode == 0 ? std::min(radius * scale, std::min(hw, hh)) : radius, soft, float(mode)});
        }
        ++stats->quads;
    }

    void RoundRect(const Rect& r, const Affine& t, Color c, float radius, float sheen = 0, float soft = 0.8f) {
        if (c.a <= 0.001f || r.w <= 0 || r.h <= 0) return;
        Quad(r, t, c, radius, soft, sheen);
    }

    void Shadow(const Rect& r, const Affine& t, float radius, float blur, float dy, float alpha) {
        Rect s{r.x, r.y + dy, r.w, r.h};
        Quad(s, t, {0.05f, 0.04f, 0.12f, alpha}, radius, blur * scale * 0.5f);
    }

    void SetClip(const UiBox& b) {
        bool want = b.clipped;
        if (want == scissor && !want) return;
        Flush();
        if (!want) {
            glDisable(GL_SCISSOR_TEST);
            scissor = false;
            return;
        }
        glEnable(GL_SCISSOR_TEST);
        scissor = true;
        int x = int(std::floor(b.clip.x * scale)), y = int(std::floor(b.clip.y * scale));
        int w = int(std::ceil(b.clip.w * scale)), h = int(std::ceil(b.clip.h * scale));
        glScissor(x, fbH - (y + h), std::max(w, 0), std::max(h, 0));
    }

    // Fitting and wrapping are the costly part of text; a label's layout
    // is kept until its text or its box changes.
    struct TextBlock {
        float size = 0;
        std::vector<TextLine> lines;
    };
    std::unordered_map<std::string, TextBlock> layouts;
    const TextBlock& Layout(const Label& l, const Rect& in) {
        char head[96];
        std::snprintf(head, sizeof head, "%.2f|%.2f|%.2f|%.3f|%d%d|", l.fontSize, in.w, in.h, scale, int(l.bold), int(l.wrap));
        std::string key = head + l.text;
        auto it = layouts.find(key);
        if (it != layouts.end()) return it->second;
        if (layouts.size() > 4096) layouts.clear();
        TextBlock b;
        // In a small window small print would become unreadable: it keeps
        // at least 10 window pixels, overflowing its box a little if it must.
        float least = 10.0f / scale;
        b.size = FitTextSize(font, l.text, std::max(l.fontSize, least), l.bold, in.w, in.h, l.wrap, least);
        b.lines = LayoutText(font, l.text, b.size, l.bold, in.w, l.wrap);
        return layouts.emplace(std::move(key), std::move(b)).first->second;
    }

    void Text(const Label& l, const Rect& r, const Affine& t, float dim, bool backed = false) {
        if (l.text.empty() || !font.Loaded()) return;
        float pad = 4;
        Rect in{r.x + pad, r.y, std::max(1.0f, r.w - 2 * pad), r.h};
        const TextBlock& tb = Layout(l, in);
        float size = tb.size;
        const auto& lines = tb.lines;
        float k = size / Font::kBaseSize;
        float lh = font.LineHeight() * k;
        float total = lh * float(lines.size());
        float y = in.y + (in.h - total) * 0.5f;
        Color col = l.color;
        col.a *= dim;
        // Light text over the 3D view gets a dark outline; on a panel of its
        // own it needs none.
        // Small print stays clean: an outline would fill its counters.
        bool outline = Luma(l.color) > 0.55f && !backed && size * scale >= 15;
        // Distance field edge 0.5; a lower threshold grows the outline.
        for (int pass = outline ? 0 : 1; pass < 2; ++pass) {
            float yy = y;
            for (auto& line : lines) {
                float x = in.x;
                if (l.align == Align::Center) x = in.x + (in.w - line.width) * 0.5f;
                else if (l.align == Align::Right) x = in.x + in.w - line.width;
                float base = yy + font.Ascent() * k;
                for (size_t i = 0; i < line.cps.size(); ++i) {
                    uint32_t cp = line.cps[i];
                    const Glyph& g = font.Get(cp, l.bold);
                    if (g.u1 > g.u0) {
                        Rect q{x + g.x0 * k, base + g.y0 * k, (g.x1 - g.x0) * k, (g.y1 - g.y0) * k};
                        Color c = col;
                        if (cp == 0x2605) c = {1.0f, 0.78f, 0.16f, col.a};  // stars are gold
                        float edge = 0.5f;
                        if (pass == 0) c = {0.08f, 0.06f, 0.14f, col.a * 0.75f}, edge = 0.5f - std::min(0.22f, 1.6f / (size * scale) * 5.0f + 0.06f);
                        if (cp == 0x2605 && pass == 1 && !outline) {
                            // a thin dark rim keeps gold stars readable on light panels
                            Quad(q, t, {0.55f, 0.35f, 0.05f, col.a}, 0.42f, 0, 0, 1, g.u0, g.v0, g.u1, g.v1);
                        }
                        Quad(q, t, c, edge, 0, 0, 1, g.u0, g.v0, g.u1, g.v1);
                    }
                    x += g.advance * k;
                    if (i + 1 < line.cps.size()) x += font.Kern(cp, line.cps[i + 1], l.bold) * k;
                }
                yy += lh;
            }
        }
    }

    void Picture(Object& o, const Picture& p, Rect r, const Affine& t, float dim, bool pressed, bool hovered) {
        Color c = p.color;
        c.a *= dim;
        const std::string& img = p.image;
        float radius = p.corner;
        bool isButton = o.button != nullptr || img == "button";
        bool disabled = o.button && !o.button->interactable;
        if (img == "circle" || img == "coin") radius = std::min(r.w, r.h) * 0.5f;
        if (isButton) {
            if (disabled) c = Mix(c, Color{0.62f, 0.63f, 0.68f, c.a * 0.8f}, 0.7f);
            else if (hovered && !pressed) c = Mul(c, 1.06f);
            float lip = std::min(6.0f, r.h * 0.1f);
            if (!pressed) Shadow(r, t, radius, 10, 4, 0.22f * c.a);
            Rect body = r;
            if (pressed) body.y += lip * 0.7f;
            RoundRect(body, t, Mul(c, 0.72f), radius);
            Rect face{body.x, body.y, body.w, body.h - lip * (pressed ? 0.3f : 1.0f)};
            RoundRect(face, t, pressed ? Mul(c, 0.9f) : c, radius, disabled ? 0.1f : 0.35f);
            return;
        }
        if (img == "panel" || img == "popup" || img == "card") {
            Shadow(r, t, radius, 18, 6, 0.28f * c.a);
            RoundRect(r, t, Mix(c, Color{0.25f, 0.2f, 0.4f, c.a}, 0.25f), radius);
            Rect in{r.x + 3, r.y + 3, r.w - 6, r.h - 6};
            RoundRect(in, t, c, std::max(0.0f, radius - 3), 0.12f);
            return;
        }
        if (img == "coin") {
            RoundRect(r, t, Color{0.75f, 0.5f, 0.05f, c.a}, radius);
            Rect in{r.x + r.w * 0.1f, r.y + r.h * 0.1f, r.w * 0.8f, r.h * 0.8f};
            RoundRect(in, t, Color{1, 0.8f, 0.2f, c.a}, radius * 0.8f, 0.5f);
            Label star;
            star.text = "\xE2\x98\x85";
            star.fontSize = r.h * 0.7f;
            star.color = {0.85f, 0.55f, 0.05f, 1};
            Text(star, in, t, dim);
            return;
        }
        if (img == "star") {
            Label star;
            star.text = "\xE2\x98\x85";
            star.fontSize = std::min(r.w, r.h) * 1.2f;
            star.color = c;
            Text(star, r, t, 1);
            return;
        }
        if (img == "rays" || img == "burst" || img == "shine") {
            Vec2 centre{r.x + r.w * 0.5f, r.y + r.h * 0.5f};
            float len = std::max(r.w, r.h) * 0.5f;
            for (int k = 0; k < 12; ++k) {
                Affine rot = t * Affine::RotateAbout(centre, k * 30.0f);
                Rect ray{centre.x, centre.y - len * 0.07f, len, len * 0.14f};
                RoundRect(ray, rot, Color{c.r, c.g, c.b, c.a * 0.55f}, len * 0.07f, 0, 2.5f);
            }
            return;
        }
        float sheen = img == "bar" || img == "gradient" ? 0.45f : 0;
        if (img == "bar") RoundRect(r, t, Mul(c, 0.7f), radius);
        Rect face = r;
        if (img == "bar") face = {r.x + 1.5f, r.y + 1.5f, r.w - 3, r.h - 3};
        RoundRect(face, t, c, radius, sheen);
    }

    void DrawUi(Scene& scene, const Canvas& cv, Object* held, Object* hover) {
        glUseProgram(uiProg);
        glUniform2f(uiViewport, float(fbW), float(fbH));
        glUniform1i(uiAtlas, 0);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, fontTex);
        glBindVertexArray(uiVao);
        glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
        scale = cv.scale;
        float now = float(Time::time());
        // Per-object state passed down: the transform, a dimming factor for
        // disabled buttons, and the shift of a pressed button's content.
        struct State {
            Affine t;
            float dim = 1;
            bool backed = false;  // drawn over an opaque picture
        };
        std::vector<std::pair<Object*, State>> stack;  // ancestors' states
        WalkUi(scene, cv.root, [&](Object& o, const UiBox& box) {
            if (!o.isUI) return true;
            while (!stack.empty()) {
                bool ancestor = false;
                for (Object* p = o.Parent(); p; p = p->Parent())
                    if (p == stack.back().first) ancestor = true;
                if (ancestor) break;
                stack.pop_back();
            }
            State st = stack.empty() ? State{} : stack.back().second;
            Rect r = box.rect;
            float ang = o.localRotation.AngleZDegrees();
            if (std::fabs(ang) > 0.01f) {
                Vec2 pivot{r.x + r.w * o.rect.pivot.x, r.y + r.h * o.rect.pivot.y};
                st.t = st.t * Affine::RotateAbout(pivot, -ang);  // turns count anticlockwise on screen
            }
            bool pressed = false, hovered = false;
            if (o.button) {
                pressed = &o == held || o.button->pressedUntil > now;
                hovered = &o == hover;
                if (!o.button->interactable) st.dim *= 0.65f;
            }
            SetClip(box);
            if (o.picture) Picture(o, *o.picture, r, st.t, o.button ? 1.0f : st.dim, pressed, hovered);
            if (pressed) {
                Affine shift;
                shift.ty = std::min(6.0f, r.h * 0.1f) * 0.7f;
                st.t = st.t * shift;
            }
            if (o.picture && o.picture->color.a > 0.6f && o.picture->image != "star" && o.picture->image != "rays") st.backed = true;
            if (o.label) Text(*o.label, r, st.t, st.dim, st.backed);
            if (o.scroll) ScrollBar(o, box);
            stack.push_back({&o, st});
            return true;
        });
        Flush();
        if (scissor) glDisable(GL_SCISSOR_TEST), scissor = false;
        glDisable(GL_BLEND);
    }

    void ScrollBar(Object& o, const UiBox& box) {
        Rect content;
        float off = ScrollOffset(o, box.rect, &content);
        if (!o.scroll->vertical || content.h <= box.rect.h + 1) return;
        float frac = box.rect.h / content.h;
        float barH = std::max(24.0f, box.rect.h * frac);
        float y = box.rect.y + (box.rect.h - barH) * (off / (content.h - box.rect.h));
        Rect bar{box.rect.x + box.rect.w - 8, y + 2, 5, barH - 4};
        RoundRect(bar, Affine{}, Color{0.2f, 0.2f, 0.3f, 0.35f}, 3);
    }
};

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}
Renderer::~Renderer() = default;

void Renderer::Preload(const std::string& fontDir) { impl_->Preload(fontDir); }

bool Renderer::Init(const std::string& fontDir, std::string& error) {
    LeakPause pause;
    impl_->stats = &stats_;
    return impl_->Init(fontDir, error);
}

void Renderer::Draw(Scene& scene, int w, int h) {
    LeakPause pause;
    stats_ = DrawStats{};
    impl_->stats = &stats_;
    impl_->fbW = std::max(1, w), impl_->fbH = std::max(1, h);
    glViewport(0, 0, impl_->fbW, impl_->fbH);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    static const Sky kDefault{"default", {0.36f, 0.62f, 1, 1}, {0.86f, 0.94f, 1, 1}, {0.52f, 0.78f, 0.42f, 1}, "day"};
    const Sky& sky = scene.sky ? *scene.sky : kDefault;
    glClearColor(sky.horizon.r, sky.horizon.g, sky.horizon.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    Object* cam = scene.Root()->FindInDescendants(
        [](Object* o) { return o->camera && o->camera->enabled && o->ActiveInHierarchy(); });
    if (cam) impl_->Draw3D(scene, cam, sky);
    Canvas cv = CanvasFor(impl_->fbW, impl_->fbH, scene.refWidth, scene.refHeight);
    impl_->DrawUi(scene, cv, held, hover);
}

std::vector<uint8_t> Renderer::ReadPixels(int w, int h) const {
    LeakPause pause;
    std::vector<uint8_t> px(size_t(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    // GL's rows start at the bottom
    std::vector<uint8_t> flipped(px.size());
    for (int y = 0; y < h; ++y)
        std::copy_n(&px[size_t(h - 1 - y) * w * 4], size_t(w) * 4, &flipped[size_t(y) * w * 4]);
    return flipped;
}

bool Renderer::SavePng(const std::string& path, int w, int h, std::string& error) const {
    auto px = ReadPixels(w, h);
    for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
    if (!stbi_write_png(path.c_str(), w, h, 4, px.data(), w * 4)) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace platform::gl
