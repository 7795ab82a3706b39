#include "Foundation/Lock.h"

#include <cmath>

namespace Foundation {

namespace {

std::chrono::steady_clock::duration durationOf(double seconds) {
    if (!(seconds > 0)) {
        return std::chrono::steady_clock::duration::zero();
    }
    seconds = std::min(seconds, 1e9);
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(seconds));
}

} // namespace

void Lock::lock() {
    mutex_.lock();
    std::lock_guard guard(state_);
    holder_ = std::this_thread::get_id();
}

bool Lock::tryLock() {
    if (!mutex_.try_lock()) {
        return false;
    }
    std::lock_guard guard(state_);
    holder_ = std::this_thread::get_id();
    return true;
}

bool Lock::unlock() {
    {
        std::lock_guard guard(state_);
        if (holder_ != std::this_thread::get_id()) {
            return false;
        }
        holder_ = std::thread::id();
    }
    mutex_.unlock();
    return true;
}

void RecursiveLock::lock() {
    mutex_.lock();
    std::lock_guard guard(state_);
    holder_ = std::this_thread::get_id();
    ++depth_;
}

bool RecursiveLock::tryLock() {
    if (!mutex_.try_lock()) {
        return false;
    }
    std::lock_guard guard(state_);
    holder_ = std::this_thread::get_id();
    ++depth_;
    return true;
}

bool RecursiveLock::unlock() {
    {
        std::lock_guard guard(state_);
        if (holder_ != std::this_thread::get_id() || depth_ == 0) {
            return false;
        }
        if (--depth_ == 0) {
            holder_ = std::thread::id();
        }
    }
    mutex_.unlock();
    return true;
}

void Condition::lock() {
    mutex_.lock();
    holder_ = std::this_thread::get_id();
}

bool Condition::unlock() {
    if (holder_ != std::this_thread::get_id()) {
        return false;
    }
    holder_ = std::thread::id();
    mutex_.unlock();
    return true;
}

void Condition::wait() {
    std::unique_lock lock(mutex_, std::adopt_lock);
    holder_ = std::thread::id();
    cv_.wait(lock);
    holder_ = std::this_thread::get_id();
    lock.release();
}

bool Condition::waitFor(double timeoutSeconds) {
    std::unique_lock lock(mutex_, std::adopt_lock);
    holder_ = std::thread::id();
    bool signalled = cv_.wait_for(lock, durationOf(timeoutSeconds)) == std::cv_status::no_timeout;
    holder_ = std::this_thread::get_id();
    lock.release();
    return signalled;
}

void Condition::signal() {
    cv_.notify_one();
}

void Condition::broadcast() {
    cv_.notify_all();
}

int ConditionLock::condition() const {
    std::lock_guard guard(mutex_);
    return condition_;
}

void ConditionLock::lock() {
    std::unique_lock guard(mutex_);
    cv_.wait(guard, [&] { return !locked_; });
    locked_ = true;
    holder_ = std::this_thread::get_id();
}

bool ConditionLock::tryLock() {
    std::lock_guard guard(mutex_);
    if (locked_) {
        return false;
    }
    locked_ = true;
    holder_ = std::this_thread::get_id();
    return true;
}

void ConditionLock::lockWhenCondition(int condition) {
    std::unique_lock guard(mutex_);
    cv_.wait(guard, [&] { return !locked_ && condition_ == condition; });
    locked_ = true;
    holder_ = std::this_thread::get_id();
}

bool ConditionLock::lockWhenCondition(int condition, double timeoutSeconds) {
    std::unique_lock guard(mutex_);
    if (!cv_.wait_for(guard, durationOf(timeoutSeconds),
                      [&] { return !locked_ && condition_ == condition; })) {
        return false;
    }
    locked_ = true;
    holder_ = std::this_thread::get_id();
    return true;
}

bool ConditionLock::tryLockWhenCondition(int condition) {
    std::lock_guard guard(mutex_);
    if (locked_ || condition_ != condition) {
        return false;
    }
    locked_ = true;
    holder_ = std::this_thread::get_id();
    return true;
}

bool ConditionLock::unlock() {
    {
        std::lock_guard guard(mutex_);
        if (!locked_ || holder_ != std::this_thread::get_id()) {
            return false;
        }
        locked_ = false;
        holder_ = std::thread::id();
    }
    cv_.notify_all();
    return true;
}

bool ConditionLock::unlockWithCondition(int condition) {
    {
        std::lock_guard guard(mutex_);
        if (!locked_ || holder_ != std::this_thread::get_id()) {
            return false;
        }
        condition_ = condition;
        locked_ = false;
        holder_ = std::thread::id();
    }
    cv_.notify_all();
    return true;
}

} // namespace Foundation
