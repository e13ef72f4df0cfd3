/*
 * Replaces the C library's malloc family with functions that count each call a thread makes while
 * a Tracked scope is open on it, then pass the call on to glibc's __libc_ entry points. Tracked
 * sets a thread-local flag and restores its earlier value on destruction, so scopes nest. count
 * and reset read and clear one process-wide atomic counter. Under address, thread or memory
 * sanitizers the replacements are compiled out and available reports false.
 */
#include "support/AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORVO_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define ORVO_SANITIZED 1
#endif
#endif

namespace {
// Shared by every thread; each thread's own t_tracked decides whether its calls add to it.
std::atomic<long> g_count{0};
thread_local bool t_tracked = false;

// Only the counting allocation functions below call it; sanitized builds keep the sanitizers' own.
[[maybe_unused]] inline void note() {
    if (t_tracked) g_count.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

namespace allocationcounter {
#ifdef ORVO_SANITIZED
bool available() {
    return false;
}
#else
bool available() {
    return true;
}
#endif
Tracked::Tracked()
    : outer_(t_tracked) {
    t_tracked = true;
}
Tracked::~Tracked() {
    t_tracked = outer_;
}
long count() {
    return g_count.load();
}
void reset() {
    g_count = 0;
}
} // namespace allocationcounter

#ifndef ORVO_SANITIZED
// glibc's own entry points; every library in the process reaches ours first.
extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *p, size_t size);
void __libc_free(void *p);
void *__libc_memalign(size_t alignment, size_t size);
void *__libc_valloc(size_t size);
void *__libc_pvalloc(size_t size);

void *malloc(size_t size) {
    note();
    return __libc_malloc(size);
}
void *calloc(size_t count, size_t size) {
    note();
    return __libc_calloc(count, size);
}
void *realloc(void *p, size_t size) {
    note();
    return __libc_realloc(p, size);
}
void free(void *p) {
    // free of a null pointer does nothing in the library, so it is not counted.
    if (p) note();
    __libc_free(p);
}
void *memalign(size_t alignment, size_t size) {
    note();
    return __libc_memalign(alignment, size);
}
void *aligned_alloc(size_t alignment, size_t size) {
    note();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void **out, size_t alignment, size_t size) {
    note();
    // posix_memalign requires a power of two that is a multiple of the pointer size: 16 passes, 12
    // fails since 12 & 11 is 8. The call is counted even when rejected, because note runs first.
    if (alignment % sizeof(void *) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
    void *p = __libc_memalign(alignment, size);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
void *valloc(size_t size) {
    note();
    return __libc_valloc(size);
}
void *pvalloc(size_t size) {
    note();
    return __libc_pvalloc(size);
}
}
#endif
