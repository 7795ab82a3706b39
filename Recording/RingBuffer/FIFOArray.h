#pragma once
// A locked first-in first-out list of owned objects. Any thread; every operation takes the
// list's lock. Pushes and pops allocate nothing while the list holds no more than it ever has.

#include "GrowingRing.h"

#include <cstdint>
#include <memory>
#include <mutex>

template <class T> class FIFOArray {
public:
    // Appends the object; nullptr is ignored.
    void push(std::unique_ptr<T> object) {
        if (!object)
            return;
        std::lock_guard<std::mutex> hold(lock_);
        storage_.push_back(std::move(object));
    }
    // The oldest object, now the caller's; nullptr when the list is empty.
    std::unique_ptr<T> pop() {
        std::lock_guard<std::mutex> hold(lock_);
        if (storage_.empty())
            return nullptr;
        return storage_.pop_front();
    }
    std::uint32_t count() const {
        std::lock_guard<std::mutex> hold(lock_);
        return std::uint32_t(storage_.size());
    }

private:
    GrowingRing<std::unique_ptr<T>> storage_;
    mutable std::mutex lock_;
};
