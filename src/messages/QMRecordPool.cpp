/*
 * Hands out memory for header records and their texts from shared blocks, one after another.
 * Records are made with allocate_shared through an allocator that holds the block. Texts get
 * aliasing pointers into the block. Either way, a block lives as long as anything taken from it.
 */
#include "messages/QMRecordPool.h"

#include <algorithm>
#include <functional>

void *QMRecordPool::Block::take(std::size_t bytes, std::size_t alignment) {
    // Rounds used_ up to the alignment; for example, used 5 with alignment 4 starts at 8.
    const std::size_t start = (used_ + alignment - 1) / alignment * alignment;
    // Checking start first keeps size_ - start from wrapping below zero.
    if (start > size_ || bytes > size_ - start) return nullptr;
    used_ = start + bytes;
    return storage_.get() + start;
}

bool QMRecordPool::Block::holds(const void *pointer) const {
    const std::less<const void *> before;
    // std::less gives a total order even for pointers into different arrays.
    return !before(pointer, storage_.get()) && before(pointer, storage_.get() + size_);
}

QMRecordPool::Block &QMRecordPool::blockWithRoom(std::size_t bytes) {
    if (!block_ || block_->room() < bytes) {
        // A new block is at least as large as the request; block sizes grow 4, 8, 16, 32 and then
        // 64 KiB.
        block_ = std::make_shared<Block>(std::max(nextBlockSize_, bytes));
        nextBlockSize_ = std::min(nextBlockSize_ * 2, kLargestBlockSize);
    }
    return *block_;
}

QMRecord QMRecordPool::make(QMHeader &&header) {
    // Makes room ahead of the allocation; if the control block still does not fit, the allocator
    // falls back to the heap.
    blockWithRoom(kRecordRoom);
    return std::allocate_shared<QMHeader>(Allocator<QMHeader>(block_), std::move(header));
}

std::shared_ptr<QChar> QMRecordPool::textRoom(qsizetype size) {
    if (size <= 0) return nullptr;
    const std::size_t bytes = std::size_t(size) * sizeof(QChar);
    // A long text (only a damaged or foreign file has one) gets memory of its own.
    if (bytes > kLargestBlockSize / 8) return ownTextRoom(size);
    // The extra alignof(QChar) covers the padding that take may add.
    void *room = blockWithRoom(bytes + alignof(QChar)).take(bytes, alignof(QChar));
    // The aliasing pointer shares ownership of the block, so the text keeps the block alive.
    return std::shared_ptr<QChar>(block_, static_cast<QChar *>(room));
}

std::shared_ptr<QChar> QMRecordPool::ownTextRoom(qsizetype size) {
    if (size <= 0) return nullptr;
    const std::shared_ptr<QChar[]> own = std::make_shared<QChar[]>(std::size_t(size));
    return std::shared_ptr<QChar>(own, own.get());
}
