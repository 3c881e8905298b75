// Textures made at start-up without help from the GL: mipmaps by box
// filtering, and the tileable noise the sky and mesh shaders read.
#include "platform/gl/textures.h"

#include <algorithm>

namespace platform::gl {

// Uploads a texture with mipmaps made here by box filtering: asking the GL
// for them costs llvmpipe a shader compile at start-up.
void UploadMipmapped(GLint internal, GLenum format, int channels, int w, int h, std::vector<uint8_t> px, bool repeat) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int level = 0;; ++level) {
        glTexImage2D(GL_TEXTURE_2D, level, internal, w, h, 0, format, GL_UNSIGNED_BYTE, px.data());
        if (w == 1 && h == 1) break;
        int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
        std::vector<uint8_t> next(size_t(nw) * nh * channels);
        for (int y = 0; y < nh; ++y)
            for (int x = 0; x < nw; ++x)
                for (int c = 0; c < channels; ++c) {
                    int sum = 0;
                    for (int dy = 0; dy < 2; ++dy)
                        for (int dx = 0; dx < 2; ++dx) {
                            int sx = std::min(w - 1, x * 2 + dx), sy = std::min(h - 1, y * 2 + dy);
                            sum += px[size_t((sy * w + sx) * channels + c)];
                        }
                    next[size_t((y * nw + x) * channels + c)] = uint8_t((sum + 2) / 4);
                }
        px = std::move(next);
        w = nw, h = nh;
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    GLint wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

// Tileable value-noise fbm, five octaves, 256 pixels for 8 units.
std::vector<uint8_t> NoiseTexture() {
    auto hash = [](int x, int y, int p) {
        x = ((x % p) + p) % p, y = ((y % p) + p) % p;
        uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(p) * 2246822519u;
        h = (h ^ (h >> 13)) * 1274126177u;
        return float((h ^ (h >> 16)) & 0xffff) / 65535.0f;
    };
    std::vector<uint8_t> out(size_t(kNoiseSize) * kNoiseSize);
    for (int y = 0; y < kNoiseSize; ++y)
        for (int x = 0; x < kNoiseSize; ++x) {
            float sum = 0, amp = 0.5f, norm = 0;
            for (int o = 0; o < 5; ++o) {
                int period = 8 << o;  // lattice cells across the tile
                float fx = x * float(period) / kNoiseSize, fy = y * float(period) / kNoiseSize;
                int ix = int(fx), iy = int(fy);
                float tx = fx - ix, ty = fy - iy;
                tx = tx * tx * (3 - 2 * tx), ty = ty * ty * (3 - 2 * ty);
                float a = hash(ix, iy, period), b = hash(ix + 1, iy, period), c = hash(ix, iy + 1, period), d = hash(ix + 1, iy + 1, period);
                sum += amp * (a + (b - a) * tx + (c - a) * ty + (a - b - c + d) * tx * ty);
                norm += amp;
                amp *= 0.5f;
            }
            out[size_t(y * kNoiseSize + x)] = uint8_t(std::clamp(sum / norm, 0.0f, 1.0f) * 255);
        }
    return out;
}

}  // namespace platform::gl
