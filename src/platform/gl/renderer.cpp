// The renderer's start-up and its public face: shader programs, the GL
// objects of both passes (meshes, textures, the UI quad buffers), the font and
// faces made on worker threads meanwhile, one frame (3D pass then UI pass)
// and reading a frame back as a PNG.
#include "platform/gl/renderer.h"

#include <algorithm>
#include <cstdio>

#include "platform/files.h"
#include "platform/gl/baked.h"
#include "platform/gl/faces.h"
#include "platform/gl/leak_pause.h"
#include "platform/gl/noise.h"
#include "platform/gl/renderer_impl.h"
#include "platform/gl/shaders.h"
#include "platform/gl/textures.h"
#include "platform/host.h"
#include "platform/scene_file.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace platform::gl {


namespace {

GLuint Compile(GLenum kind, const char* header, const char* src) {
    GLuint s = glCreateShader(kind);
    const char* parts[] = {header, src};
    glShaderSource(s, 2, parts, nullptr);
    glCompileShader(s);
    return s;
}

// A shader's log when it did not compile.
bool CompileFailed(GLuint s, std::string& err) {
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (ok) return false;
    char log[2048];
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    err += log;
    return true;
}

}  // namespace

PendingProgram StartProgram(const char* header, const char* vs, const char* fs) {
    PendingProgram p;
    p.vs = Compile(GL_VERTEX_SHADER, header, vs);
    p.fs = Compile(GL_FRAGMENT_SHADER, header, fs);
    p.program = glCreateProgram();
    glAttachShader(p.program, p.vs);
    glAttachShader(p.program, p.fs);
    glLinkProgram(p.program);
    return p;
}

