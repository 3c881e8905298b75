// A display for the window tests: the one in DISPLAY if it works, else a
// private Xvfb server started for this test program (and stopped at exit).
#pragma once
#include <string>

namespace window_test {

// True when a display is ready; otherwise `why` says what was missing.
bool EnsureDisplay(std::string& why);

}  // namespace window_test

// Skips the test cleanly, with the reason, when no X server can be had.
#define REQUIRE_DISPLAY()                                              \
    do {                                                               \
        std::string why_;                                              \
        if (!window_test::EnsureDisplay(why_)) GTEST_SKIP() << why_;   \
    } while (0)
