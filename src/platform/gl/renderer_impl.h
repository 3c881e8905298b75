// What the renderer's files share: the GL objects, the per-frame state and
// the drawing helpers of Renderer::Impl. Start-up lives in renderer.cpp, the
// 3D view in pass_3d.cpp, the UI (with the fade overlay drawn last) in
// pass_ui.cpp; the meshes and textures they use in meshes.* and textures.*.
#pragma once
#include <array>
#include <cmath>
#include <functional>
#include <future>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/font.h"
#include "platform/gl/baked.h"
#include "platform/gl/gl.h"
#include "platform/gl/mat4.h"
#include "platform/gl/meshes.h"
#include "platform/gl/models.h"
#include "platform/gl/renderer.h"
#include "platform/layout.h"

namespace platform::gl {

inline Color Mul(Color c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }
inline Color Mix(Color a, Color b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t}; }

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

// One part waiting to be drawn: its mesh, the instance data the part shader
// reads (model matrix, normal matrix, colour, look) and its distance.
struct PartInstance {
    static constexpr int kFloats = 33;
    const GpuMesh* mesh = nullptr;
    float dist = 0;
    bool mirrored = false;  // a negative determinant turns its winding round
    float data[kFloats];
};

// A compiled program of the 3D pass and the uniforms it reads (-1 where it
// reads none).
struct Program3d {
    GLuint id = 0;
    GLint viewProj = -1, eye = -1, sun = -1, sunColor = -1, skyAmb = -1, groundAmb = -1, fog = -1, fogNear = -1,
          fogFar = -1, faces = -1, noise = -1, invViewProj = -1, top = -1, horizon = -1, ground = -1, time = -1,
          centre = -1, radius = -1, toon = -1, sunUp = -1, color = -1;
};

// A program's compile and link asked for (`header` goes before both
// sources: the version line and a variant's defines), and later waited on:
// the GL builds it meanwhile, a browser's GPU process beside the page's
// thread. Finishing gives the program, or 0 with the log added to `err`
// (so does finishing one never started).
struct PendingProgram {
    GLuint program = 0, vs = 0, fs = 0;
};
PendingProgram StartProgram(const char* header, const char* vs, const char* fs);
GLuint FinishProgram(PendingProgram& pending, std::string& err);

struct CoverRect {
    int x, y, w, h;  // window pixels from the top left
};

// The UI's kinds of quad, one program each, drawn in this order within a
// batch.
enum UiKind { kUiShape, kUiText, kUiOutlined, kUiKinds };

// A run of the frame's UI quads drawn in one call: its kind and the clip
// it was made under.
struct UiDraw {
    UiKind kind;
    size_t first, count;  // quads into the frame's vertices
    bool clipped;
    int clip[4];  // glScissor's x, y (from the bottom), w, h
};

// The window pixels a quad of a batch may touch.
struct UiArea {
    float x0, y0, x1, y1;
    int group;  // the label it belongs to: a label's letters share one area
};

struct Renderer::Impl {
    GLuint uiProgs[kUiKinds] = {};
    GLint uiViewports[kUiKinds] = {-1, -1, -1};
    // The 3D pass's programs, compiled when first drawn with.
    enum Kind { kLit, kFace, kShadow, kGround, kKinds };
    Program3d programs[kKinds];
    Program3d skies[8];  // one a sky style
    PendingProgram pendingParts[kKinds], pendingSkies[8];  // started, not yet waited on
    std::string programError;  // why a program did not compile
    bool skyFailed[8] = {};
    GLuint skyVao = 0, skyVbo = 0;
    GpuMesh meshes[7];
    GpuMesh smallSphere, midSphere;  // for the many small balls: hands, feet, buttons; limbs and bodies
    GpuMesh dome;                    // hills: the half of a sphere above the ground
    GpuMesh groundGrid;
    GLuint instanceVbo = 0;
    size_t instanceCapacity = 0;
    // This frame's parts: opaque ones near the camera (figures, chests) and
    // the set dressing, then the see-through ones (shadows, faces).
    std::vector<PartInstance> nearParts, setParts, shadows, faces;
    std::vector<float> instanceData;
    GLuint faceTex = 0, fontTex = 0, noiseTex = 0, groundTex = 0;
    // The ground's sampler: bilinear in the nearer mip level (half the
    // fetches of blending two; its faint noise looks the same).
    GLuint nearestMip = 0;
    GLuint uiVao = 0, uiVbo = 0, uiIbo = 0;
    size_t uiIndexQuads = 0;  // quads the index buffer holds
    size_t uiVboBytes = 0;
    Font font;
    std::future<MipChain> facesJob;
    std::future<std::string> fontJob;  // "" when the font loaded
    std::future<std::pair<MipChain, MipChain>> noiseJob;  // the sky's noise and the ground's
    // The UI's batches being gathered, a kind each (14 floats a vertex, 4
    // vertices a quad), with the areas of the text ones; then the frame's
    // vertices and calls, uploaded and drawn at the end of the pass.
    static constexpr size_t kUiQuadFloats = 56;
    std::vector<float> uiBatch[kUiKinds];
    std::vector<UiArea> uiAreas[kUiKinds];
    std::vector<float> uiFrame;
    std::vector<UiDraw> uiDraws;
    int uiGroup = 0;
    int clipPx[4] = {};  // the scissor's window pixels: x, y from the top, w, h
    std::vector<Part> parts;
    float scale = 1;        // window pixels per reference pixel
    Vec3 eye{};             // the camera, for the level of detail
    int fbW = 1, fbH = 1;
    bool scissor = false;
    DrawStats* stats = nullptr;


