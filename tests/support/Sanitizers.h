#pragma once

// Whether this build runs under the sanitizers, which make the program several times slower and keep
// the heap for themselves: tests skip their time and memory bounds there and send less.

namespace sanitizers {

constexpr bool active() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

} // namespace sanitizers
