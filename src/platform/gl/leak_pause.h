// The GL driver (Mesa) and the window system keep allocations for the life
// of the process and free some only when they are unloaded; the leak
// checker of sanitizer builds would report them as ours. Calls into them are
// made under a LeakPause so that it looks past what they allocate.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define CHIBI_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define CHIBI_LSAN 1
#endif
#endif

namespace platform::gl {

struct LeakPause {
#ifdef CHIBI_LSAN
    LeakPause() { __lsan_disable(); }
    ~LeakPause() { __lsan_enable(); }
#else
    LeakPause() {}
    ~LeakPause() {}  // user-provided, so an unused pause draws no warning
#endif
    LeakPause(const LeakPause&) = delete;
    LeakPause& operator=(const LeakPause&) = delete;
};

}  // namespace platform::gl
