// The 3D pass: the view through the enabled camera. The figures on their
// stands and the chests (skipped when out of sight), the set dressing around
// what the camera looks at, the ground, the shadows and faces over them, then
// the sky backdrop where nothing stands. Lighting follows the sky's style.
// llvmpipe shades pixels on the CPU: parts are drawn instanced (a call a
// mesh), nearest first with back faces culled, so that few pixels are
// shaded twice.
#include <algorithm>
#include <cmath>

#include <cstdio>

#include "platform/gl/renderer_impl.h"
#include "platform/gl/shaders_3d.h"
#include "platform/layout.h"
#include "platform/time.h"

namespace platform::gl {

namespace {

// Inverse transpose of the upper 3x3, for normals under non-uniform scale.
void NormalMatrix(const Mat4& m, float out[9]) {
    // The letters read the upper 3x3 row by row from column-major storage, so a, b, c are the
    // first row. The capitals are its signed cofactors; expanding along the first row gives the
    // determinant from three of them.
    float a = m.m[0], b = m.m[4], c = m.m[8], d = m.m[1], e = m.m[5], f = m.m[9], g = m.m[2], h = m.m[6], i = m.m[10];
    float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    float D = -(b * i - c * h), E = a * i - c * g, F = -(a * h - b * g);
    float G = b * f - c * e, H = -(a * f - c * d), I = a * e - b * d;
    float det = a * A + b * B + c * C;
    // A part flattened to nothing on one axis has a determinant of 0 and no inverse; its cofactors
    // are then left undivided, so the values stay finite. A scale of (2, 1, 1) has cofactors 1, 2,
    // 2 and determinant 2, giving 0.5, 1, 1.
    float k = std::fabs(det) > 1e-12f ? 1 / det : 1;
    // (M^-1)^T = cofactor matrix / det; column-major for GL
    out[0] = A * k, out[1] = B * k, out[2] = C * k;
    out[3] = D * k, out[4] = E * k, out[5] = F * k;
    out[6] = G * k, out[7] = H * k, out[8] = I * k;
}

// Picks the sky style, 0 to 7, from words found anywhere in the text, matched case-sensitively.
// The first test that hits wins, so their order is part of the rule: "snowy night" is 2, not 5,
// because the night words are tried before the snow words. Text with none of the words gives 0.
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

// The six planes of the view volume, for skipping what is out of sight.
struct Frustum {
    // Two planes an axis, each as a normal in the first three floats and an offset in the fourth;
    // points inside give a value of zero or more.
    float p[6][4];
    explicit Frustum(const Mat4& vp) {
        const float* m = vp.m;
        for (int i = 0; i < 3; ++i)
            for (int s = 0; s < 2; ++s) {
                float sign = s ? -1.0f : 1.0f;
                float* q = p[i * 2 + s];
                // A point is inside when -w <= x <= w in clip space, and likewise for y and z, so
                // each plane is the matrix's fourth row plus or minus the row of its axis.
                for (int k = 0; k < 4; ++k) q[k] = m[k * 4 + 3] + sign * m[k * 4 + i];
                // Dividing by the normal's length turns the plane's value into a true distance,
                // which Sees needs to compare it with a radius.
                float n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
                for (int k = 0; k < 4; ++k) q[k] /= n > 0 ? n : 1;
            }
    }
    // Tests a sphere. It is rejected only when wholly behind one plane, so a sphere just outside a
    // corner may still pass: that costs some drawing but drops nothing visible.
    bool Sees(Vec3 c, float r) const {
        for (auto& q : p)
            if (q[0] * c.x + q[1] * c.y + q[2] * c.z + q[3] < -r) return false;
        return true;
    }
};

// The defaults are the daylight that styles without an override keep; Draw3D fills in the ambient
// and fog colours from the sky.
struct Light {
    Vec3 sun{0.35f, 0.8f, 0.5f};
    Color sunColor{1, 0.97f, 0.9f, 1}, skyAmb, groundAmb, fog;
};

}  // namespace

// Starts a program without waiting for it, and does nothing if it is finished or already pending,
// so it may be called early and repeatedly. The headers are indexed by Kind and must stay in that
// enum's order; the define picks the variant of the shared part shader, while the ground has a
// shader pair of its own.
void Renderer::Impl::StartPartProgram(Kind kind) {
    if (programs[kind].id || pendingParts[kind].program) return;
    static const char* kHeaders[kKinds] = {"#version 300 es\n#define LIT 1\n", "#version 300 es\n#define FACE 1\n",
                                           "#version 300 es\n#define SHADOW 1\n", "#version 300 es\n"};
    pendingParts[kind] = kind == kGround ? StartProgram(kHeaders[kind], shaders::kGroundVs, shaders::kGroundFs)
                                         : StartProgram(kHeaders[kind], shaders::kPartVs, shaders::kPartFs);
}

// Finishes the program on first use, starting it here if nobody did before, and caches its uniform
// locations. A uniform that a variant lacks gets location -1, which GL ignores when it is set;
// that is why one list of names serves all the kinds. If the build fails the id stays 0 and no
// locations are looked up.
const Program3d& Renderer::Impl::PartProgram(Kind kind) {
    Program3d& p = programs[kind];
    if (p.id) return p;
    StartPartProgram(kind);
    p.id = FinishProgram(pendingParts[kind], programError);
    if (!p.id) return p;
    auto U = [&p](const char* n) { return glGetUniformLocation(p.id, n); };
    p.viewProj = U("uViewProj"), p.eye = U("uEye"), p.sun = U("uSun"), p.sunColor = U("uSunColor");
    p.skyAmb = U("uSkyAmb"), p.groundAmb = U("uGroundAmb"), p.fog = U("uFog"), p.fogNear = U("uFogNear");
    p.fogFar = U("uFogFar"), p.faces = U("uFaces"), p.noise = U("uNoise"), p.centre = U("uCentre");
    p.radius = U("uRadius"), p.toon = U("uToon"), p.sunUp = U("uSunUp"), p.color = U("uColor");
    return p;
}

// Each style is a program of its own, chosen by the STYLE define. A style that has failed is not
// started again.
void Renderer::Impl::StartSkyProgram(int style) {
    style = std::clamp(style, 0, 7);
    if (skies[style].id || skyFailed[style] || pendingSkies[style].program) return;
    char header[64];
    std::snprintf(header, sizeof header, "#version 300 es\n#define STYLE %d\n", style);
    pendingSkies[style] = StartProgram(header, shaders::kSkyVs, shaders::kSkyFs);
}

// Builds the same style-and-name text as Draw3D, so that the program started ahead is the one the
// frame will ask for.
void Renderer::Impl::StartSkyProgram(const Sky& sky) { StartSkyProgram(StyleIndex(sky.style + " " + sky.name)); }

// Finishes the sky program of a style on first use. After a failure skyFailed makes later calls
// return at once with id 0, so the message is printed once a style and Draw3D leaves the sky out.
const Program3d& Renderer::Impl::SkyProgram(int style) {
    style = std::clamp(style, 0, 7);
    Program3d& p = skies[style];
    if (p.id || skyFailed[style]) return p;
    StartSkyProgram(style);
    std::string err;
    p.id = FinishProgram(pendingSkies[style], err);
    if (!p.id) {
        // the clear colour (the horizon's) stands in for this sky
        skyFailed[style] = true;
        std::fprintf(stderr, "chibicup: the sky of style %d cannot be drawn: %s\n", style, err.c_str());
        return p;
    }
    auto U = [&p](const char* n) { return glGetUniformLocation(p.id, n); };
    p.invViewProj = U("uInvViewProj"), p.eye = U("uEye"), p.top = U("uTop"), p.horizon = U("uHorizon");
    p.ground = U("uGround"), p.sun = U("uSun"), p.time = U("uTime"), p.noise = U("uNoise");
    return p;
}

// Turns a model part into an instance record: places it in the world, chooses its mesh and queues
// it. Faces go to their own list whatever `into` is, because they are blended later. An explicit
// `mesh` is used as it is, with no swap for a coarser sphere. The member `eye` must already be
// this frame's.
void Renderer::Impl::AddPart(const Part& p, const Mat4& world, std::vector<PartInstance>& into, const GpuMesh* mesh) {
    Mat4 m = world * p.m;
    PartInstance in;
    in.mesh = mesh ? mesh : &meshes[int(p.mesh)];
    if (!mesh && p.mesh == Mesh::Sphere) {
        // The squared length of the longest of the three transformed axes, so a stretched sphere
        // is judged by its largest radius.
        float r2 = std::max({m.m[0] * m.m[0] + m.m[1] * m.m[1] + m.m[2] * m.m[2], m.m[4] * m.m[4] + m.m[5] * m.m[5] + m.m[6] * m.m[6],
                             m.m[8] * m.m[8] + m.m[9] * m.m[9] + m.m[10] * m.m[10]});
        // llvmpipe shades vertices on this thread: fewer for what looks
        // small from here (radius over distance)
        Vec3 c{m.m[12], m.m[13], m.m[14]};
        // The floor of 0.5 keeps the division sound when the camera is at the part. A radius of
        // 0.1 gives 0.05 at distance 2, so the middle sphere, and 0.02 at distance 5, so the small
        // one.
        float dist = std::max(0.5f, (c - eye).Length());
        float seen = std::sqrt(r2) / dist;
        if (seen < 0.03f) in.mesh = &smallSphere;
        else if (seen < 0.07f) in.mesh = &midSphere;
    }
    // The sort key of DrawParts is the distance to the part's centre, not to its nearest surface.
    in.dist = (Vec3{m.m[12], m.m[13], m.m[14]} - eye).Length();
    // The record is 16 floats of matrix, 9 of normal matrix, 4 of colour, then gloss, glow, face
    // and a filler. kAttribs in DrawParts reads it by these offsets, so the two must change
    // together.
    std::copy_n(m.m, 16, in.data);
    NormalMatrix(m, in.data + 16);
    float det = m.m[0] * (m.m[5] * m.m[10] - m.m[9] * m.m[6]) - m.m[4] * (m.m[1] * m.m[10] - m.m[9] * m.m[2]) +
                m.m[8] * (m.m[1] * m.m[6] - m.m[5] * m.m[2]);
    // A negative determinant means that the transform mirrors the mesh and so reverses its
    // winding; DrawParts then swaps the front face, or culling would remove the outside.
    in.mirrored = det < 0;
    float* d = in.data + 25;
    // Parts without a face carry -1, which the clamp turns into 0.
    d[0] = p.color.r, d[1] = p.color.g, d[2] = p.color.b, d[3] = p.color.a;
    d[4] = p.gloss, d[5] = p.glow, d[6] = float(std::clamp(p.face, 0, 6)), d[7] = 0;
    (p.mesh == Mesh::Face ? faces : into).push_back(in);
    ++stats->parts;
}

// Queues a flat black disc, lifted slightly in the object's own space, so it turns and scales with
// the object. It goes to the blended list, to be drawn after everything opaque.
void Renderer::Impl::AddShadow(const Mat4& world, float radius, float alpha) {
    Part p;
    p.mesh = Mesh::Disc;
    p.m = Mat4::TRS({0, 0.004f, 0}, {}, {radius, 1, radius});
    p.color = {0, 0, 0, alpha};
    AddPart(p, world, shadows);
}

// Sorts the list, batches it into instanced calls and empties it, so each queued part is drawn
// once. The caller must have the program in use with its uniforms set, as lightUp does. The sort
// is stable: parts at equal distance keep the order they were added in.
void Renderer::Impl::DrawParts(std::vector<PartInstance>& list, bool nearestFirst) {
    if (list.empty()) return;
    // Nearest first, so that the depth test spares the pixels hidden behind;
    // see-through parts farthest first, so that they blend over what is behind.
    std::stable_sort(list.begin(), list.end(), [nearestFirst](const PartInstance& a, const PartInstance& b) {
        return nearestFirst ? a.dist < b.dist : a.dist > b.dist;
    });
    // Opaque parts go in one call a mesh (in the order of each mesh's
    // nearest); blended ones keep their order and join only their neighbours.
    std::vector<std::pair<size_t, size_t>> runs;  // [begin, end) into `order`
    std::vector<const PartInstance*> order;
    order.reserve(list.size());
    // Each untaken part opens a run and pulls in all later ones with the same mesh and mirroring.
    // Sorted as sphere, box, sphere, box, the list becomes two runs: spheres 0 and 2, then boxes 1
    // and 3. Going out of strict distance order is harmless here, since the depth test settles
    // what is in front.
    if (nearestFirst) {
        std::vector<bool> taken(list.size());
        for (size_t i = 0; i < list.size(); ++i) {
            if (taken[i]) continue;
            size_t begin = order.size();
            for (size_t j = i; j < list.size(); ++j)
                if (!taken[j] && list[j].mesh == list[i].mesh && list[j].mirrored == list[i].mirrored) {
                    taken[j] = true;
                    order.push_back(&list[j]);
                }
            runs.push_back({begin, order.size()});
        }
    } else {
        // Blending depends on order, so here a run ends as soon as the mesh or the mirroring
        // changes. Mirroring splits runs because the front face is one setting for a whole draw
        // call.
        for (size_t i = 0; i < list.size(); ++i) {
            if (i == 0 || list[i].mesh != list[i - 1].mesh || list[i].mirrored != list[i - 1].mirrored)
                runs.push_back({order.size(), order.size()});
            order.push_back(&list[i]);
            runs.back().second = order.size();
        }
    }
    instanceData.resize(order.size() * PartInstance::kFloats);
    for (size_t i = 0; i < order.size(); ++i)
        std::copy_n(order[i]->data, PartInstance::kFloats, &instanceData[i * PartInstance::kFloats]);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    size_t bytes = instanceData.size() * sizeof(float);
    // The buffer at least doubles when it is too small, so growing parts lists rarely reallocate
    // it. Capacity is counted in bytes. The old contents need no copying, as each call uploads its
    // instances anew from offset 0.
    if (bytes > instanceCapacity) {
        instanceCapacity = std::max(bytes, instanceCapacity * 2);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(instanceCapacity), nullptr, GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), instanceData.data());
    const GLsizei stride = PartInstance::kFloats * sizeof(float);
    // location, floats, offset in floats
    static const int kAttribs[9][3] = {{3, 4, 0}, {4, 4, 4}, {5, 4, 8}, {6, 4, 12}, {7, 3, 16},
                                       {8, 3, 19}, {9, 3, 22}, {10, 4, 25}, {11, 4, 29}};
    for (auto [begin, end] : runs) {
        const PartInstance& first = *order[begin];
        glBindVertexArray(first.mesh->vao);
        // The instance attributes are set again for each run because the vertex array remembers
        // them and each mesh has its own. GL ES 3.0 has no base instance to draw with, so the
        // run's start is put into the pointers instead: a run beginning at 2 skips two whole
        // records. The divisor of 1 advances them once an instance.
        for (auto& a : kAttribs) {
            glEnableVertexAttribArray(GLuint(a[0]));
            glVertexAttribDivisor(GLuint(a[0]), 1);
            glVertexAttribPointer(GLuint(a[0]), a[1], GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<void*>((begin * PartInstance::kFloats + size_t(a[2])) * sizeof(float)));
        }
        // Mirroring and the upside-down backdrop each reverse the winding, and together they
        // cancel out, so clockwise is the front only when exactly one of them holds.
        glFrontFace(first.mirrored != flipY ? GL_CW : GL_CCW);
        glDrawElementsInstanced(GL_TRIANGLES, first.mesh->count, GL_UNSIGNED_SHORT, nullptr, GLsizei(end - begin));
        ++stats->drawCalls;
    }
    // The ground is drawn without this function and relies on the front face being put back to the
    // pass's own.
    glFrontFace(flipY ? GL_CW : GL_CCW);
    list.clear();
}

