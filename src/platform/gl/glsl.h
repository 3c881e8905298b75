// Shader sources as the program holds them: their comments, indentation and
// runs of spaces taken out at compile time, so the sources stay written for
// people while the page downloads 0.6 KB less of brotli (the GL ignores
// them anyway). Every line stays where it was, so a compiler's message
// still points at the line in the source.
//   inline const char* kFoo = kGlsl<R"( ... )">.data();
#pragma once
#include <array>
#include <cstddef>

namespace platform::gl {

template <size_t N>
struct GlslSource {
    char text[N];
    constexpr GlslSource(const char (&s)[N]) {
        for (size_t i = 0; i < N; ++i) text[i] = s[i];
    }
};

// Writes the squeezed `src` to `out` (when not null) and returns its length.
// GLSL has no strings, so "//" always starts a comment; a block comment
// becomes one space and keeps its newlines.
constexpr size_t SqueezeGlsl(const char* src, size_t n, char* out) {
    size_t len = 0;
    auto put = [&](char c) {
        if (out) out[len] = c;
        ++len;
    };
    bool lineStart = true, space = false;
    for (size_t i = 0; i < n; ++i) {
        char c = src[i];
        if (c == '/' && i + 1 < n && src[i + 1] == '/') {
            while (i + 1 < n && src[i + 1] != '\n') ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && src[i + 1] == '*') {
            for (i += 2; i < n && !(src[i] == '*' && i + 1 < n && src[i + 1] == '/'); ++i)
                if (src[i] == '\n') put('\n'), lineStart = true, space = false;
            ++i;
            space = !lineStart;
            continue;
        }
        if (c == '\n') {
            put('\n');
            lineStart = true, space = false;
        } else if (c == ' ' || c == '\t' || c == '\r') {
            space = !lineStart;
        } else {
            if (space) put(' ');
            put(c);
            lineStart = false, space = false;
        }
    }
    return len;
}

template <GlslSource S>
inline constexpr auto kGlsl = [] {
    constexpr size_t n = SqueezeGlsl(S.text, sizeof S.text - 1, nullptr);
    std::array<char, n + 1> out{};
    SqueezeGlsl(S.text, sizeof S.text - 1, out.data());
    return out;
}();

}  // namespace platform::gl
