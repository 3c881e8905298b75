// The renderer: draws a scene into the current GL ES 3.0 context. The 3D
// view through the enabled camera over the scene's sky backdrop (figures on
// their stands, chests, the ground), then the UI in container order, then
// the fade overlay.
#pragma once
#include "platform/font.h"
#include <memory>
#include <string>
#include <vector>

#include "platform/layout.h"
#include "platform/scene.h"

namespace platform::gl {

struct DrawStats {
    int drawCalls = 0;
    int parts = 0;      // 3D parts drawn
    int quads = 0;      // UI quads
    int figures = 0, chests = 0;
};

class Renderer {
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Needs a current context. `fontDir` holds DejaVuSans.ttf and
    // DejaVuSans-Bold.ttf. False with a message when it cannot start. What
    // needs no GL (the font atlas, the faces, the noise) is made on worker
    // threads meanwhile.
    bool Init(const std::string& fontDir, std::string& error);

    // Draws a frame of `w` x `h` pixels.
    void Draw(Scene& scene, int w, int h);
    const DrawStats& Stats() const { return stats_; }
    // Whether the last frame showed any of the view and the screens: false
    // while one opaque picture covered the whole window (the fade from black).
    bool LastFrameSeen() const;

    // What input wants shown: the button under a held press, the one the
    // pointer is over.
    Object* held = nullptr;
    Object* hover = nullptr;
    // The button the keys' focus is on, ringed (nullptr: no ring).
    Object* focus = nullptr;

    // Reads the frame just drawn (before the buffers swap) as RGBA rows from
    // the top; and writes it as a PNG.
    std::vector<uint8_t> ReadPixels(int w, int h) const;
    bool SavePng(const std::string& path, int w, int h, std::string& error) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    DrawStats stats_;
    long frames_ = 0;  // drawn
};

// Where the fonts are (platform/font.h).
using platform::FindFontDir;

}  // namespace platform::gl
