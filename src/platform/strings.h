// Texts made of parts, sized once: the battle's messages and the moves'
// descriptions are made every turn, and a chain of + grows a string (and
// allocates) at almost every part.
#pragma once
#include <initializer_list>
#include <string>
#include <string_view>

namespace platform {

inline std::string Cat(std::initializer_list<std::string_view> parts) {
    size_t n = 0;
    for (std::string_view p : parts) n += p.size();
    std::string out;
    out.reserve(n);
    for (std::string_view p : parts) out.append(p);
    return out;
}

}  // namespace platform