GLuint FinishProgram(PendingProgram& pending, std::string& err) {
    // Only the link's status is asked for: each question waits for the GL
    // (in a browser, a round trip to its GPU process), and a shader that
    // did not compile fails the link, whose failure then asks for the logs.
    GLuint p = pending.program, v = pending.vs, f = pending.fs;
    pending = {};
    if (!p) return 0;
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        bool shaderFailed = CompileFailed(v, err);
        shaderFailed = CompileFailed(f, err) || shaderFailed;
        if (!shaderFailed) {
            char log[2048];
            glGetProgramInfoLog(p, sizeof log, nullptr, log);
            err += log;
        }
    }
    glDeleteShader(v);
    glDeleteShader(f);
    if (!ok) {
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

void Renderer::Impl::Preload(const std::string& fontDir) {
    if (facesJob.valid()) return;
    auto mode = std::launch::async;
#ifdef __EMSCRIPTEN__
    mode = std::launch::deferred;  // no worker threads in the page
#endif
    // The build's baked face atlas when it is there and whole, else painted
    // here. Read from the disk itself: it is no part of the data folder.
    std::string baked;
    try {
        baked = BakedDir(AssetsDir());
    } catch (const SceneFileError&) {  // no assets folder: nothing baked either
    }
    facesJob = std::async(mode, [baked] {
        if (auto text = baked.empty() ? std::nullopt : PosixFileSystem().Read(baked + "/" + kBakedFaces, 4u << 20))
            if (auto m = DecodeMipChain(*text, kFaceAtlasWidth, kFaceSize, 4)) return std::move(*m);
#ifdef __EMSCRIPTEN__
        // The page's data file always holds it (the loader takes the file
        // whole or not at all), so the page carries no painter: 2 KB less.
        std::fprintf(stderr, "chibicup: the baked face atlas is missing or damaged; faces are left blank\n");
        return MakeMipChain(4, kFaceAtlasWidth, kFaceSize, std::vector<uint8_t>(size_t(kFaceAtlasWidth) * kFaceSize * 4));
#else
        return MakeMipChain(4, kFaceAtlasWidth, kFaceSize, PaintFaceAtlas());
#endif
    });
    // The noise is quicker to make (about a millisecond) than to download.
    noiseJob = std::async(mode, [] {
        std::vector<uint8_t> noise = NoiseTexture();
        MipChain ground = MakeMipChain(1, kGroundNoiseSize, kGroundNoiseSize, GroundNoise(noise));
        return std::make_pair(MakeMipChain(1, kNoiseSize, kNoiseSize, std::move(noise)), std::move(ground));
    });
    fontJob = std::async(mode, [this, fontDir] {
        std::string e;
        font.Load(GlyphAtlasFile(fontDir), e);
        return e;
    });
}

bool Renderer::Impl::Init(const std::string& fontDir, std::string& err) {
    Preload(fontDir);
    // The programs' compiles and links are asked for first and waited on
    // last: the GL (a browser's GPU process) builds them while the meshes,
    // textures and font below are made. The skies are compiled when first
    // drawn (a cup's sky needs only its own), but the default one, which the
    // first screens show, is started here too.
    static const char* kUiHeaders[kUiKinds] = {"#version 300 es\n#define SHAPE 1\n", "#version 300 es\n#define TEXT 1\n",
                                                "#version 300 es\n#define TEXT 1\n#define OUTLINED 1\n"};
    PendingProgram ui[kUiKinds];
    for (int k = 0; k < kUiKinds; ++k) ui[k] = StartProgram(kUiHeaders[k], shaders::kUiVs, shaders::kUiFs);
    for (int k = 0; k < kKinds; ++k) StartPartProgram(Kind(k));
    StartSkyProgram(DefaultSky());
    glFlush();
    auto [noise, groundNoise] = noiseJob.get();
    glGenTextures(1, &noiseTex);
    glBindTexture(GL_TEXTURE_2D, noiseTex);
    UploadMipChain(GL_R8, GL_RED, noise, true);
    glGenTextures(1, &groundTex);
    glBindTexture(GL_TEXTURE_2D, groundTex);
    UploadMipChain(GL_R8, GL_RED, groundNoise, true);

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
    dome = Upload(SphereRows(24, 16, 8));
    groundGrid = Upload(GroundData());
    glGenBuffers(1, &instanceVbo);

    glGenSamplers(1, &nearestMip);
    glSamplerParameteri(nearestMip, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glSamplerParameteri(nearestMip, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(nearestMip, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glSamplerParameteri(nearestMip, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // The face atlas waits for the first faces drawn (FaceTexture).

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
    glGenBuffers(1, &uiIbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, uiIbo);  // filled when first drawn with
    const int stride = 14 * 4;
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(8));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(16));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(32));
    glEnableVertexAttribArray(4);
    glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(48));
    glBindVertexArray(0);

    for (int k = 0; k < kUiKinds; ++k) {
        uiProgs[k] = FinishProgram(ui[k], err);
        if (!uiProgs[k]) return false;
        uiViewports[k] = glGetUniformLocation(uiProgs[k], "uViewport");
        if (k != kUiShape) {
            glUseProgram(uiProgs[k]);
            glUniform1i(glGetUniformLocation(uiProgs[k], "uAtlas"), 0);
        }
    }
    for (int k = 0; k < kKinds; ++k)
        if (!PartProgram(Kind(k)).id) {
            err = programError;
            return false;
        }
    return true;
}

// Made when faces are first drawn: a start's first screen (the boot
// screen) shows none, and making the atlas's smaller levels would hold it up.
GLuint Renderer::Impl::FaceTexture() {
    if (faceTex || !facesJob.valid()) return faceTex;
    glGenTextures(1, &faceTex);
    glBindTexture(GL_TEXTURE_2D, faceTex);
    UploadMipChain(GL_RGBA8, GL_RGBA, facesJob.get(), false);
    return faceTex;
}

const Sky& Renderer::Impl::DefaultSky() {
    static const Sky kDefault{"default", {0.36f, 0.62f, 1, 1}, {0.86f, 0.94f, 1, 1}, {0.52f, 0.78f, 0.42f, 1}, "day"};
    return kDefault;
}

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}
Renderer::~Renderer() = default;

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
    const Sky& sky = scene.sky ? *scene.sky : Impl::DefaultSky();
    glClearColor(sky.horizon.r, sky.horizon.g, sky.horizon.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    Object* cam = scene.Root()->FindInDescendants(
        [](Object* o) { return o->camera && o->camera->enabled && o->ActiveInHierarchy(); });
    Canvas cv = CanvasFor(impl_->fbW, impl_->fbH, scene.refWidth, scene.refHeight);
    if (cam) {
        impl_->CoverUnderOpaqueUi(scene, cv);
        // Under a cover of the whole window the view is drawn only once,
        // on a frame after the first: its programs are built while nothing
        // of it can be seen (the cover keeps every pixel of it unshaded), so
        // the first frame that shows it does not wait.
        if (!impl_->windowCovered || (frames_ > 0 && !impl_->viewDrawn)) {
            impl_->Draw3D(scene, cam, sky);  // marks what the UI covers first
            impl_->viewDrawn = true;
        }
    }
    impl_->DrawUi(scene, cv, held, hover, focus);
    ++frames_;
}

bool Renderer::LastFrameSeen() const { return frames_ > 0 && !impl_->windowCovered; }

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
