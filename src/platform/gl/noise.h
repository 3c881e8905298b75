// The tileable noise the sky and mesh shaders read, made without the GL.
#pragma once
#include <cstdint>
#include <vector>

namespace platform::gl {

constexpr int kNoiseSize = 256;

// Tileable value-noise fbm, five octaves, kNoiseSize pixels square for 8 units.
std::vector<uint8_t> NoiseTexture();

constexpr int kGroundNoiseSize = 512;

// The two octaves of `noise` the ground shows, in one texture so that its
// pixels read one: G(u) = (N(u) + N(4u)) / 2 over a tile, kGroundNoiseSize
// pixels square, as GL's bilinear filter would read N at both places.
std::vector<uint8_t> GroundNoise(const std::vector<uint8_t>& noise);

}  // namespace platform::gl
