// The renderer's shaders, GLSL ES 3.00.
#pragma once

namespace platform::gl::shaders {

inline const char* kSkyVs = R"(#version 300 es
layout(location = 0) in vec2 aPos;
out vec2 vNdc;
void main() { vNdc = aPos; gl_Position = vec4(aPos, 0.9999, 1.0); }
)";

inline const char* kSkyFs = R"(#version 300 es
precision highp float;
in vec2 vNdc;
out vec4 frag;
uniform mat4 uInvViewProj;
uniform vec3 uEye, uTop, uHorizon, uGround, uSun;
uniform int uStyle;
uniform float uTime;

uniform sampler2D uNoise;  // tileable cloud noise, baked once: one fetch instead of five octaves
float hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }
float fbm(vec2 p) { return texture(uNoise, p * 0.125).r; }
void main() {
    vec4 p = uInvViewProj * vec4(vNdc, 1.0, 1.0);
    vec3 dir = normalize(p.xyz / p.w - uEye);
    float y = dir.y;
    vec3 col = y > 0.0 ? mix(uHorizon, uTop, pow(clamp(y, 0.0, 1.0), 0.55))
                       : mix(uHorizon, uGround, pow(clamp(-y, 0.0, 1.0), 0.4));
    float sunDot = max(dot(dir, normalize(uSun)), 0.0);
    vec2 sp = dir.xz / max(y + 0.25, 0.05);
    if (uStyle == 0 || uStyle == 5) {            // day / snow: sun and fluffy clouds
        col += vec3(1.0, 0.95, 0.8) * (smoothstep(0.9985, 0.9992, sunDot) * 0.9 + pow(sunDot, 60.0) * 0.35);
        float c = smoothstep(0.5, 0.8, fbm(sp * 0.9 + vec2(uTime * 0.02, 0.0)));
        col = mix(col, vec3(1.0), c * 0.85 * smoothstep(-0.02, 0.12, y));
        if (uStyle == 5) {
            vec2 q = vNdc * vec2(18.0, 10.0) + vec2(sin(uTime * 0.7) * 0.6, uTime * 1.3);
            vec2 cell = floor(q);
            vec2 f = fract(q) - vec2(hash(cell), hash(cell + 3.1));
            col = mix(col, vec3(1.0), smoothstep(0.09, 0.03, length(f)) * 0.85 * step(0.55, hash(cell + 7.0)));
        }
    } else if (uStyle == 1 || uStyle == 7) {     // sunset: a big low sun, glowing streaks; dusk: the sun gone, first stars
        if (uStyle == 1) col += vec3(1.0, 0.55, 0.2) * pow(sunDot, 8.0) * 0.6 + vec3(1.0, 0.85, 0.5) * smoothstep(0.996, 0.998, sunDot);
        else col += vec3(1.0, 0.5, 0.7) * pow(sunDot, 4.0) * 0.35;
        float streak = fbm(vec2(sp.x * 0.5, sp.y * 3.0) + vec2(uTime * 0.01, 0.0));
        col = mix(col, uStyle == 1 ? vec3(1.0, 0.55, 0.6) : vec3(0.85, 0.5, 0.9), smoothstep(0.55, 0.8, streak) * 0.6 * smoothstep(0.0, 0.1, y));
        if (uStyle == 7) {
            vec2 g = vec2(atan(dir.z, dir.x) * 90.0, y * 140.0);
            float h = hash(floor(g));
            col += vec3(1.0) * step(0.99, h) * smoothstep(0.22, 0.0, length(fract(g) - 0.5)) * smoothstep(0.25, 0.6, y);
        }
    } else if (uStyle == 2 || uStyle == 6) {     // night: stars and a moon (and curtains of light)
        vec2 g = vec2(atan(dir.z, dir.x) * 90.0, y * 140.0);
        vec2 cell = floor(g);
        float h = hash(cell);
        float tw = 0.6 + 0.4 * sin(uTime * 3.0 + h * 40.0);
        col += vec3(1.0) * step(0.985, h) * smoothstep(0.22, 0.0, length(fract(g) - 0.5)) * tw * smoothstep(0.0, 0.1, y);
        col += vec3(0.95, 0.95, 0.8) * smoothstep(0.9990, 0.9994, sunDot) + vec3(0.4, 0.45, 0.7) * pow(sunDot, 40.0) * 0.5;
        if (uStyle == 6) {
            float a = fbm(vec2(atan(dir.z, dir.x) * 3.0 + uTime * 0.05, 0.0));
            float band = smoothstep(0.15, 0.3, y) * smoothstep(0.75, 0.35, y);
            col += vec3(0.2, 1.0, 0.6) * smoothstep(0.4, 0.7, a) * band * 0.5;
        }
    } else if (uStyle == 3) {                    // storm: heavy rolling clouds, lightning, rain
        float c = fbm(sp * 0.7 + vec2(uTime * 0.08, uTime * 0.02));
        col = mix(col, col * 0.45, smoothstep(0.35, 0.75, c) * smoothstep(-0.05, 0.1, y));
        float flash = step(0.93, fract(sin(floor(uTime * 3.0) * 12.9898) * 43758.5)) * (1.0 - fract(uTime * 3.0));
        col += vec3(0.7, 0.75, 1.0) * flash * 0.35 * smoothstep(0.0, 0.3, y);
        vec2 r = vNdc * vec2(220.0, 7.0) + vec2(vNdc.y * 20.0, uTime * 14.0);
        col = mix(col, vec3(0.75, 0.8, 0.9), step(0.96, hash(floor(r))) * 0.3);
    } else if (uStyle == 4) {                    // chaos: a swirling vortex of clashing colours
        float ang = atan(dir.z, dir.x);
        float sw = fbm(vec2(ang * 2.0 + y * 6.0 - uTime * 0.15, y * 3.0 + uTime * 0.1));
        vec3 a = vec3(0.9, 0.15, 0.5), b = vec3(0.35, 0.1, 0.9), c = vec3(1.0, 0.55, 0.1);
        vec3 swirl = mix(mix(a, b, smoothstep(0.3, 0.6, sw)), c, smoothstep(0.65, 0.85, sw));
        col = mix(col, swirl, 0.55 * smoothstep(-0.1, 0.2, y));
        vec2 g = vec2(ang * 50.0, y * 70.0);
        col += step(0.99, hash(floor(g))) * 0.8 * smoothstep(0.05, 0.2, y);
    }
    frag = vec4(col, 1.0);
}
)";

