// Textures made before the game runs: the build paints the face atlas
// (tools/bake) with the very function the renderer would call, and the
// renderer makes its mipmaps and uploads it. A missing or damaged file is no
// failure: the renderer paints its own then.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::gl {

struct MipChain {
    int width = 0, height = 0, channels = 0;
    std::vector<std::vector<uint8_t>> levels;  // level 0 first, down to 1 x 1
};

// Halves by box filtering down to 1 x 1 (asking the GL for mipmaps costs
// llvmpipe a shader compile at start-up).
MipChain MakeMipChain(int channels, int w, int h, std::vector<uint8_t> px);

// The baked file: "CCTX", then width, height, channels and the chain's
// level count as little-endian 32-bit numbers, then level 0's pixels (the
// smaller levels are quicker to make on load than to download: half the
// file's brotli).
std::string EncodeMipChain(const MipChain& m);
// nullopt unless the bytes hold exactly a w x h x channels image and its
// chain's level count; the chain is made from it.
std::optional<MipChain> DecodeMipChain(const std::string& bytes, int w, int h, int channels);

// The folder of baked files beside the assets folder (<assets>/../baked),
// and the face atlas's name in it.
std::string BakedDir(const std::string& assetsDir);
inline constexpr const char* kBakedFaces = "faces.tex";

}  // namespace platform::gl
