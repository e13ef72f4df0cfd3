#pragma once

// Counts the heap calls (malloc, calloc, realloc, free and the aligned forms) a thread makes inside a
// Tracked scope, through malloc and free of the test program's own, which pass every call on to the C
// library. Not available under the sanitizers, which keep malloc for themselves.
namespace allocationcounter {
bool available();
// Counts the heap calls of this thread while it lives.
class Tracked {
public:
    Tracked();
    ~Tracked();
    Tracked(const Tracked &) = delete;
    Tracked &operator=(const Tracked &) = delete;

private:
    bool outer_;
};
long count();
void reset();
} // namespace allocationcounter
