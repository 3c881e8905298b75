// The UI pass: the canvas's visible elements in drawing order (so the fade
// overlay comes last, over everything), as quads of three kinds: rounded
// pictures with their shadows and button states and scroll bars, distance-
// field text, outlined text; clipped to their scrolling lists. Each kind has
// its own program, and the quads are gathered into a batch a kind: a quad is
// moved ahead of the other kinds' only where it overlaps none of them, so
// that what is drawn over what stays the same.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/gl/renderer_impl.h"
#include "platform/time.h"

namespace platform::gl {

namespace {

float Luma(Color c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

// Whether a layer of alpha `under` drawn below `layers` layers of alpha `a`
// shows through them by less than half a level of 255.
bool Unseen(float a, int layers, float under) { return std::pow(1 - a, float(layers)) * under * 255 < 0.5f; }

}  // namespace

void Renderer::Impl::Flush() {
    for (int k = 0; k < kUiKinds; ++k) {
        std::vector<float>& b = uiBatch[k];
        uiAreas[k].clear();
        if (b.empty()) continue;
        size_t first = uiFrame.size() / kUiQuadFloats, count = b.size() / kUiQuadFloats;
        UiDraw d{UiKind(k), first, count, scissor, {clipPx[0], fbH - (clipPx[1] + clipPx[3]), clipPx[2], clipPx[3]}};
        // the next call of the same kind and clip joins this one
        if (!uiDraws.empty()) {
            UiDraw& last = uiDraws.back();
            if (last.kind == d.kind && last.first + last.count == first && last.clipped == d.clipped &&
                std::equal(last.clip, last.clip + 4, d.clip)) {
                last.count += count;
                uiFrame.insert(uiFrame.end(), b.begin(), b.end());
                b.clear();
                continue;
            }
        }
        uiDraws.push_back(d);
        uiFrame.insert(uiFrame.end(), b.begin(), b.end());
        b.clear();
    }
}

void Renderer::Impl::Put(UiKind kind, const float* quad, float x0, float y0, float x1, float y1) {
    if (x1 <= 0 || y1 <= 0 || x0 >= float(fbW) || y0 >= float(fbH)) return;
    if (scissor && (x1 <= float(clipPx[0]) || y1 <= float(clipPx[1]) || x0 >= float(clipPx[0] + clipPx[2]) ||
                    y0 >= float(clipPx[1] + clipPx[3])))
        return;  // a list's entry scrolled out of sight
    for (int k = kind + 1; k < kUiKinds; ++k)
        for (const UiArea& a : uiAreas[k])
            if (x0 <= a.x1 && a.x0 <= x1 && y0 <= a.y1 && a.y0 <= y1) {
                Flush();
                k = kUiKinds;
                break;
            }
    if (kind != kUiShape) {
        std::vector<UiArea>& areas = uiAreas[kind];
        if (!areas.empty() && areas.back().group == uiGroup) {
            UiArea& a = areas.back();
            a.x0 = std::min(a.x0, x0), a.y0 = std::min(a.y0, y0), a.x1 = std::max(a.x1, x1), a.y1 = std::max(a.y1, y1);
        } else {
            // many labels in one batch: checking each would cost more than a call
            if (areas.size() >= 128) Flush();
            uiAreas[kind].push_back({x0, y0, x1, y1, uiGroup});
        }
    }
    uiBatch[kind].insert(uiBatch[kind].end(), quad, quad + kUiQuadFloats);
    ++stats->quads;
}

void Renderer::Impl::DrawUiCalls() {
    if (uiDraws.empty()) return;
    size_t quads = uiFrame.size() / kUiQuadFloats;
    glBindVertexArray(uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
    // A fresh store each frame: the last frame's draws need not be waited for.
    size_t bytes = uiFrame.size() * sizeof(float);
    if (bytes > uiVboBytes) uiVboBytes = std::max(bytes, uiVboBytes * 2);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(uiVboBytes), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), uiFrame.data());
    if (quads > uiIndexQuads) {
        uiIndexQuads = std::max(quads, uiIndexQuads * 2);
        std::vector<uint32_t> idx;
        idx.reserve(uiIndexQuads * 6);
        for (uint32_t q = 0; q < uiIndexQuads; ++q) {
            uint32_t b = q * 4;
            idx.insert(idx.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
        }
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, uiIbo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(idx.size() * sizeof(uint32_t)), idx.data(), GL_STATIC_DRAW);
    }
    int prog = -1;
    bool clipped = false;
    const int* clip = nullptr;
    for (const UiDraw& d : uiDraws) {
        if (d.kind != prog) glUseProgram(uiProgs[d.kind]), prog = d.kind;
        if (d.clipped != clipped) (d.clipped ? glEnable : glDisable)(GL_SCISSOR_TEST), clipped = d.clipped;
        if (d.clipped && (!clip || !std::equal(clip, clip + 4, d.clip))) glScissor(d.clip[0], d.clip[1], d.clip[2], d.clip[3]), clip = d.clip;
        glDrawElements(GL_TRIANGLES, GLsizei(d.count * 6), GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(d.first * 6 * sizeof(uint32_t)));
        ++stats->drawCalls;
    }
    if (clipped) glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
}

void Renderer::Impl::Quad(const Rect& r, const Affine& t, Color c, float radius, float soft, float sheen, const Rect* hole) {
    float hw = r.w * 0.5f * scale, hh = r.h * 0.5f * scale;
    // Shapes get a margin of their soft edge so that it is not cut off.
    float m = soft / scale + 1.0f / scale;
    float rad = std::min(radius * scale, std::min(hw, hh));
    auto piece = [&](float x0, float y0, float x1, float y1) {  // reference pixels, within the quad
        if (x1 <= x0 || y1 <= y0) return;
        Vec2 corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        float cx = r.x + r.w * 0.5f, cy = r.y + r.h * 0.5f;
        float v[kUiQuadFloats];
        float bx0 = 1e30f, by0 = 1e30f, bx1 = -1e30f, by1 = -1e30f;
        for (int k = 0; k < 4; ++k) {
            Vec2 p = t.Apply(corners[k]);
            p.x *= scale, p.y *= scale;
            bx0 = std::min(bx0, p.x), by0 = std::min(by0, p.y), bx1 = std::max(bx1, p.x), by1 = std::max(by1, p.y);
            float lx = (corners[k].x - cx) * scale, ly = (corners[k].y - cy) * scale;
            float vv = (ly / std::max(hh, 0.5f)) * 0.5f + 0.5f;
            const float vert[14] = {p.x, p.y, sheen, vv, c.r, c.g, c.b, c.a, lx, ly, hw, hh, rad, soft};
            std::copy_n(vert, 14, v + k * 14);
        }
        Put(kUiShape, v, bx0, by0, bx1, by1);
    };
    float x0 = r.x - m, y0 = r.y - m, x1 = r.x + r.w + m, y1 = r.y + r.h + m;
    if (hole && t.b == 0 && t.c == 0) {
        // the bands above, below, left and right of what is hidden
        Rect h = Intersect(*hole, Rect{x0, y0, x1 - x0, y1 - y0});
        if (h.w * scale >= 16 && h.h * scale >= 16) {
            piece(x0, y0, x1, h.y);
            piece(x0, h.y + h.h, x1, y1);
            piece(x0, h.y, h.x, h.y + h.h);
            piece(h.x + h.w, h.y, x1, h.y + h.h);
            return;
        }
    }
    piece(x0, y0, x1, y1);
}

Rect Renderer::Impl::SolidInside(const Rect& r, float radius) const {
    // RoundRect's soft edge is 0.8 window pixels; a pixel more to spare
    float hw = r.w * 0.5f * scale, hh = r.h * 0.5f * scale;
    float in = (std::max(std::min(radius * scale, std::min(hw, hh)), 0.8f) + 1) / scale;
    if (r.w <= 2 * in || r.h <= 2 * in) return {};
    return {r.x + in, r.y + in, r.w - 2 * in, r.h - 2 * in};
}

void Renderer::Impl::RoundRect(const Rect& r, const Affine& t, Color c, float radius, float sheen, float soft, const Rect* hole) {
    if (c.a <= 0.001f || r.w <= 0 || r.h <= 0) return;
    Quad(r, t, c, radius, soft, sheen, hole);
}

void Renderer::Impl::Shadow(const Rect& r, const Affine& t, float radius, float blur, float dy, float alpha, const Rect* hole) {
    Rect s{r.x, r.y + dy, r.w, r.h};
    Quad(s, t, {0.05f, 0.04f, 0.12f, alpha}, radius, blur * scale * 0.5f, 0, hole);
}

void Renderer::Impl::SetClip(const UiBox& b) {
    if (!b.clipped) {
        if (scissor) Flush(), scissor = false;
        return;
    }
    int x = int(std::floor(b.clip.x * scale)), y = int(std::floor(b.clip.y * scale));
    int w = std::max(int(std::ceil(b.clip.w * scale)), 0), h = std::max(int(std::ceil(b.clip.h * scale)), 0);
    // the entries of one list share its clip: they stay in one batch
    if (scissor && clipPx[0] == x && clipPx[1] == y && clipPx[2] == w && clipPx[3] == h) return;
    Flush();
    scissor = true;
    clipPx[0] = x, clipPx[1] = y, clipPx[2] = w, clipPx[3] = h;
}

const LabelText& Renderer::Impl::Layout(const Label& l, const Rect& box) {
    char head[96];
    std::snprintf(head, sizeof head, "%.2f|%.2f|%.2f|%.3f|%d%d%d|", l.fontSize, box.w, box.h, scale, int(l.bold), int(l.wrap),
                  int(l.align));
    std::string key = head + l.text;
    auto it = layouts.find(key);
    if (it != layouts.end()) return it->second;
    if (layouts.size() > 4096) layouts.clear();
    // The same fit the layout module reports to testers (FitLabel).
    return layouts.emplace(std::move(key), FitLabel(font, l, Rect{0, 0, box.w, box.h}, scale)).first->second;
}

void Renderer::Impl::GlyphQuad(const Rect& q, const Affine& t, Color c, float edge, float soft, Color rim, float reach,
                           const platform::Glyph& g) {
    Vec2 corners[4] = {{q.x, q.y}, {q.x + q.w, q.y}, {q.x + q.w, q.y + q.h}, {q.x, q.y + q.h}};
    float us[4] = {g.u0, g.u1, g.u1, g.u0}, vs[4] = {g.v0, g.v0, g.v1, g.v1};
    // Text's shape: its edge value, then the soft edge (shadows) or, with an
    // outline, the outline's reach and colour (in the slot shapes keep their
    // local position).
    bool outlined = reach > 0 && rim.a > 0;
    float v[kUiQuadFloats];
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (int k = 0; k < 4; ++k) {
        Vec2 p = t.Apply(corners[k]);
        p.x *= scale, p.y *= scale;
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
        const float vert[14] = {p.x, p.y, us[k], vs[k], c.r, c.g, c.b, c.a, rim.r, rim.g, rim.b, rim.a, edge,
                                outlined ? reach : soft};
        std::copy_n(vert, 14, v + k * 14);
    }
    Put(outlined ? kUiOutlined : kUiText, v, x0, y0, x1, y1);
}

void Renderer::Impl::Text(const Label& l, const Rect& r, const Affine& t, float dim, bool backed) {
    if (l.text.empty() || !font.Loaded()) return;
    ++uiGroup;
    const LabelText& tb = Layout(l, r);
    float size = tb.size;
    const auto& lines = tb.lines;
    float k = size / Font::kBaseSize;
    float lh = font.LineHeight() * k;
    float y = r.y + tb.y;
    const float pad = 4;
    Rect in{r.x + pad, r.y, std::max(1.0f, r.w - 2 * pad), r.h};
    Color col = l.color;
    col.a *= dim;
    // The outline and the shadow as offsets of the field's edge value (0.5):
    // the label's own, in reference pixels at its size; light text over the
    // 3D view with none of its own gets a dark edge, but small print stays
    // clean (an edge would fill its counters).
    float em = std::max(l.fontSize, 1.0f);
    float outline = l.outline;
    Color rim = l.outlineColor;
    if (outline <= 0 && Luma(l.color) > 0.55f && !backed && size * scale >= 15)
        outline = std::min(0.055f, 2.0f / (size * scale) + 0.015f) * em;  // about 2 window pixels, less on big text
    const float most = 0.42f;  // the field's reach, less room for the soft edge
    float reach = std::min(most, outline / em * font.FieldPerEm());
    rim.a *= dim;
    bool shadow = l.shadowColor.a > 0;
    float fit = size / em;
    Vec2 shadowAt{l.shadowOffset.x * fit, l.shadowOffset.y * fit};
    float shadowSoft = std::min(most - reach, l.shadowBlur / em * font.FieldPerEm());
    Color shade = l.shadowColor;
    shade.a *= dim;
    for (int pass = shadow ? 0 : 1; pass < 2; ++pass) {
        float yy = y;
        for (auto& line : lines) {
            float x = in.x;
            if (l.align == Align::Center) x = in.x + (in.w - line.width) * 0.5f;
            else if (l.align == Align::Right) x = in.x + in.w - line.width;
            float base = yy + font.Ascent() * k;
            for (size_t i = 0; i < line.cps.size(); ++i) {
                uint32_t cp = line.cps[i];
                const platform::Glyph& g = font.Get(cp, l.bold);
                if (g.u1 > g.u0) {
                    Rect q{x + g.x0 * k, base + g.y0 * k, (g.x1 - g.x0) * k, (g.y1 - g.y0) * k};
                    Color c = col;
                    if (cp == 0x2605) c = {1.0f, 0.78f, 0.16f, col.a};  // stars are gold
                    if (pass == 0) {
                        // the shadow of the letters with their outline
                        Rect sq{q.x + shadowAt.x, q.y + shadowAt.y, q.w, q.h};
                        GlyphQuad(sq, t, shade, 0.5f - reach, shadowSoft, {}, 0, g);
                    } else if (cp == 0x2605 && reach <= 0) {
                        // a thin dark rim keeps gold stars readable on light panels
                        GlyphQuad(q, t, c, 0.5f, 0, {0.55f, 0.35f, 0.05f, col.a}, std::min(most, 0.02f * font.FieldPerEm()), g);
                    } else {
                        GlyphQuad(q, t, c, 0.5f, 0, rim, reach, g);
                    }
                }
                x += g.advance * k;
                if (i + 1 < line.cps.size()) x += font.Kern(cp, line.cps[i + 1], l.bold) * k;
            }
            yy += lh;
        }
    }
}

void Renderer::Impl::Picture(Object& o, const platform::Picture& p, Rect r, const Affine& t, float dim, bool pressed, bool hovered) {
    Color c = p.color;
    c.a *= dim;
    const std::string& img = p.image;
    float radius = p.corner;
    bool isButton = o.button != nullptr || img == "button";
    const bool drawnShape = img == "star" || img == "rays" || img == "burst" || img == "shine" || img == "coin" || img == "circle";
    if (!isButton && !drawnShape) {
        // A picture that reaches the window's edge runs on a little past it,
        // so that its soft edge falls outside: a full-window dimmer would
        // otherwise leave the outermost pixels lighter than the rest.
        const float W = float(fbW) / scale, H = float(fbH) / scale, bleed = 2 / scale;
        if (r.x <= 0.5f / scale) r.w += r.x + bleed, r.x = -bleed;
        if (r.y <= 0.5f / scale) r.h += r.y + bleed, r.y = -bleed;
        if (r.x + r.w >= W - 0.5f / scale) r.w = W + bleed - r.x;
        if (r.y + r.h >= H - 0.5f / scale) r.h = H + bleed - r.y;
    }
    bool disabled = o.button && !o.button->interactable;
    if (img == "circle" || img == "coin") radius = std::min(r.w, r.h) * 0.5f;
    if (isButton) {
        if (disabled) c = Mix(c, Color{0.62f, 0.63f, 0.68f, c.a * 0.8f}, 0.7f);
        else if (hovered && !pressed) c = Mul(c, 1.06f);
        float lip = std::min(6.0f, r.h * 0.1f);
        Rect body = r;
        if (pressed) body.y += lip * 0.7f;
        Rect face{body.x, body.y, body.w, body.h - lip * (pressed ? 0.3f : 1.0f)};
        // under the face's solid middle neither the shadow nor the body shows
        // (by less than half a level): it is left out
        Rect solid = SolidInside(face, radius);
        if (!pressed) Shadow(r, t, radius, 10, 4, 0.22f * c.a, Unseen(c.a, 2, 0.22f * c.a) ? &solid : nullptr);
        RoundRect(body, t, Mul(c, 0.72f), radius, 0, 0.8f, Unseen(c.a, 1, c.a) ? &solid : nullptr);
        RoundRect(face, t, pressed ? Mul(c, 0.9f) : c, radius, disabled ? 0.1f : 0.35f);
        return;
    }
    if (img == "panel" || img == "popup" || img == "card") {
        Rect in{r.x + 3, r.y + 3, r.w - 6, r.h - 6};
        float inR = std::max(0.0f, radius - 3);
        Rect solid = SolidInside(in, inR);
        Shadow(r, t, radius, 18, 6, 0.28f * c.a, Unseen(c.a, 2, 0.28f * c.a) ? &solid : nullptr);
        RoundRect(r, t, Mix(c, Color{0.25f, 0.2f, 0.4f, c.a}, 0.25f), radius, 0, 0.8f, Unseen(c.a, 1, c.a) ? &solid : nullptr);
        RoundRect(in, t, c, inR, 0.12f);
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
    if (img == "burst") {
        // Rays round a clear middle, long and short in turn: the middle is
        // left to what stands there (a new unit's figure).
        Vec2 centre{r.x + r.w * 0.5f, r.y + r.h * 0.5f};
        float len = std::max(r.w, r.h) * 0.5f, inner = len * 0.42f;
        for (int k = 0; k < 16; ++k) {
            Affine rot = t * Affine::RotateAbout(centre, k * 22.5f);
            float reach = (k % 2 ? 0.78f : 1.0f) * len - inner;
            // A faint wide beam round a bright narrow core: light, not a bar.
            float thick = len * (k % 2 ? 0.075f : 0.1f);
            Rect beam{centre.x + inner, centre.y - thick * 0.5f, reach, thick};
            RoundRect(beam, rot, Color{c.r, c.g, c.b, c.a * (k % 2 ? 0.32f : 0.42f)}, thick * 0.5f, 0, 3.0f);
            float core = thick * 0.36f;
            Rect line{centre.x + inner + reach * 0.06f, centre.y - core * 0.5f, reach * 0.88f, core};
            Color bright = Mix(c, Color{1, 1, 1, c.a}, 0.45f);
            bright.a = c.a * (k % 2 ? 0.6f : 0.8f);
            RoundRect(line, rot, bright, core * 0.5f, 0, 1.5f);
        }
        return;
    }
    if (img == "rays" || img == "shine") {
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
    Rect face = r;
    if (img == "bar") {
        face = {r.x + 1.5f, r.y + 1.5f, r.w - 3, r.h - 3};
        Rect solid = SolidInside(face, radius);
        RoundRect(r, t, Mul(c, 0.7f), radius, 0, 0.8f, Unseen(c.a, 1, c.a) ? &solid : nullptr);
    }
    RoundRect(face, t, c, radius, sheen);
}

void Renderer::Impl::DrawUi(Scene& scene, const Canvas& cv, Object* held, Object* hover, Object* focus) {
    for (int k = 0; k < kUiKinds; ++k) {
        glUseProgram(uiProgs[k]);
        glUniform2f(uiViewports[k], float(fbW), float(fbH));
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, fontTex);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    scale = cv.scale;
    float now = float(Time::playerTime());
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
        if (&o == focus) FocusRing(r, st.t, o.picture ? o.picture->corner : 0, now);
        if (o.picture) Picture(o, *o.picture, box.fill, st.t, o.button ? 1.0f : st.dim, pressed, hovered);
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
    }, &cv.window);
    Flush();
    scissor = false;
    DrawUiCalls();
    uiFrame.clear();
    uiDraws.clear();
    glDisable(GL_BLEND);
}

void Renderer::Impl::ScrollBar(Object& o, const UiBox& box) {
    Rect content;
    float off = ScrollOffset(o, box.rect, &content, box.compact);
    if (!o.scroll->vertical || content.h <= box.rect.h + 1) return;
    float frac = box.rect.h / content.h;
    float barH = std::max(24.0f, box.rect.h * frac);
    float y = box.rect.y + (box.rect.h - barH) * (off / (content.h - box.rect.h));
    Rect bar{box.rect.x + box.rect.w - 8, y + 2, 5, barH - 4};
    RoundRect(bar, Affine{}, Color{0.2f, 0.2f, 0.3f, 0.35f}, 3);
}

// The keys' focus: a gold halo with a dark rim around the button, drawn
// just before the button so that the button's face covers its middle; it
// reads on light panels and on the 3D view alike, and breathes gently so
// the eye finds it.
void Renderer::Impl::FocusRing(const Rect& r, const Affine& t, float radius, float now) {
    const float ring = 8, rim = 3;
    float glow = 0.85f + 0.15f * std::sin(now * 5.0f);
    auto grow = [&](float by) { return Rect{r.x - by, r.y - by, r.w + 2 * by, r.h + 2 * by}; };
    RoundRect(grow(ring + rim), t, Color{0.08f, 0.06f, 0.16f, 0.9f}, radius + ring + rim, 0, 1.0f);
    RoundRect(grow(ring), t, Color{1.0f, 0.78f, 0.16f, glow}, radius + ring, 0.3f, 1.0f);
}

}  // namespace platform::gl
