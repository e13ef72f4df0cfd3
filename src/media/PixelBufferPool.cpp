/*
 * Hands out PixelBuffers through shared_ptrs whose deleter puts the buffer back on the shared
 * State's free list. State sits behind a shared_ptr so each deleter holds only a weak_ptr to it,
 * and its mutex guards the free list and the allocation count from any thread.
 */
#include "media/PixelBufferPool.h"

// A negative maxFree counts as 0, so no released buffer is ever kept.
PixelBufferPool::PixelBufferPool(int width, int height, PixelBuffer::Format format, int maxFree)
    : width_(width)
    , height_(height)
    , format_(format)
    , maxFree_(std::size_t(std::max(0, maxFree)))
    , state_(std::make_shared<State>()) {}

PixelBufferPool::~PixelBufferPool() = default;

std::shared_ptr<PixelBuffer> PixelBufferPool::createPixelBuffer() {
    std::unique_ptr<PixelBuffer> buffer;
    {
        const std::lock_guard lock(state_->lock);
        if (!state_->free.empty()) {
            buffer = std::move(state_->free.back());
            state_->free.pop_back();
        }
    }
    // The lock is not held while allocating; only a newly made buffer counts in allocations, a
    // reused one does not.
    if (!buffer) {
        buffer = std::make_unique<PixelBuffer>(width_, height_, format_);
        if (!buffer->isValid()) return nullptr;
        const std::lock_guard lock(state_->lock);
        ++state_->allocations;
    }
    // A buffer let go after the pool is gone is simply freed.
    const std::weak_ptr<State> pool = state_;
    const std::size_t maxFree = maxFree_;
    return std::shared_ptr<PixelBuffer>(buffer.release(), [pool, maxFree](PixelBuffer *released) {
        std::unique_ptr<PixelBuffer> owned(released);
        if (const auto state = pool.lock()) {
            const std::lock_guard lock(state->lock);
            // When the free list already holds maxFree buffers, owned frees this one as the lambda
            // ends.
            if (state->free.size() < maxFree) state->free.push_back(std::move(owned));
        }
    });
}

int PixelBufferPool::freeCount() const {
    const std::lock_guard lock(state_->lock);
    return int(state_->free.size());
}

int PixelBufferPool::allocationCount() const {
    const std::lock_guard lock(state_->lock);
    return state_->allocations;
}
