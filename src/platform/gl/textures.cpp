/*
 * Fills the bound texture level by level from a ready-made mip chain, then sets its filtering and
 * wrapping.
 */
#include "platform/gl/textures.h"

namespace platform::gl {

void UploadMipChain(GLint internal, GLenum format, const MipChain& m, bool repeat) {
    // Rows come tightly packed: at the GL's default alignment of 4, a 5-byte row would be read as
    // 8.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    int w = m.width, h = m.height;
    for (size_t level = 0; level < m.levels.size(); ++level) {
        glTexImage2D(GL_TEXTURE_2D, GLint(level), internal, w, h, 0, format, GL_UNSIGNED_BYTE, m.levels[level].data());
        // 5x3 goes to 2x1, then 1x1; neither side drops to 0.
        w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1;
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    GLint wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

}  // namespace platform::gl