    // ---- start-up (renderer.cpp)
    void Preload(const std::string& fontDir);
    bool Init(const std::string& fontDir, std::string& err);

    // ---- 3D (pass_3d.cpp)
    void Draw3D(Scene& scene, Object* camObj, const Sky& sky);
    const Program3d& PartProgram(Kind kind);
    void StartPartProgram(Kind kind);
    void StartSkyProgram(int style);
    void StartSkyProgram(const Sky& sky);
    static const Sky& DefaultSky();  // drawn where a scene has none
    GLuint FaceTexture();
    const Program3d& SkyProgram(int style);
    // Queues a part (Mesh::Face ones go to the faces) into `into`.
    void AddPart(const Part& p, const Mat4& world, std::vector<PartInstance>& into, const GpuMesh* mesh = nullptr);
    void AddShadow(const Mat4& world, float radius, float alpha);
    // Draws the queued parts nearest first, in as few calls as their meshes allow.
    void DrawParts(std::vector<PartInstance>& list, bool nearestFirst);
    void Scenery(Vec3 target, Vec3 eye, int style);
    static void Collect(Object& o, std::vector<Object*>& figs, std::vector<Object*>& chests);
    void AddFigure(Object& o);
    void AddChest(Object& o);
    static Mat4 Inverse(const Mat4& a);

    // ---- the backdrop kept (pass_3d.cpp): the set dressing and the ground
    // depend only on the camera, the sky and the window's size. While those
    // stay as they are, they are drawn once into a frame buffer and copied in
    // each frame with their depths, instead of being set up and shaded anew.
    // Made only after a frame's view is like the one before (a moving camera
    // draws as before), and only in a window without multisampling (the
    // copy would lose its smoothed edges).
    static constexpr int kBackdropKeyFloats = 40;
    using BackdropKey = std::array<float, kBackdropKeyFloats>;
    GLuint backFbo = 0, backColor = 0, backDepth = 0, copyProg = 0;
    int backW = 0, backH = 0;
    PendingProgram copyPending;
    bool flipY = false;          // drawing into backFbo
    bool backdropKept = false;   // backFbo holds the backdrop of backKey
    bool backdropOff = false;    // multisampled window, or the copy cannot be made
    bool backdropAsked = false;  // whether the window is multisampled was asked
    BackdropKey backKey{}, lastViewKey{};
    bool lastViewKeyValid = false;
    // Whether the backdrop of `key` is in backFbo, drawing it there first when
    // the view has stayed the same since the last frame.
    bool KeepBackdrop(const BackdropKey& key, const std::function<void()>& draw);
    void CopyBackdrop();

    // ---- what the UI covers (ui_cover.cpp): marked in the depth buffer
    // before the 3D pass, so that nothing is shaded under opaque panels
    std::vector<CoverRect> covers;
    bool windowCovered = false;  // all of it: the view is not drawn
    bool viewDrawn = false;      // once: its programs are built
    void CoverUnderOpaqueUi(Scene& scene, const Canvas& cv);  // finds them
    void ClearCovered();                                      // marks them

    // ---- UI (pass_ui.cpp)
    void DrawUi(Scene& scene, const Canvas& cv, Object* held, Object* hover, Object* focus);
    void FocusRing(const Rect& r, const Affine& t, float radius, float now);
    // Ends the batches being gathered: their quads join the frame's calls.
    void Flush();
    // Adds a quad of `kind` (4 vertices, window pixels) to its batch, unless
    // it falls outside the window or the clip. A batch is drawn before the
    // later kinds' batches: a quad that would overlap what those already
    // hold ends them all first, so that it is still drawn over them.
    void Put(UiKind kind, const float* quad, float x0, float y0, float x1, float y1);
    // Uploads the frame's UI vertices once and draws its calls.
    void DrawUiCalls();
    // A quad in reference pixels (corners through the transform), with its
    // own local frame for rounded corners.
    // Leaves out `hole` (reference pixels) where the layers drawn over it
    // would hide it: an unturned quad is then drawn as the bands around it.
    void Quad(const Rect& r, const Affine& t, Color c, float radius, float soft, float sheen = 0,
              const Rect* hole = nullptr);
    void RoundRect(const Rect& r, const Affine& t, Color c, float radius, float sheen = 0, float soft = 0.8f,
                   const Rect* hole = nullptr);
    void Shadow(const Rect& r, const Affine& t, float radius, float blur, float dy, float alpha, const Rect* hole = nullptr);
    // Where a rounded rectangle drawn by RoundRect is its colour throughout:
    // clear of the corners and the soft edge (empty when it has none).
    Rect SolidInside(const Rect& r, float radius) const;
    void SetClip(const UiBox& b);
    // Fitting and wrapping are the costly part of text; a label's layout
    // is kept until its text or its box changes.
    // (laid out in a box of the label's size at the origin)
    std::unordered_map<std::string, LabelText> layouts;
    const LabelText& Layout(const Label& l, const Rect& box);
    void Text(const Label& l, const Rect& r, const Affine& t, float dim, bool backed = false);
    // One glyph from the distance field: its edge, a soft edge (shadows) or
    // an outline `reach` wide in field value, in `rim`'s colour.
    void GlyphQuad(const Rect& q, const Affine& t, Color c, float edge, float soft, Color rim, float reach, const platform::Glyph& g);
    void Picture(Object& o, const platform::Picture& p, Rect r, const Affine& t, float dim, bool pressed, bool hovered);
    void ScrollBar(Object& o, const UiBox& box);
};

}  // namespace platform::gl
