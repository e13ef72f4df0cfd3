#pragma once

#include <QChar>
#include <cstddef>
#include <memory>

#include "messages/QMHeader.h"

// One message's header record, shared by the box's list and whoever shows or changes it: one object
// per message, so lists and panels find and update a message by identity.
using QMRecord = std::shared_ptr<QMHeader>;

// Memory for the header records of one box, taken from blocks in order: a box of thousands of
// messages makes its records without an allocation each, and lays them out side by side. A block is
// freed with the last record made in it, so a record a list or panel keeps may outlive its box.
// Records are made on one thread at a time; they may be dropped on any.
class QMRecordPool {
public:
    QMRecord make(QMHeader &&header);
    // Room for size characters of a record's texts, beside the records; the memory stays while the
    // pointer handed back (or a copy) is kept.
    std::shared_ptr<QChar> textRoom(qsizetype size);
    // Room for size characters of a text in memory of its own, outside any pool; none for no text.
    static std::shared_ptr<QChar> ownTextRoom(qsizetype size);

private:
    class Block {
    public:
        explicit Block(std::size_t size)
            : storage_(new std::byte[size])
            , size_(size) {}
        // Room for bytes at the alignment, or null when the block is full.
        void *take(std::size_t bytes, std::size_t alignment);
        bool holds(const void *pointer) const;
        std::size_t room() const { return size_ - used_; }

    private:
        std::unique_ptr<std::byte[]> storage_;
        std::size_t size_;
        std::size_t used_ = 0;
    };

    // Hands out memory from one block (from the heap when it is full); the record's control block
    // keeps a copy, and with it the block.
    template <class T> struct Allocator {
        using value_type = T;
        std::shared_ptr<Block> block;
        explicit Allocator(std::shared_ptr<Block> from)
            : block(std::move(from)) {}
        template <class U>
        Allocator(const Allocator<U> &other) // NOLINT(google-explicit-constructor): rebinding
            : block(other.block) {}
        T *allocate(std::size_t n) {
            if (void *memory = block->take(n * sizeof(T), alignof(T))) return static_cast<T *>(memory);
            return std::allocator<T>().allocate(n);
        }
        void deallocate(T *pointer, std::size_t n) {
            if (!block->holds(pointer)) std::allocator<T>().deallocate(pointer, n);
        }
        template <class U> bool operator==(const Allocator<U> &other) const { return block == other.block; }
    };

    static constexpr std::size_t kFirstBlockSize = 4 * 1024;
    static constexpr std::size_t kLargestBlockSize = 64 * 1024;
    // Room a record and its control block surely fit in.
    static constexpr std::size_t kRecordRoom = sizeof(QMHeader) + 128;

    // The current block, with room for at least this many bytes.
    Block &blockWithRoom(std::size_t bytes);

    std::shared_ptr<Block> block_;
    std::size_t nextBlockSize_ = kFirstBlockSize;
};
