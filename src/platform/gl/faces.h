// The seven faces of the figure kit, painted once into an RGBA atlas that the
// renderer maps onto the front of every head: 0 neutral, 1 angry, 2 eyes
// shut, 3 dizzy, 4 sad, 5 smiling, 6 surprised. Irises are painted in the
// key grey (128,128,128) so the renderer can tint them per figure.
#pragma once
#include <cstdint>
#include <vector>

namespace platform::gl {

constexpr int kFaceSize = 128;
constexpr int kFaceAtlasWidth = kFaceSize * 7;

// kFaceAtlasWidth x kFaceSize RGBA pixels, face k at x = k * kFaceSize.
std::vector<uint8_t> PaintFaceAtlas();

}  // namespace platform::gl