inline const char* kMeshVs = R"(#version 300 es
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform mat4 uViewProj, uModel;
uniform mat3 uNormalMat;
out vec3 vNormal, vWorld;
out vec2 vUv;
void main() {
    vec4 w = uModel * vec4(aPos, 1.0);
    vWorld = w.xyz;
    vNormal = uNormalMat * aNormal;
    vUv = aUv;
    gl_Position = uViewProj * w;
}
)";

inline const char* kMeshFs = R"(#version 300 es
precision highp float;
in vec3 vNormal, vWorld;
in vec2 vUv;
out vec4 frag;
uniform vec4 uColor;
uniform float uGloss, uGlow;
uniform int uMode;          // 0 lit, 1 face, 2 ground, 3 soft shadow
uniform vec3 uEye, uSun, uSunColor, uSkyAmb, uGroundAmb, uFog;
uniform vec4 uFaceRect;     // atlas rectangle of the face
uniform sampler2D uFaces;
uniform float uFogNear, uFogFar;

uniform sampler2D uNoise;
float noise(vec2 p) { return texture(uNoise, p * 0.125).r; }
void main() {
    vec3 base = uColor.rgb;
    float alpha = uColor.a;
    if (uMode == 3) {
        float r = length(vUv - 0.5) * 2.0;
        frag = vec4(0.0, 0.0, 0.05, (1.0 - smoothstep(0.35, 1.0, r)) * uColor.a);
        return;
    }
    if (uMode == 1) {
        vec4 t = texture(uFaces, uFaceRect.xy + vUv * uFaceRect.zw);
        if (t.a < 0.03) discard;
        float key = 1.0 - clamp((abs(t.r - 0.502) + abs(t.g - 0.502) + abs(t.b - 0.502)) * 12.0, 0.0, 1.0);
        vec3 iris = mix(base * 0.8, base * 1.35 + 0.08, smoothstep(0.15, 0.85, vUv.y));
        base = mix(t.rgb, iris, key);
        alpha = t.a;
    }
    if (uMode == 2) {
        float n = noise(vWorld.xz * 1.3) * 0.5 + noise(vWorld.xz * 5.0) * 0.5;
        base *= 0.88 + 0.16 * n;
        base = mix(base, base * vec3(0.92, 1.0, 0.9), step(0.5, fract((floor(vWorld.x * 0.5) + floor(vWorld.z * 0.5)) * 0.5)) * 0.5);
    }
    vec3 N = normalize(vNormal);
    vec3 V = normalize(uEye - vWorld);
    vec3 L = normalize(uSun);
    // Soft, friendly light: wrapped sun, a fill from the viewer, a bright
    // sky-to-ground ambient, and a two-tone step for the cartoon look.
    float d = dot(N, L);
    float wrap = clamp(d * 0.5 + 0.5, 0.0, 1.0);
    float toon = mix(wrap, smoothstep(0.3, 0.42, wrap), 0.35);
    float fill = clamp(dot(N, V) * 0.5 + 0.5, 0.0, 1.0);
    vec3 amb = mix(uGroundAmb, uSkyAmb, N.y * 0.5 + 0.5);
    vec3 col = base * (amb * 0.8 + uSunColor * toon * 0.45 + vec3(0.12) * fill);
    vec3 H = normalize(L + V);
    col += uSunColor * pow(max(dot(N, H), 0.0), mix(12.0, 90.0, uGloss)) * (0.05 + 0.55 * uGloss) * step(0.0, d);
    float rim = pow(1.0 - max(dot(N, V), 0.0), 3.0);
    col += uSkyAmb * rim * 0.2;
    if (uMode == 1) col = mix(col, base, 0.5);
    col = mix(col, base * 1.2, uGlow);
    float dist = length(uEye - vWorld);
    col = mix(col, uFog, smoothstep(uFogNear, uFogFar, dist) * 0.85);
    frag = vec4(col, alpha);
}
)";

