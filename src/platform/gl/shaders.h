// The UI pass's shaders, GLSL ES 3.00 (the 3D pass's are in shaders_3d.h).
// The fragment shader is compiled into one program a kind of quad (SHAPE,
// TEXT, OUTLINED after the version line): the software rasteriser runs
// every branch for every pixel, so one program for all would shade each
// panel's pixels as text too, and each letter's as a rounded shape.
#pragma once
#include "platform/gl/glsl.h"

namespace platform::gl::shaders {

// Every kind passes the same four outputs, and its fragments read all of
// them (what they do not use, times a uniform left at 0): llvmpipe builds a
// triangle set-up routine for each layout of the inputs a program reads, a
// few milliseconds each the first time, so the kinds share one. What a kind
// leaves unused carries something of the vertex's own: a constant, or a copy
// of another output, would be folded into the fragments when the program
// links, and they would not read it.
inline const char* kUiVs = kGlsl<R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aLocal;   // shapes: local xy from the centre, half size; outlined text: its colour
layout(location = 4) in vec2 aShape;   // radius (or text edge), softness (or the outline's reach)
uniform vec2 uViewport;
// What is the same all over a quad is flat: the rasteriser sets up and
// interpolates only what changes across it.
out vec3 vPlace;       // shapes: local xy from the centre, 0 at the top to 1 at the bottom; text: atlas uv
flat out vec4 vColor;
flat out vec4 vBox;    // shapes: half size, radius, softness; text: the outline's colour
flat out vec4 vEdge;   // shapes: the sheen; text: edge, softness or the outline's reach
void main() {
#ifdef SHAPE
    vPlace = vec3(aLocal.xy, aUv.y); vBox = vec4(aLocal.zw, aShape); vEdge = vec4(aUv.x, aPos, aPos.x + aPos.y);
#else
    vPlace = vec3(aUv, aPos.x); vBox = aLocal; vEdge = vec4(aShape, aPos.y, aPos.x + aPos.y);
#endif
    vColor = aColor;
    gl_Position = vec4(aPos.x / uViewport.x * 2.0 - 1.0, 1.0 - aPos.y / uViewport.y * 2.0, 0.0, 1.0);
}
)">.data();

inline const char* kUiFs = kGlsl<R"(
precision highp float;
out vec4 frag;
in vec3 vPlace;
flat in vec4 vColor, vBox, vEdge;
uniform float uNone;
#ifdef SHAPE
void main() {
    vec2 vLocal = vPlace.xy, vHalf = vBox.xy, vShape = vBox.zw;
    float vV = vPlace.z, vSheen = vEdge.x;
    vec2 q = abs(vLocal) - vHalf + vec2(vShape.x);
    float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - vShape.x;
    float a = 1.0 - smoothstep(-vShape.y, vShape.y, d);
    // a top-to-bottom sheen of strength vSheen
    vec3 c = vColor.rgb * (1.0 + vSheen * (0.55 - vV));
    frag = vec4(c, vColor.a * a + uNone * (vEdge.y + vEdge.z + vEdge.w));
}
#else
uniform sampler2D uAtlas;
void main() {
    vec2 vUv = vPlace.xy, vShape = vEdge.xy;
    vec4 vRim = vBox;
    // text from the distance field: edge, then softness or outline
    float d = texture(uAtlas, vUv).r;
    float w = max(fwidth(d) * 0.7, 0.004);
#ifdef OUTLINED
    // vShape.y the outline's reach, vRim its colour
    float ta = vColor.a * smoothstep(vShape.x - w, vShape.x + w, d);
    float oa = vRim.a * smoothstep(vShape.x - vShape.y - w, vShape.x - vShape.y + w, d) * (1.0 - ta);
    float a = ta + oa;
    frag = vec4((vColor.rgb * ta + vRim.rgb * oa) / max(a, 1e-4), a + uNone * (vPlace.z + vEdge.z + vEdge.w));
#else
    float s = max(w, vShape.y);
    float unused = vPlace.z + dot(vRim, vec4(1.0)) + vEdge.z + vEdge.w;
    frag = vec4(vColor.rgb, vColor.a * smoothstep(vShape.x - s, vShape.x + s, d) + uNone * unused);
#endif
}
#endif
)">.data();

}  // namespace platform::gl::shaders