// Draws the whole pass in a fixed order: opaque parts and ground, shadows, faces, then sky.
// `camObj` must have a camera, as it is dereferenced unchecked. The part lists are filled before
// the GL state is set up, except for the set dressing, which is made only when the backdrop has to
// be drawn.
void Renderer::Impl::Draw3D(Scene& scene, Object* camObj, const Sky& sky) {
    const Camera& cam = *camObj->camera;
    Vec3 eye = camObj->WorldPosition();
    // AddPart measures distances from this member, so it must be set before any figure, chest or
    // scenery is added.
    this->eye = eye;
    // Without a look-at point the target is one unit ahead along the camera's own +z; the scenery
    // is then placed around that point.
    Vec3 target = cam.hasLookAt ? cam.lookAt : eye + camObj->WorldRotation().Rotate({0, 0, 1});
    Mat4 view = Mat4::LookAt(eye, target, {0, 1, 0});
    float aspect = float(fbW) / float(fbH);
    float fov = FramedFov(std::clamp(cam.fov, 5.0f, 150.0f), aspect, scene.refWidth / scene.refHeight);
    Mat4 proj = Mat4::Perspective(fov, aspect, 0.05f, 400.0f);
    Mat4 vp = proj * view;
    int style = StyleIndex(sky.style + " " + sky.name);
    // The sky is drawn last but its program is waited on first: after the
    // parts' calls, the wait would be for the GL to draw them too.
    const Program3d& skyProg = SkyProgram(style);

    Light light;
    // Styles 0 and 5 match none of these and keep the default light; 3 and 4 change only its
    // colour.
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
    Vec3 L = Mat4::Normalize(light.sun);
    const float fogNear = 30, fogFar = 160;

    // What stands in the view: figures and chests, wherever they stand, and
    // the set dressing around what the camera looks at.
    std::vector<Object*> figures, chests;
    // Filled afresh each frame, so objects added, removed or switched off since the last one need
    // no bookkeeping.
    Collect(*scene.Root(), figures, chests);
    Frustum frustum(vp);
    // The bounding sphere is centred above the feet and sized from the vertical scale: at scale 1
    // its centre is 0.6 up and its radius 1.7. The absolute value keeps the radius positive for a
    // mirrored object.
    auto seen = [&frustum](Object* o) {
        float s = o->WorldScale().y;
        return frustum.Sees(o->WorldPosition() + Vec3{0, 0.6f * s, 0}, 1.2f * std::fabs(s) + 0.5f);
    };
    for (Object* o : figures)
        if (seen(o)) AddFigure(*o);
    for (Object* o : chests)
        if (seen(o)) AddChest(*o);

    // The backdrop's frame buffer is drawn upside down (see KeepBackdrop).
    Mat4 flipped = vp;
    // Negating the row that yields clip-space y turns the picture upside down and leaves depth
    // alone.
    for (int c = 0; c < 4; ++c) flipped.m[c * 4 + 1] = -flipped.m[c * 4 + 1];
    // Makes a program current and gives it the frame's camera and light. It reads flipY when
    // called, so it has to run again after KeepBackdrop: the lit program may still hold the
    // flipped matrix.
    auto lightUp = [&](const Program3d& p) {
        glUseProgram(p.id);
        glUniformMatrix4fv(p.viewProj, 1, GL_FALSE, (flipY ? flipped : vp).m);
        glUniform3f(p.eye, eye.x, eye.y, eye.z);
        glUniform3f(p.sun, L.x, L.y, L.z);
        glUniform3f(p.sunColor, light.sunColor.r, light.sunColor.g, light.sunColor.b);
        glUniform3f(p.skyAmb, light.skyAmb.r, light.skyAmb.g, light.skyAmb.b);
        glUniform3f(p.groundAmb, light.groundAmb.r, light.groundAmb.g, light.groundAmb.b);
        glUniform3f(p.fog, light.fog.r, light.fog.g, light.fog.b);
        glUniform1f(p.fogNear, fogNear);
        glUniform1f(p.fogFar, fogFar);
    };
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glActiveTexture(GL_TEXTURE1);
    // Each texture keeps its own unit through the pass: 1 faces, 2 noise, 3 ground, 4 and 5 the
    // kept backdrop. The face texture is asked for only if a visible figure queued a face. Unit 0
    // is left active at the end.
    glBindTexture(GL_TEXTURE_2D, faces.empty() ? 0 : FaceTexture());
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, noiseTex);
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, groundTex);
    glBindSampler(3, nearestMip);
    glActiveTexture(GL_TEXTURE0);

    // the ground, following the camera: every set has ground
    auto drawGround = [&] {
        const Program3d& ground = PartProgram(kGround);
        lightUp(ground);
        // For a normal pointing straight up the light depends on L.y alone, so it is one number
        // for the whole floor. With the default sun L.y is about 0.795, wrap 0.898 and step 1;
        // moving 35% of the way from wrap to the stepped value gives about 0.933.
        float wrap = std::clamp(L.y * 0.5f + 0.5f, 0.0f, 1.0f);
        float step = std::clamp((wrap - 0.3f) / 0.12f, 0.0f, 1.0f);
        float toon = wrap + (step * step * (3 - 2 * step) - wrap) * 0.35f;
        glUniform1f(ground.toon, toon);
        glUniform1f(ground.sunUp, L.y >= 0 ? 1.0f : 0.0f);
        // The grid is centred under the eye, so the camera cannot reach its edge; at 220 the rim
        // lies beyond fogFar, which is 160.
        glUniform2f(ground.centre, eye.x, eye.z);
        glUniform1f(ground.radius, 220);
        glUniform4f(ground.color, sky.ground.r, sky.ground.g, sky.ground.b, sky.ground.a);
        glUniform1i(ground.noise, 3);
        glBindVertexArray(groundGrid.vao);
        glDrawElements(GL_TRIANGLES, groundGrid.count, GL_UNSIGNED_SHORT, nullptr);
        ++stats->drawCalls;
    };

    // The backdrop is what the view shows of the camera and the sky alone.
    BackdropKey key{};
    {
        // The key takes 37 floats: 16 of the matrix, 9 of eye, target, style and size, 12 of sky
        // colours. Whatever else comes to affect the scenery or the ground must be added, or a
        // stale picture would be kept. The light needs no entry, being derived from the style and
        // the sky.
        size_t n = 0;
        auto put = [&](std::initializer_list<float> v) {
            for (float f : v) key[n++] = f;
        };
        for (float f : vp.m) put({f});
        put({eye.x, eye.y, eye.z, target.x, target.y, target.z, float(style), float(fbW), float(fbH)});
        for (const Color& c : {sky.top, sky.horizon, sky.ground}) put({c.r, c.g, c.b, c.a});
    }
    const Program3d& lit = PartProgram(kLit);
    // The callback runs only when the backdrop is redrawn into its buffer. On other kept frames
    // Scenery is not called at all, and setParts stays empty.
    bool kept = KeepBackdrop(key, [&] {
        Scenery(target, eye, style);
        lightUp(lit);
        DrawParts(setParts, true);
        drawGround();
    });
    if (kept) {
        // The copy comes before the near parts, so that figures and chests are drawn over it. It
        // changes the program in use, hence the lightUp that follows.
        CopyBackdrop();
        ClearCovered();
        lightUp(lit);
        DrawParts(nearParts, true);
    } else {
        // Opaque first, nearest first: what stands in front spares the
        // pixels behind it, the ground is shaded only where nothing stands.
        ClearCovered();
        Scenery(target, eye, style);
        lightUp(lit);
        DrawParts(nearParts, true);
        DrawParts(setParts, true);
        drawGround();
    }

    // what is seen through: the soft shadows on the ground, the faces
    glEnable(GL_BLEND);
    // Shadows test depth but do not write it, so the two discs of a figure can overlap and both
    // darken what lies under them.
    glDepthMask(GL_FALSE);
    lightUp(PartProgram(kShadow));
    DrawParts(shadows, false);
    glDepthMask(GL_TRUE);
    const Program3d& face = PartProgram(kFace);
    lightUp(face);
    glUniform1i(face.faces, 1);
    DrawParts(faces, false);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);

    // the sky backdrop last, only where nothing stands: it is the dearest
    // pixel to shade, so it is not shaded under the ground
    if (skyProg.id) {
        Mat4 inv = Inverse(vp);
        glDepthMask(GL_FALSE);
        glUseProgram(skyProg.id);
        glUniformMatrix4fv(skyProg.invViewProj, 1, GL_FALSE, inv.m);
        glUniform3f(skyProg.eye, eye.x, eye.y, eye.z);
        glUniform3f(skyProg.top, sky.top.r, sky.top.g, sky.top.b);
        glUniform3f(skyProg.horizon, sky.horizon.r, sky.horizon.g, sky.horizon.b);
        glUniform3f(skyProg.ground, sky.ground.r, sky.ground.g, sky.ground.b);
        // The sun in the sky has its own direction for each style, separate from the light.sun
        // that shades the parts.
        Vec3 sunSky = style == 7 ? Vec3{-0.7f, 0.02f, -0.7f} : style == 1 ? Vec3{0.8f, 0.08f, -0.6f} : (style == 2 || style == 6) ? Vec3{-0.5f, 0.45f, -0.7f} : Vec3{0.5f, 0.55f, -0.65f};
        sunSky = Mat4::Normalize(sunSky);
        glUniform3f(skyProg.sun, sunSky.x, sunSky.y, sunSky.z);
        glUniform1i(skyProg.noise, 2);
        glUniform1f(skyProg.time, float(Time::time()));
        glBindVertexArray(skyVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        ++stats->drawCalls;
        glDepthMask(GL_TRUE);
    }

    glDisable(GL_DEPTH_TEST);
}

