// The 3D pass's shaders, GLSL ES 3.00. Each is compiled into variants by a
// `#define` line after the version (a style of sky, a kind of part): the
// software rasteriser runs every branch of a shader for every pixel, so a
// branch on a uniform costs as much as the code it skips.
#pragma once
#include "platform/gl/glsl.h"

namespace platform::gl::shaders {

// ---- the sky backdrop: one variant a style (STYLE 0..7) ------------------

inline const char* kSkyVs = kGlsl<R"(
layout(location = 0) in vec2 aPos;
uniform mat4 uInvViewProj;
uniform vec3 uEye;
// The UI's outputs (see shaders.h), so that the set-up routine llvmpipe
// builds for them serves the sky too: the way towards the far plane, not
// normalised, so linear across the screen (vPlace); the flat ones carry
// something of this vertex's own. Snow and storm read the place on the
// screen as well, and have a set-up routine of their own.
out vec3 vPlace;
flat out vec4 vColor, vBox, vEdge;
#if STYLE == 3 || STYLE == 5
out vec2 vNdc;
#endif
void main() {
    vec4 p = uInvViewProj * vec4(aPos, 1.0, 1.0);
    vPlace = p.xyz - uEye * p.w;
    vColor = p;
    vBox = vec4(aPos, aPos.x * aPos.y, aPos.x + aPos.y);
    vEdge = vec4(p.xyz * 0.5, p.w * 0.5);
#if STYLE == 3 || STYLE == 5
    vNdc = aPos;
#endif
    gl_Position = vec4(aPos, 0.9999, 1.0);
}
)">.data();

inline const char* kSkyFs = kGlsl<R"(
precision highp float;
out vec4 frag;
in vec3 vPlace;
flat in vec4 vColor, vBox, vEdge;
#if STYLE == 3 || STYLE == 5
in vec2 vNdc;
#endif
uniform vec3 uTop, uHorizon, uGround, uSun;  // uSun normalised
uniform float uTime, uNone;

