// Paints the renderer's face atlas, mipmaps included, into the file the
// renderer reads at start-up instead of painting it itself
// (platform/gl/baked.h). Run by the build; the same painting code as the
// renderer's, so the picture is the same.
//   chibi-bake-textures OUTPUT_DIR
#include <cstdio>
#include <string>

#include "platform/gl/baked.h"
#include "platform/gl/faces.h"

namespace {

bool Write(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace platform::gl;
    if (argc != 2) {
        std::fprintf(stderr, "usage: chibi-bake-textures OUTPUT_DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    const std::string faces = EncodeMipChain(MakeMipChain(4, kFaceAtlasWidth, kFaceSize, PaintFaceAtlas()));
    if (!Write(dir + "/" + kBakedFaces, faces)) {
        std::fprintf(stderr, "chibi-bake-textures: cannot write %s/%s\n", dir.c_str(), kBakedFaces);
        return 1;
    }
    return 0;
}
