/*
 * Parses through the C library, adding checks for what it would let through; the output is written
 * only on success.
 */
#include "platform/numbers.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace platform {

bool ParseInt(const std::string& s, long long& v, long long lo, long long hi) {
    // The C parser skips leading blanks itself, so they are refused here; 20 characters just fit
    // "-9223372036854775808".
    if (s.empty() || s.size() > 20 || std::isspace(static_cast<unsigned char>(s[0]))) return false;
    char* end = nullptr;
    errno = 0;
    long long n = std::strtoll(s.c_str(), &end, 10);
    if (errno != 0 || !end || *end != 0 || n < lo || n > hi) return false;
    v = n;
    return true;
}

bool ParseReal(const std::string& s, double& v, double lo, double hi) {
    if (s.empty() || s.size() > 64 || std::isspace(static_cast<unsigned char>(s[0]))) return false;
    char* end = nullptr;
    double d = std::strtod(s.c_str(), &end);
    if (!end || *end != 0 || !std::isfinite(d) || d < lo || d > hi) return false;
    v = d;
    return true;
}

}  // namespace platform