uniform sampler2D uNoise;  // tileable cloud noise, baked once: one fetch instead of five octaves
float hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }
float fbm(vec2 p) { return texture(uNoise, p * 0.125).r; }
void main() {
    vec3 dir = normalize(vPlace);
    float y = dir.y;
    // towards the top above the horizon, the ground below: one pow for both
    // (every pixel would run both sides of a choice between two)
    vec3 col = mix(uHorizon, y > 0.0 ? uTop : uGround, pow(min(abs(y), 1.0), y > 0.0 ? 0.55 : 0.4));
    float sunDot = max(dot(dir, uSun), 0.0);
    vec2 sp = dir.xz / max(y + 0.25, 0.05);
#if STYLE == 0 || STYLE == 5
    // day / snow: sun and fluffy clouds
    col += vec3(1.0, 0.95, 0.8) * (smoothstep(0.9985, 0.9992, sunDot) * 0.9 + pow(sunDot, 60.0) * 0.35);
    float c = smoothstep(0.5, 0.8, fbm(sp * 0.9 + vec2(uTime * 0.02, 0.0)));
    col = mix(col, vec3(1.0), c * 0.85 * smoothstep(-0.02, 0.12, y));
#if STYLE == 5
    vec2 q = vNdc * vec2(18.0, 10.0) + vec2(sin(uTime * 0.7) * 0.6, uTime * 1.3);
    vec2 cell = floor(q);
    vec2 f = fract(q) - vec2(hash(cell), hash(cell + 3.1));
    col = mix(col, vec3(1.0), smoothstep(0.09, 0.03, length(f)) * 0.85 * step(0.55, hash(cell + 7.0)));
#endif
#elif STYLE == 1 || STYLE == 7
    // sunset: a big low sun, glowing streaks; dusk: the sun gone, first stars
#if STYLE == 1
    col += vec3(1.0, 0.55, 0.2) * pow(sunDot, 8.0) * 0.6 + vec3(1.0, 0.85, 0.5) * smoothstep(0.996, 0.998, sunDot);
#else
    col += vec3(1.0, 0.5, 0.7) * pow(sunDot, 4.0) * 0.35;
#endif
    float streak = fbm(vec2(sp.x * 0.5, sp.y * 3.0) + vec2(uTime * 0.01, 0.0));
    col = mix(col, STYLE == 1 ? vec3(1.0, 0.55, 0.6) : vec3(0.85, 0.5, 0.9), smoothstep(0.55, 0.8, streak) * 0.6 * smoothstep(0.0, 0.1, y));
#if STYLE == 7
    vec2 g = vec2(atan(dir.z, dir.x) * 90.0, y * 140.0);
    float h = hash(floor(g));
    col += vec3(1.0) * step(0.99, h) * smoothstep(0.22, 0.0, length(fract(g) - 0.5)) * smoothstep(0.25, 0.6, y);
#endif
#elif STYLE == 2 || STYLE == 6
    // night: stars and a moon (and curtains of light)
    vec2 g = vec2(atan(dir.z, dir.x) * 90.0, y * 140.0);
    vec2 cell = floor(g);
    float h = hash(cell);
    float tw = 0.6 + 0.4 * sin(uTime * 3.0 + h * 40.0);
    col += vec3(1.0) * step(0.985, h) * smoothstep(0.22, 0.0, length(fract(g) - 0.5)) * tw * smoothstep(0.0, 0.1, y);
    col += vec3(0.95, 0.95, 0.8) * smoothstep(0.9990, 0.9994, sunDot) + vec3(0.4, 0.45, 0.7) * pow(sunDot, 40.0) * 0.5;
#if STYLE == 6
    float a = fbm(vec2(atan(dir.z, dir.x) * 3.0 + uTime * 0.05, 0.0));
    float band = smoothstep(0.15, 0.3, y) * smoothstep(0.75, 0.35, y);
    col += vec3(0.2, 1.0, 0.6) * smoothstep(0.4, 0.7, a) * band * 0.5;
#endif
#elif STYLE == 3
    // storm: heavy rolling clouds, lightning, rain
    float c = fbm(sp * 0.7 + vec2(uTime * 0.08, uTime * 0.02));
    col = mix(col, col * 0.45, smoothstep(0.35, 0.75, c) * smoothstep(-0.05, 0.1, y));
    float flash = step(0.93, fract(sin(floor(uTime * 3.0) * 12.9898) * 43758.5)) * (1.0 - fract(uTime * 3.0));
    col += vec3(0.7, 0.75, 1.0) * flash * 0.35 * smoothstep(0.0, 0.3, y);
    vec2 r = vNdc * vec2(220.0, 7.0) + vec2(vNdc.y * 20.0, uTime * 14.0);
    col = mix(col, vec3(0.75, 0.8, 0.9), step(0.96, hash(floor(r))) * 0.3);
#elif STYLE == 4
    // chaos: a swirling vortex of clashing colours
    float ang = atan(dir.z, dir.x);
    float sw = fbm(vec2(ang * 2.0 + y * 6.0 - uTime * 0.15, y * 3.0 + uTime * 0.1));
    vec3 a = vec3(0.9, 0.15, 0.5), b = vec3(0.35, 0.1, 0.9), c = vec3(1.0, 0.55, 0.1);
    vec3 swirl = mix(mix(a, b, smoothstep(0.3, 0.6, sw)), c, smoothstep(0.65, 0.85, sw));
    col = mix(col, swirl, 0.55 * smoothstep(-0.1, 0.2, y));
    vec2 g = vec2(ang * 50.0, y * 70.0);
    col += step(0.99, hash(floor(g))) * 0.8 * smoothstep(0.05, 0.2, y);
#endif
    frag = vec4(col, 1.0 + uNone * dot(vColor + vBox + vEdge, vec4(1.0)));
}
)">.data();

// ---- parts: instanced, one variant a kind (LIT, FACE, SHADOW) -------------
// Per instance: the model matrix, its normal matrix, the colour and the
// look (gloss, glow, face index). What changes slowly across a part (the
// fill from the viewer, the rim, the fog) is lit per vertex.
// Every kind reads every input (what it does not use, times a uniform left
// at 0): llvmpipe builds a triangle set-up routine for each layout of the
// inputs a program reads, a few milliseconds each the first time, so the
// three kinds share one, and the ground (below) passes the same outputs to
// share it too.

