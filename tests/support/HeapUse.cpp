/*
 * Reports the heap bytes in use: from AddressSanitizer's allocator when it is built in, otherwise
 * from glibc's mallinfo2.
 */
#include "support/HeapUse.h"

#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
#define ORVO_HEAP_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVO_HEAP_SANITIZED 1
#endif
#endif

#ifdef ORVO_HEAP_SANITIZED
#include <sanitizer/allocator_interface.h>
#endif

namespace heapuse {
long long bytesInUse() {
#ifdef ORVO_HEAP_SANITIZED
    return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    // Bytes in allocated ordinary chunks plus bytes in mmapped blocks.
    return static_cast<long long>(info.uordblks + info.hblkhd);
#endif
}
} // namespace heapuse