// Returns true when the back buffer holds the backdrop for this key, false when the caller must
// draw it itself. A view has to repeat before it is kept: its first frame returns false, the
// second calls `draw` into the buffer and returns true, and later ones return true at once. So a
// moving camera does not pay for a buffer it would use once.
bool Renderer::Impl::KeepBackdrop(const BackdropKey& key, const std::function<void()>& draw) {
    // Compared before the key is overwritten on the next line; the other way round every view
    // would seem still.
    bool still = lastViewKeyValid && key == lastViewKey;
    lastViewKey = key, lastViewKeyValid = true;
    if (backdropOff) return false;
    if (!backdropAsked) {
        backdropAsked = true;
        GLint samples = 0;
        glGetIntegerv(GL_SAMPLES, &samples);
        // The buffer's textures hold one sample a pixel and cannot stand in for a multisampled
        // window, so keeping is switched off for good.
        if (samples > 0) {
            backdropOff = true;
            return false;
        }
        // built while the view is drawn as before, wanted once it stays
        copyPending = StartProgram("#version 300 es\n", shaders::kCopyVs, shaders::kCopyFs);
    }
    if (backdropKept && key == backKey) return true;
    // One backdrop is held at a time. Going from view A to B and back to A starts the two-frame
    // wait again.
    backdropKept = false;
    if (!still) return false;
    // The program is waited for only now, at the first view that stays still. A failure turns
    // keeping off, and the pass goes on drawing everything each frame.
    if (!copyProg) {
        std::string err;
        copyProg = FinishProgram(copyPending, err);
        if (!copyProg) {
            std::fprintf(stderr, "chibicup: the backdrop is drawn every frame: %s\n", err.c_str());
            backdropOff = true;
            return false;
        }
        glUseProgram(copyProg);
        glUniform1i(glGetUniformLocation(copyProg, "uColor"), 4);
        glUniform1i(glGetUniformLocation(copyProg, "uDepth"), 5);
    }
    // The names are made once, but the storage is made again whenever the window's size changes.
    // The new size is recorded only after the frame buffer proves complete.
    if (backW != fbW || backH != fbH) {
        if (!backFbo) glGenFramebuffers(1, &backFbo), glGenTextures(1, &backColor), glGenTextures(1, &backDepth);
        auto make = [&](GLuint tex, GLint internal, GLenum format, GLenum type) {
            glBindTexture(GL_TEXTURE_2D, tex);
            glTexImage2D(GL_TEXTURE_2D, 0, internal, fbW, fbH, 0, format, type, nullptr);
            // Nearest filtering suits a copy of one texel to one pixel, and GL ES 3.0 cannot
            // filter a depth texture linearly when it is read as plain values.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        };
        glActiveTexture(GL_TEXTURE4);
        make(backColor, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
        make(backDepth, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT);
        glBindTexture(GL_TEXTURE_2D, 0);
        glActiveTexture(GL_TEXTURE0);
        glBindFramebuffer(GL_FRAMEBUFFER, backFbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, backColor, 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, backDepth, 0);
        bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (!complete) {
            backdropOff = true;
            return false;
        }
        backW = fbW, backH = fbH;
    }
    // Upside down, the winding turned with it: Mesa keeps a window's rows
    // from the top and a frame buffer's from the bottom, so that this way
    // each pixel here comes from the very same numbers as in the window (the
    // copy turns it back; elsewhere it is as right, within rounding).
    glBindFramebuffer(GL_FRAMEBUFFER, backFbo);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // lightUp and DrawParts both read this flag, so it must be set around the callback and cleared
    // before anything is drawn to the window.
    flipY = true;
    glFrontFace(GL_CW);
    draw();
    flipY = false;
    glFrontFace(GL_CCW);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Marked as kept only once the drawing is done and the window's frame buffer is bound again.
    backKey = key, backdropKept = true;
    return true;
}

void Renderer::Impl::CopyBackdrop() {
    glUseProgram(copyProg);
    glActiveTexture(GL_TEXTURE4);
    glBindTexture(GL_TEXTURE_2D, backColor);
    glActiveTexture(GL_TEXTURE5);
    glBindTexture(GL_TEXTURE_2D, backDepth);
    // GL writes no depth while the depth test is disabled, so the test stays on and is made to
    // pass always. The pass's own settings are put back after the draw.
    glDepthFunc(GL_ALWAYS);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(skyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats->drawCalls;
    glEnable(GL_CULL_FACE);
    glDepthFunc(GL_LEQUAL);
    // unbound, so that drawing into them again is never a loop
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE4);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
}

// Set dressing around what the camera looks at: trees, bushes, rocks
// and far hills behind it, placed by a fixed hash of the spot so that
// each set keeps its look; their colours follow the cup's sky.
void Renderer::Impl::Scenery(Vec3 target, Vec3 eye, int style) {
    // Only the target's cell and the order of the rnd calls decide the layout. Adding or removing
    // a call shifts everything after it, while the colours use none, so all styles share the same
    // spots and sizes. Positions are relative to the target and the viewing direction, so they
    // move and turn with them.
    Vec3 c{target.x, 0, target.z};
    Vec3 back = Mat4::Normalize(Vec3{c.x - eye.x, 0, c.z - eye.z});
    // A direction near zero does not say which way is behind the set, so -z is used.
    if (std::fabs(back.x) + std::fabs(back.z) < 1e-3f) back = {0, 0, -1};
    Vec3 side{-back.z, 0, back.x};
    // The seed changes with each 4-unit cell of the ground. Floor rather than plain truncation
    // keeps the cells on both sides of zero apart: x = 3 is in cell 0, x = -3 in cell -1.
    uint32_t seed = uint32_t(int(std::floor(c.x / 4))) * 73856093u ^ uint32_t(int(std::floor(c.z / 4))) * 19349663u;
    auto rnd = [&seed] {
        // A linear congruential step. Its lowest bits repeat after few steps, so the result, 0 to
        // 1, is taken from bits 8 to 23.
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
        // Nine hills 16 apart, from -64 to 64, each shifted by up to 4. With their centres at
        // height 0 they rise 0.45 of r, about 4 to 7.7 units; the dome mesh has no lower half to
        // spend vertices on.
        float across = (k - 4) * 16.0f + (rnd() - 0.5f) * 8;
        float r = 9 + rnd() * 8;
        p.mesh = Mesh::Sphere, p.m = Mat4::TRS(at(42 + rnd() * 20, across), {}, {r * 1.4f, r * 0.45f, r}), p.color = hill, p.gloss = 0;
        AddPart(p, Mat4{}, setParts, &dome);
    }
    for (int k = 0; k < 16; ++k) {  // trees, bushes and rocks behind and beside the set
        float ahead = 5 + rnd() * 16, across = (rnd() - 0.5f) * 30;
        // Clears the space close behind the set: what falls within 4.5 of the middle and nearer
        // than 9 is pushed 5 outward. At 6 ahead, an offset of 2 becomes 7 and -1 becomes -6.
        if (std::fabs(across) < 4.5f && ahead < 9) across += across < 0 ? -5 : 5;
        Vec3 q = at(ahead, across);
        float kind = rnd(), sz = 0.8f + rnd() * 0.7f;
        // Below 0.55 is a tree, below 0.8 a bush, the rest a rock. The trunk's cylinder reaches
        // from -1 to 1, so raising it by its half-height stands it on the ground.
        if (kind < 0.55f) {
            p.mesh = Mesh::Cylinder, p.m = Mat4::TRS(q + Vec3{0, 0.7f * sz, 0}, {}, {0.14f * sz, 0.7f * sz, 0.14f * sz}), p.color = trunk;
            AddPart(p, Mat4{}, setParts);
            // Styles 1, 2 and 5 have only cone trees; elsewhere odd k gives cones and even k round
            // crowns. Using k instead of rnd leaves the later spots unchanged.
            if (style == 1 || style == 2 || style == 5 || k % 2) {
                p.mesh = Mesh::Cone, p.color = leaf;
                p.m = Mat4::TRS(q + Vec3{0, 1.0f * sz, 0}, {}, {0.9f * sz, 1.5f * sz, 0.9f * sz});
                AddPart(p, Mat4{}, setParts);
                p.m = Mat4::TRS(q + Vec3{0, 1.8f * sz, 0}, {}, {0.65f * sz, 1.2f * sz, 0.65f * sz}), p.color = leaf2;
                AddPart(p, Mat4{}, setParts);
            } else {
                p.mesh = Mesh::Sphere, p.color = leaf;
                p.m = Mat4::TRS(q + Vec3{0, 2.0f * sz, 0}, {}, {0.95f * sz, 0.85f * sz, 0.95f * sz});
                AddPart(p, Mat4{}, setParts);
                p.m = Mat4::TRS(q + Vec3{0.35f * sz, 2.5f * sz, 0.1f}, {}, Vec3{0.6f, 0.55f, 0.6f} * sz), p.color = leaf2;
                AddPart(p, Mat4{}, setParts);
            }
        } else if (kind < 0.8f) {
            p.mesh = Mesh::Sphere, p.color = leaf2;
            // Three overlapping balls, the middle one higher and set back. The offsets are along
            // the world's axes, not turned with the view.
            for (int b = 0; b < 3; ++b) {
                p.m = Mat4::TRS(q + Vec3{(b - 1) * 0.4f * sz, (b == 1 ? 0.5f : 0.3f) * sz, (b == 1 ? -0.15f : 0.1f) * sz}, {}, Vec3{0.5f, 0.45f, 0.5f} * sz);
                AddPart(p, Mat4{}, setParts);
            }
        } else {
            p.mesh = Mesh::Sphere, p.color = rock, p.gloss = 0.2f;
            p.m = Mat4::TRS(q + Vec3{0, 0.15f * sz, 0}, Quat::AngleAxis(rnd() * 90, {0, 1, 0}), Vec3{0.7f, 0.45f, 0.55f} * sz);
            AddPart(p, Mat4{}, setParts);
            // The same Part is reused for every piece, so the rock's gloss must be taken off again
            // before the next tree or bush.
            p.gloss = 0;
        }
    }
}

// Gathers figures and chests depth first. An inactive or UI object is skipped with everything
// below it, and the object passed in is not tested itself. One with both a figure and a lid counts
// as a figure. AddFigure and AddChest rely on this sorting, as they dereference those members
// unchecked.
void Renderer::Impl::Collect(Object& o, std::vector<Object*>& figs, std::vector<Object*>& chests) {
    for (size_t i = 0; i < o.ChildCount(); ++i) {
        Object* c = o.Child(i);
        if (!c->ActiveSelf() || c->isUI) continue;
        if (c->figure) figs.push_back(c);
        else if (c->lid) chests.push_back(c);
        Collect(*c, figs, chests);
    }
}

void Renderer::Impl::AddFigure(Object& o) {
    const FigureControl& fc = *o.figure;
    Vec3 pos = o.WorldPosition();
    Quat rot = o.WorldRotation();
    Vec3 sc = o.WorldScale();
    Mat4 world = Mat4::TRS(pos, rot, sc);
    // the stand: a round plinth the figure stands on
    Part plinth;
    plinth.mesh = Mesh::Cylinder;
    // The cylinder is 2 high before scaling, so this one spans -0.015 to 0.055; its top is the
    // height the figure is lifted to below.
    plinth.m = Mat4::TRS({0, 0.02f, 0}, {}, {0.3f, 0.035f, 0.3f});
    plinth.color = {0.98f, 0.97f, 0.94f, 1};
    plinth.gloss = 0.3f;
    AddPart(plinth, world, nearParts);
    Part ring = plinth;
    // Wider than the plinth by 0.02 and lower, with its top at 0.02, so it shows as a coloured rim
    // around the foot.
    ring.m = Mat4::TRS({0, 0.0f, 0}, {}, {0.32f, 0.02f, 0.32f});
    ring.color = LookFor(fc.model).accent;
    AddPart(ring, world, nearParts);
    AddShadow(world, 0.42f, 0.3f);
    // From here on `world` is the plinth's top. The first shadow lies around the stand on the
    // ground, the second under the figure's feet, so they must be added on either side of this
    // line.
    world = world * Mat4::Translate({0, 0.055f, 0});
    AddShadow(world, 0.2f, 0.3f);
    // A scratch list shared with AddChest and kept between calls to save allocations; it must be
    // emptied first or the last object's parts would be drawn again here.
    parts.clear();
    BuildFigure(LookFor(fc.model), PoseFor(fc.animation, fc.AnimTime()), fc.face, parts);
    for (const Part& p : parts) AddPart(p, world, nearParts);
    ++stats->figures;
}

void Renderer::Impl::AddChest(Object& o) {
    Mat4 world = Mat4::TRS(o.WorldPosition(), o.WorldRotation(), o.WorldScale());
    AddShadow(world, 0.75f, 0.35f);
    parts.clear();
    // The object's name decides the look, and its lid's current rotation is passed straight on, so
    // an opening chest is rebuilt in its new position each frame.
    BuildChest(ChestLookFor(ChestKindFromName(o.name)), o.lid->rotation, parts);
    for (const Part& p : parts) AddPart(p, world, nearParts);
    ++stats->chests;
}

// Inverts by cofactors: `inv` is the adjugate, divided by the determinant at the end. Draw3D uses
// it on the view-projection matrix for the sky.
Mat4 Renderer::Impl::Inverse(const Mat4& a) {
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
    // A matrix with no usable inverse gives all zeros rather than infinities.
    float k = std::fabs(det) > 1e-20f ? 1 / det : 0;
    for (int i = 0; i < 16; ++i) r.m[i] = inv[i] * k;
    return r;
}

}  // namespace platform::gl