inline const char* kPartVs = kGlsl<R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aModel0;
layout(location = 4) in vec4 aModel1;
layout(location = 5) in vec4 aModel2;
layout(location = 6) in vec4 aModel3;
layout(location = 7) in vec3 aNormal0;
layout(location = 8) in vec3 aNormal1;
layout(location = 9) in vec3 aNormal2;
layout(location = 10) in vec4 aColor;
layout(location = 11) in vec4 aLook;
uniform mat4 uViewProj;
uniform vec3 uEye;
uniform float uFogNear, uFogFar;
out vec3 vNormal, vView;
out vec2 vUv;
out float vFill, vRim, vFog;
flat out vec4 vColor, vLook;
void main() {
    vec4 w = mat4(aModel0, aModel1, aModel2, aModel3) * vec4(aPos, 1.0);
    vec3 n = normalize(mat3(aNormal0, aNormal1, aNormal2) * aNormal);
    vNormal = n;
    vView = uEye - w.xyz;
    float dist = length(vView);
    float nv = dot(n, vView) / max(dist, 1e-6);
    vFill = clamp(nv * 0.5 + 0.5, 0.0, 1.0);
    float r = 1.0 - max(nv, 0.0);
    vRim = r * r * r;
    vFog = smoothstep(uFogNear, uFogFar, dist) * 0.85;
    vUv = aUv;
    vColor = aColor;
    vLook = aLook;
    gl_Position = uViewProj * w;
}
)">.data();

inline const char* kPartFs = kGlsl<R"(
precision highp float;
in vec3 vNormal, vView;
in vec2 vUv;
in float vFill, vRim, vFog;
flat in vec4 vColor, vLook;
out vec4 frag;
uniform vec3 uSun, uSunColor, uSkyAmb, uGroundAmb, uFog;  // uSun normalised
uniform sampler2D uFaces;
uniform float uNone;
void main() {
#ifdef SHADOW
    float r = length(vUv - 0.5) * 2.0;
    float unused = dot(vNormal + vView, vec3(1.0)) + vFill + vRim + vFog + dot(vColor.rgb, vec3(1.0)) + dot(vLook, vec4(1.0));
    frag = vec4(0.0, 0.0, 0.05, (1.0 - smoothstep(0.35, 1.0, r)) * vColor.a + uNone * unused);
#else
    vec3 base = vColor.rgb;
    float alpha = vColor.a;
#ifdef FACE
    vec4 t = texture(uFaces, vec2((vLook.z + vUv.x) / 7.0, vUv.y));
    if (t.a < 0.03) discard;
    float key = 1.0 - clamp((abs(t.r - 0.502) + abs(t.g - 0.502) + abs(t.b - 0.502)) * 12.0, 0.0, 1.0);
    vec3 iris = mix(base * 0.8, base * 1.35 + 0.08, smoothstep(0.15, 0.85, vUv.y));
    base = mix(t.rgb, iris, key);
    alpha = t.a;
#endif
    vec3 N = normalize(vNormal);
    vec3 V = normalize(vView);
    // Soft, friendly light: wrapped sun, a fill from the viewer, a bright
    // sky-to-ground ambient, and a two-tone step for the cartoon look.
    float d = dot(N, uSun);
    float wrap = clamp(d * 0.5 + 0.5, 0.0, 1.0);
    float toon = mix(wrap, smoothstep(0.3, 0.42, wrap), 0.35);
    vec3 amb = mix(uGroundAmb, uSkyAmb, N.y * 0.5 + 0.5);
    vec3 col = base * (amb * 0.8 + uSunColor * toon * 0.45 + vec3(0.12) * vFill);
    vec3 H = normalize(uSun + V);
    float gloss = vLook.x;
    col += uSunColor * pow(max(dot(N, H), 0.0), mix(12.0, 90.0, gloss)) * (0.05 + 0.55 * gloss) * step(0.0, d);
    col += uSkyAmb * vRim * 0.2;
#ifdef FACE
    col = mix(col, base, 0.5);
#endif
    col = mix(col, base * 1.2, vLook.y);
#ifdef FACE
    float unused = vColor.a + vLook.w;
#else
    float unused = vUv.x + vUv.y + vLook.z + vLook.w;
#endif
    frag = vec4(mix(col, uFog, vFog), alpha + uNone * unused);
#endif
}
)">.data();

