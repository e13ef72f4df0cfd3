#include "messages/QMRecordPool.h"

#include <algorithm>
#include <functional>

void *QMRecordPool::Block::take(std::size_t bytes, std::size_t alignment) {
    const std::size_t start = (used_ + alignment - 1) / alignment * alignment;
    if (start > size_ || bytes > size_ - start) return nullptr;
    used_ = start + bytes;
    return storage_.get() + start;
}

bool QMRecordPool::Block::holds(const void *pointer) const {
    const std::less<const void *> before;
    return !before(pointer, storage_.get()) && before(pointer, storage_.get() + size_);
}

QMRecord QMRecordPool::make(QMHeader &&header) {
    if (!block_ || block_->room() < kRecordRoom) {
        block_ = std::make_shared<Block>(nextBlockSize_);
        nextBlockSize_ = std::min(nextBlockSize_ * 2, kLargestBlockSize);
    }
    return std::allocate_shared<QMHeader>(Allocator<QMHeader>(block_), std::move(header));
}
