// Textures handed to the GL with their mipmaps made here.
#pragma once
#include "platform/gl/baked.h"
#include "platform/gl/gl.h"

namespace platform::gl {

// Uploads every level of the chain to the bound texture, with trilinear
// filtering, repeating or clamped at the edges.
void UploadMipChain(GLint internal, GLenum format, const MipChain& m, bool repeat);

}  // namespace platform::gl
