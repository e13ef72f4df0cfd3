#pragma once

// Bytes the process holds on its heap right now: the C library's count, or the sanitizer's where the
// sanitizers keep the heap for themselves.
namespace heapuse {
long long bytesInUse();
}