inline const char* kUiVs = R"(#version 300 es
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aLocal;   // local xy from the centre, half size
layout(location = 4) in vec3 aShape;   // radius (or text edge), softness, mode
uniform vec2 uViewport;
out vec2 vUv;
out vec4 vColor, vLocal;
out vec3 vShape;
void main() {
    vUv = aUv; vColor = aColor; vLocal = aLocal; vShape = aShape;
    gl_Position = vec4(aPos.x / uViewport.x * 2.0 - 1.0, 1.0 - aPos.y / uViewport.y * 2.0, 0.0, 1.0);
}
)";

inline const char* kUiFs = R"(#version 300 es
precision highp float;
in vec2 vUv;
in vec4 vColor, vLocal;
in vec3 vShape;
out vec4 frag;
uniform sampler2D uAtlas;
void main() {
    if (vShape.z > 0.5) {   // text from the distance field: edge, then softness or outline
        float d = texture(uAtlas, vUv).r;
        float w = max(fwidth(d) * 0.7, 0.004);
        if (vShape.z > 1.5) {   // outlined: vShape.y its reach, vLocal its colour
            float ta = vColor.a * smoothstep(vShape.x - w, vShape.x + w, d);
            float oa = vLocal.a * smoothstep(vShape.x - vShape.y - w, vShape.x - vShape.y + w, d) * (1.0 - ta);
            float a = ta + oa;
            frag = vec4((vColor.rgb * ta + vLocal.rgb * oa) / max(a, 1e-4), a);
            return;
        }
        float s = max(w, vShape.y);
        frag = vec4(vColor.rgb, vColor.a * smoothstep(vShape.x - s, vShape.x + s, d));
        return;
    }
    vec2 q = abs(vLocal.xy) - vLocal.zw + vec2(vShape.x);
    float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - vShape.x;
    float a = 1.0 - smoothstep(-vShape.y, vShape.y, d);
    // vUv.x: strength of a top-to-bottom sheen; vUv.y: 0 at the top, 1 at the bottom
    vec3 c = vColor.rgb * (1.0 + vUv.x * (0.55 - vUv.y));
    frag = vec4(c, vColor.a * a);
}
)";

}  // namespace platform::gl::shaders
