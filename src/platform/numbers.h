// Numbers typed by people: command-line values and script arguments. Whole
// text or nothing: "12x", "", " 3" and out-of-range values are refused, never
// read as a prefix or a clamped value.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

// A whole number in [lo, hi].
bool ParseInt(const std::string& s, long long& v, long long lo = INT64_MIN, long long hi = INT64_MAX);
// A finite number in [lo, hi].
bool ParseReal(const std::string& s, double& v, double lo = -1e300, double hi = 1e300);

}  // namespace platform
