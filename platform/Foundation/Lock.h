#pragma once
// Locks for threads of our own. Each remembers its holder: an unlock by a thread that does not
// hold the lock is refused (returns false) instead of corrupting the lock. Any thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace Foundation {

class Lock {
public:
    void lock();
    bool tryLock();
    bool unlock();

private:
    std::mutex mutex_;
    std::thread::id holder_;
    std::mutex state_;
};

class RecursiveLock {
public:
    void lock();
    bool tryLock();
    bool unlock();

private:
    std::recursive_mutex mutex_;
    std::mutex state_;
    std::thread::id holder_;
    unsigned depth_ = 0;
};

// A lock with a condition variable: wait() gives up the lock while waiting.
class Condition {
public:
    void lock();
    bool unlock();
    // The caller holds the lock; returns with it held. Spurious wake-ups are possible, so wait
    // in a loop on the caller's own predicate.
    void wait();
    // As wait(), for at most timeoutSeconds; false when the time ran out.
    bool waitFor(double timeoutSeconds);
    void signal();
    void broadcast();

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::atomic<std::thread::id> holder_;
};

// A lock that carries an integer condition: lock when the condition has a value, unlock
// setting a new one.
class ConditionLock {
public:
    explicit ConditionLock(int condition = 0) : condition_(condition) {}

    int condition() const;
    void lock();
    bool tryLock();
    void lockWhenCondition(int condition);
    // False when the condition did not come within timeoutSeconds.
    bool lockWhenCondition(int condition, double timeoutSeconds);
    bool tryLockWhenCondition(int condition);
    bool unlock();
    bool unlockWithCondition(int condition);

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    int condition_;
    bool locked_ = false;
    std::thread::id holder_;
};

} // namespace Foundation
