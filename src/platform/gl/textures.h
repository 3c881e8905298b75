// Textures made at start-up without asking the GL for help.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/gl/gl.h"

namespace platform::gl {

constexpr int kNoiseSize = 256;

// Uploads a texture with mipmaps made here by box filtering: asking the GL
// for them costs llvmpipe a shader compile at start-up.
void UploadMipmapped(GLint internal, GLenum format, int channels, int w, int h, std::vector<uint8_t> px, bool repeat);
// Tileable value-noise fbm, five octaves, kNoiseSize pixels square for 8 units.
std::vector<uint8_t> NoiseTexture();

}  // namespace platform::gl
