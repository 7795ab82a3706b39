#pragma once
// A first-in first-out ring of values. Room for a few dozen is made with the ring; it grows
// (doubling, the order kept) only when it is full, so that a steady run of pushes and pops
// allocates nothing. Not locked: its owner's lock guards it.

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

template <class T> class GrowingRing {
public:
    static constexpr std::size_t kInitialRoom = 32;

    GrowingRing() : mSlots(kInitialRoom) {}

    bool empty() const { return mCount == 0; }
    std::size_t size() const { return mCount; }

    void push_back(T value) {
        if (mCount == mSlots.size())
            grow();
        at(mCount) = std::move(value);
        ++mCount;
    }
    // The oldest value, taken off the ring. Not on an empty ring.
    T pop_front() {
        T first = std::move(at(0));
        at(0) = T();
        mHead = (mHead + 1) % mSlots.size();
        --mCount;
        return first;
    }
    // Takes every value equal to value off the ring; the others keep their order.
    void erase(const T& value) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < mCount; ++i) {
            if (at(i) == value)
                continue;
            if (kept != i)
                at(kept) = std::move(at(i));
            ++kept;
        }
        for (std::size_t i = kept; i < mCount; ++i)
            at(i) = T();
        mCount = kept;
    }

private:
    T& at(std::size_t i) { return mSlots[(mHead + i) % mSlots.size()]; }

    void grow() {
        std::vector<T> larger(std::max<std::size_t>(kInitialRoom, mSlots.size() * 2));
        for (std::size_t i = 0; i < mCount; ++i)
            larger[i] = std::move(at(i));
        mSlots.swap(larger);
        mHead = 0;
    }

    std::vector<T> mSlots;
    std::size_t mHead = 0;  // slot of the oldest value
    std::size_t mCount = 0; // values on the ring
};
