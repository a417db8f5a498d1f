// A queue of at most N items between two threads: one pushes, the other
// pops, in order; either waits while it must (the queue full, or empty
// and still open). Closed, it takes nothing more, and gives what it holds,
// then says it is done. The shaping thread's batches go to it and come
// back through two of these.
#ifndef ZELK_TEXT_SHAPING_BATCH_QUEUE_H
#define ZELK_TEXT_SHAPING_BATCH_QUEUE_H

#include <array>
#include <condition_variable>
#include <cstddef>
#include <mutex>

template <typename T, std::size_t N>
class BatchQueue {
public:
    // Puts `item` at the back, waiting while the queue is full. False, the
    // item not taken, once the queue is closed.
    bool push(T item) {
        std::unique_lock<std::mutex> lock(mutex_);
        not_full_.wait(lock, [this] { return count_ < N || closed_; });
        if (closed_) return false;
        items_[(first_ + count_) % N] = item;
        ++count_;
        lock.unlock();
        not_empty_.notify_one();
        return true;
    }

    // Takes the front item, waiting while the queue is empty and open.
    // False once it is closed and empty.
    bool pop(T& item) {
        std::unique_lock<std::mutex> lock(mutex_);
        not_empty_.wait(lock, [this] { return count_ > 0 || closed_; });
        return take_front(lock, item);
    }

    // Takes the front item if there is one, without waiting.
    bool try_pop(T& item) {
        std::unique_lock<std::mutex> lock(mutex_);
        return take_front(lock, item);
    }

    // Takes nothing more: pop gives what the queue holds, then false.
    void close() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closed_ = true;
        }
        not_empty_.notify_all();
        not_full_.notify_all();
    }

private:
    bool take_front(std::unique_lock<std::mutex>& lock, T& item) {
        if (count_ == 0) return false;
        item = items_[first_];
        first_ = (first_ + 1) % N;
        --count_;
        lock.unlock();
        not_full_.notify_one();
        return true;
    }

    std::mutex mutex_;
    std::condition_variable not_empty_;
    std::condition_variable not_full_;
    std::array<T, N> items_{};
    std::size_t first_ = 0;
    std::size_t count_ = 0;
    bool closed_ = false;
};

#endif