// ---- the ground: lit per vertex on a grid of rings about the viewer -------
// Flat and matte, so its light depends only on the way to the eye; the
// pixels add the noise and the faint checks.

inline const char* kGroundVs = kGlsl<R"(
layout(location = 0) in vec3 aPos;  // on the unit disc
uniform mat4 uViewProj;
uniform vec3 uEye, uSun, uSunColor, uSkyAmb, uFog;
uniform vec2 uCentre;
uniform float uRadius, uToon, uSunUp, uFogNear, uFogFar;
// The parts' outputs, so that llvmpipe's set-up routine for them serves the
// ground too: what the light multiplies (vNormal) and adds (vView), the
// place (vUv); the rest carries something of this vertex's own (a constant,
// or a copy of another output, would be folded away and the layout differ).
out vec3 vNormal, vView;
out vec2 vUv;
out float vFill, vRim, vFog;
flat out vec4 vColor, vLook;
void main() {
    vec3 w = vec3(uCentre.x + aPos.x * uRadius, 0.0, uCentre.y + aPos.z * uRadius);
    vUv = w.xz;
    vec3 toEye = uEye - w;
    float dist = length(toEye);
    vec3 V = toEye / max(dist, 1e-6);
    float fill = clamp(V.y * 0.5 + 0.5, 0.0, 1.0);
    vec3 lit = uSkyAmb * 0.8 + uSunColor * uToon * 0.45 + vec3(0.12) * fill;
    vec3 H = normalize(uSun + V);
    float r = 1.0 - max(V.y, 0.0);
    vec3 add = uSunColor * pow(max(H.y, 0.0), 12.0) * 0.05 * uSunUp + uSkyAmb * r * r * r * 0.2;
    float f = smoothstep(uFogNear, uFogFar, dist) * 0.85;
    vNormal = lit * (1.0 - f);
    vView = add * (1.0 - f) + uFog * f;
    vFill = fill;
    vRim = r;
    vFog = f;
    vColor = vec4(toEye, fill * r);
    vLook = vec4(H, dist);
    gl_Position = uViewProj * vec4(w, 1.0);
}
)">.data();

inline const char* kGroundFs = kGlsl<R"(
precision highp float;
in vec3 vNormal, vView;
in vec2 vUv;
in float vFill, vRim, vFog;
flat in vec4 vColor, vLook;
out vec4 frag;
uniform vec4 uColor;
uniform sampler2D uNoise;  // two octaves of the noise, the second 4 times as fine: one read
uniform float uNone;
void main() {
    vec2 vXz = vUv;
    vec3 vMul = vNormal, vAdd = vView;
    float n = texture(uNoise, vXz * (1.3 * 0.125)).r;
    vec3 base = uColor.rgb * (0.88 + 0.16 * n);
    float check = step(0.5, fract((floor(vXz.x * 0.5) + floor(vXz.y * 0.5)) * 0.5));
    base *= mix(vec3(1.0), vec3(0.92, 1.0, 0.9), check * 0.5);
    float unused = vFill + vRim + vFog + dot(vColor, vec4(1.0)) + dot(vLook, vec4(1.0));
    frag = vec4(base * vMul + vAdd, uColor.a + uNone * unused);
}
)">.data();

// ---- the kept backdrop, copied in with its depth -----------------------------
// Texel for pixel (sampled, not fetched: cheaper under llvmpipe): the same
// bytes and the same depths as drawing it anew.

inline const char* kCopyVs = R"(
layout(location = 0) in vec2 aPos;
out vec2 vUv;
void main() {
    vUv = aPos * vec2(0.5, -0.5) + 0.5;  // it is kept upside down
    gl_Position = vec4(aPos, 0.0, 1.0);
}
)";

inline const char* kCopyFs = R"(
precision highp float;
uniform highp sampler2D uColor, uDepth;  // nearest: a pixel's middle reads its texel
in vec2 vUv;
out vec4 frag;
void main() {
    frag = texture(uColor, vUv);
    gl_FragDepth = texture(uDepth, vUv).r;
}
)";

}  // namespace platform::gl::shaders
