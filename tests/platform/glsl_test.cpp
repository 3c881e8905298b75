// Shader sources squeezed at compile time (platform/gl/glsl.h): comments and
// indentation go, every line stays where it was, the preprocessor's lines
// stay lines. The window tests compile and draw with the squeezed shaders.
#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "platform/gl/glsl.h"
#include "platform/gl/shaders.h"
#include "platform/gl/shaders_3d.h"

using namespace platform::gl;

TEST(Glsl, SqueezesCommentsAndSpacesAndKeepsEveryLine) {
    constexpr std::string_view got = kGlsl<R"(
// a note
#ifdef SHAPE   // the kind
    out   vec2 vLocal;  // from the centre
#endif
void main() { /* a block
   over two lines */ gl_Position = vec4(0.0);	}
float half = 1.0 /2.0; // a division stays one
)">.data();
    EXPECT_EQ(got,
              "\n\n#ifdef SHAPE\nout vec2 vLocal;\n#endif\nvoid main() {\ngl_Position = vec4(0.0); }\n"
              "float half = 1.0 /2.0;\n");
}

TEST(Glsl, TheGamesShadersHoldNoCommentOrIndentation) {
    auto lines = [](std::string_view s) { return std::count(s.begin(), s.end(), '\n'); };
    for (const char* s : {shaders::kUiVs, shaders::kUiFs, shaders::kSkyVs, shaders::kSkyFs, shaders::kPartVs,
                          shaders::kPartFs, shaders::kGroundVs, shaders::kGroundFs}) {
        std::string_view v = s;
        EXPECT_GT(lines(v), 3) << v;
        EXPECT_EQ(v.find("//"), std::string_view::npos) << v;
        EXPECT_EQ(v.find("  "), std::string_view::npos) << v;
        EXPECT_NE(v.find("void main() {"), std::string_view::npos) << v;
    }
}
