#pragma once

#include "media/PixelBuffer.h"

#include <memory>
#include <mutex>
#include <vector>

// Buffers of one size and format that go back to the pool when their last holder lets go, from any
// thread, so a steady stream of frames allocates nothing once the pool is warm.
class PixelBufferPool {
public:
    PixelBufferPool(int width, int height, PixelBuffer::Format format, int maxFree = 4);
    ~PixelBufferPool();
    PixelBufferPool(const PixelBufferPool &) = delete;
    PixelBufferPool &operator=(const PixelBufferPool &) = delete;

    // A free buffer, or a new one; nullptr when memory runs out. Its contents are whatever it held.
    std::shared_ptr<PixelBuffer> createPixelBuffer();

    int freeCount() const;
    int allocationCount() const; // buffers made so far

private:
    struct State {
        std::mutex lock;
        std::vector<std::unique_ptr<PixelBuffer>> free;
        int allocations = 0;
    };

    int width_;
    int height_;
    PixelBuffer::Format format_;
    std::size_t maxFree_;
    std::shared_ptr<State> state_;
};
