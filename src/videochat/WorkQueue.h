#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

// The queue of one video worker thread: an ordered list behind a condition lock whose condition is
// "holds items". Producers put and count; the one worker takes, waiting while the list is empty. No
// lock is held while the worker works on an item. Stopping wakes the worker and makes every later take
// answer nothing; items still queued are dropped with the queue. A queue fed from outside bounds what
// waits of each kind and drops the oldest.
template <typename Item> class WorkQueue {
public:
    void put(Item item) {
        {
            const std::lock_guard lock(mutex_);
            if (stopped_) return;
            items_.push_back(std::move(item));
        }
        ready_.notify_one();
    }

    // Puts the item, then drops the oldest waiting items of its kind (sameKind(waiting, item)) while
    // more than limit (at least 1) of them wait, and hands the oldest of its kind left to afterLoss, which
    // may mark it as the first after a gap. Answers how many were dropped.
    template <typename SameKind, typename AfterLoss>
    std::size_t putDroppingOldest(Item item, std::size_t limit, SameKind sameKind, AfterLoss afterLoss) {
        std::size_t dropped = 0;
        {
            const std::lock_guard lock(mutex_);
            if (stopped_) return 0;
            items_.push_back(std::move(item));
            std::size_t waiting = 0;
            for (const Item &queued : items_)
                if (sameKind(queued, items_.back())) ++waiting;
            for (auto it = items_.begin(); waiting > limit;) {
                if (sameKind(*it, items_.back())) {
                    it = items_.erase(it);
                    --waiting;
                    ++dropped;
                } else {
                    ++it;
                }
            }
            if (dropped > 0)
                for (Item &queued : items_)
                    if (sameKind(queued, items_.back())) {
                        afterLoss(queued);
                        break;
                    }
        }
        ready_.notify_one();
        return dropped;
    }

    // The first item, once there is one; nothing once the queue is stopped.
    std::optional<Item> take() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return stopped_ || !items_.empty(); });
        if (stopped_) return std::nullopt;
        Item item = std::move(items_.front());
        items_.pop_front();
        return item;
    }

    std::size_t count() const {
        const std::lock_guard lock(mutex_);
        return items_.size();
    }

    void stop() {
        {
            const std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        ready_.notify_all();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Item> items_;
    bool stopped_ = false;
};
