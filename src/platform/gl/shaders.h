// The UI pass's shaders, GLSL ES 3.00 (the 3D pass's are in shaders_3d.h).
#pragma once

namespace platform::gl::shaders {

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
