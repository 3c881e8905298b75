// The tileable noise the sky and mesh shaders read, made without the GL.
#pragma once
#include <cstdint>
#include <vector>

namespace platform::gl {

constexpr int kNoiseSize = 256;

// Tileable value-noise fbm, five octaves, kNoiseSize pixels square for 8 units.
std::vector<uint8_t> NoiseTexture();

}  // namespace platform::gl
