// The UI pass's shaders, GLSL ES 3.00 (the 3D pass's are in shaders_3d.h).
// The fragment shader is compiled into one program a kind of quad (SHAPE,
// TEXT, OUTLINED after the version line): the software rasteriser runs
// every branch for every pixel, so one program for all would shade each
// panel's pixels as text too, and each letter's as a rounded shape.
#pragma once

namespace platform::gl::shaders {

inline const char* kUiVs = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aLocal;   // shapes: local xy from the centre, half size; outlined text: its colour
layout(location = 4) in vec2 aShape;   // radius (or text edge), softness (or the outline's reach)
uniform vec2 uViewport;
// What is the same all over a quad is flat: the rasteriser sets up and
// interpolates only what changes across it.
#ifdef SHAPE
out vec2 vLocal;  // from the centre
out float vV;     // 0 at the top, 1 at the bottom
flat out vec4 vColor;
flat out vec2 vHalf, vShape;
flat out float vSheen;
#else
out vec2 vUv;
flat out vec4 vColor, vRim;
flat out vec2 vShape;
#endif
void main() {
#ifdef SHAPE
    vLocal = aLocal.xy; vHalf = aLocal.zw; vSheen = aUv.x; vV = aUv.y;
#else
    vUv = aUv; vRim = aLocal;
#endif
    vColor = aColor; vShape = aShape;
    gl_Position = vec4(aPos.x / uViewport.x * 2.0 - 1.0, 1.0 - aPos.y / uViewport.y * 2.0, 0.0, 1.0);
}
)";

inline const char* kUiFs = R"(
precision highp float;
out vec4 frag;
#ifdef SHAPE
in vec2 vLocal;
in float vV;
flat in vec4 vColor;
flat in vec2 vHalf, vShape;
flat in float vSheen;
void main() {
    vec2 q = abs(vLocal) - vHalf + vec2(vShape.x);
    float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - vShape.x;
    float a = 1.0 - smoothstep(-vShape.y, vShape.y, d);
    // a top-to-bottom sheen of strength vSheen
    vec3 c = vColor.rgb * (1.0 + vSheen * (0.55 - vV));
    frag = vec4(c, vColor.a * a);
}
#else
in vec2 vUv;
flat in vec4 vColor, vRim;
flat in vec2 vShape;
uniform sampler2D uAtlas;
void main() {
    // text from the distance field: edge, then softness or outline
    float d = texture(uAtlas, vUv).r;
    float w = max(fwidth(d) * 0.7, 0.004);
#ifdef OUTLINED
    // vShape.y the outline's reach, vRim its colour
    float ta = vColor.a * smoothstep(vShape.x - w, vShape.x + w, d);
    float oa = vRim.a * smoothstep(vShape.x - vShape.y - w, vShape.x - vShape.y + w, d) * (1.0 - ta);
    float a = ta + oa;
    frag = vec4((vColor.rgb * ta + vRim.rgb * oa) / max(a, 1e-4), a);
#else
    float s = max(w, vShape.y);
    frag = vec4(vColor.rgb, vColor.a * smoothstep(vShape.x - s, vShape.x + s, d));
#endif
}
#endif
)";

}  // namespace platform::gl::shaders
