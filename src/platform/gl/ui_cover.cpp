// What the UI will cover: the opaque panels and plates drawn over the 3D
// view. Their insides are marked in the depth buffer before the 3D pass, so
// that llvmpipe shades no ground, hill or sky behind them (a battle's plates
// hide a fifth of the window). Only pictures the UI pass draws as one opaque
// rounded rectangle over their whole box count, and only the part of them
// clear of the rounded corners and the soft edge: a covered pixel is always
// painted over by the UI in the same frame. When one of them covers the
// whole window (the fade the title opens with, from black, and the middle
// of every fade between screens), nothing
// 3D would be seen and the view is not drawn (but once, renderer.cpp, with
// nothing of it shaded).
#include <algorithm>
#include <cmath>

#include "platform/gl/renderer_impl.h"

namespace platform::gl {

namespace {

// Pictures the UI pass draws as an opaque rounded rectangle over all of
// their box (pass_ui.cpp, Picture) when their colour is.
bool FilledBox(const std::string& image) {
    return image.empty() || image == "panel" || image == "popup" || image == "card" || image == "bar" ||
           image == "gradient" || image == "fill";
}

}  // namespace

void Renderer::Impl::CoverUnderOpaqueUi(Scene& scene, const Canvas& cv) {
    covers.clear();
    windowCovered = false;
    const float scale = cv.scale;
    const float W = float(fbW) / scale, H = float(fbH) / scale, bleed = 2 / scale;
    WalkUi(scene, cv.root, [&](Object& o, const UiBox& box) {
        if (!o.isUI) return true;
        // A button's content moves when pressed and dims when disabled; a
        // list's entries scroll; a turned picture is not a box.
        if (o.button || o.scroll || std::fabs(o.localRotation.AngleZDegrees()) > 0.01f) return false;
        const platform::Picture* p = o.picture.get();
        if (!p || p->color.a < 0.999f || !FilledBox(p->image)) return true;
        Rect r = box.fill;
        if (box.clipped) return true;  // inside a list: left to the list
        // what reaches the window's edge runs on past it, as it is drawn
        if (r.x <= 0.5f / scale) r.w += r.x + bleed, r.x = -bleed;
        if (r.y <= 0.5f / scale) r.h += r.y + bleed, r.y = -bleed;
        if (r.x + r.w >= W - 0.5f / scale) r.w = W + bleed - r.x;
        if (r.y + r.h >= H - 0.5f / scale) r.h = H + bleed - r.y;
        float x0 = r.x * scale, y0 = r.y * scale, x1 = (r.x + r.w) * scale, y1 = (r.y + r.h) * scale;
        float radius = std::min(p->corner * scale, std::min(x1 - x0, y1 - y0) * 0.5f);
        const float edge = 2;  // the soft edge and a pixel to spare
        radius = std::max(radius, edge);
        auto add = [&](float ax, float ay, float bx, float by) {
            // (a thousandth of a pixel spared for rounding: a picture on the
            // window's edge reaches it exactly)
            const float e = 1e-3f;
            int ix0 = int(std::ceil(ax - e)), iy0 = int(std::ceil(ay - e)), ix1 = int(std::floor(bx + e)), iy1 = int(std::floor(by + e));
            ix0 = std::max(ix0, 0), iy0 = std::max(iy0, 0), ix1 = std::min(ix1, fbW), iy1 = std::min(iy1, fbH);
            // Only what spares enough shading: the GL draws a clear of part
            // of the window as a quad, with a program of its own that llvmpipe
            // builds when first used (7-14 ms: the title's one sliver, under
            // 0.3 % of the window, paid it on the first frame showing it), and
            // a sliver spares less shading than that quad costs a frame.
            long area = long(ix1 - ix0) * (iy1 - iy0);
            if (ix1 - ix0 >= 8 && iy1 - iy0 >= 8 && area * 100 >= long(fbW) * fbH)
                covers.push_back({ix0, iy0, ix1 - ix0, iy1 - iy0});
        };
        add(x0 + radius, y0 + edge, x1 - radius, y1 - edge);
        add(x0 + edge, y0 + radius, x1 - edge, y1 - radius);
        return true;
    }, &cv.window);
    for (const CoverRect& c : covers)
        if (c.x <= 0 && c.y <= 0 && c.x + c.w >= fbW && c.y + c.h >= fbH) windowCovered = true;
}

void Renderer::Impl::ClearCovered() {
    if (covers.empty()) return;
    // The nearest depth there: the 3D pass's depth test keeps everything off.
    glEnable(GL_SCISSOR_TEST);
    glClearDepthf(0);
    for (const CoverRect& c : covers) {
        glScissor(c.x, fbH - (c.y + c.h), c.w, c.h);
        glClear(GL_DEPTH_BUFFER_BIT);
    }
    glClearDepthf(1);
    glDisable(GL_SCISSOR_TEST);
}

}  // namespace platform::gl
