#pragma once
// A slot's data-ready handshake: a value (0 waiting, 1 enough data) under a mutex with a
// condition variable. Writers (device I/O threads, the capture consumer thread) raise it; the
// feeder waits for it and lowers it. A waiting reader also wakes when the feeder is told to
// stop, so a reader that is asked twice in one render never waits on a value already used up.

#include <atomic>
#include <condition_variable>
#include <mutex>

class SRDataReady {
public:
    // Sets the value to 1 and wakes the reader. Writer threads; never waits beyond the mutex.
    void raise();
    // Returns once the value is 1 or `running` is false, and sets the value back to 0. Feeder.
    void waitAndLower(const std::atomic<bool>& running);
    // Sets the value back to 0 after a read. Feeder.
    void lower();
    // Wakes a reader so it looks at its stop flag again. Any thread.
    void wake();
    int value() const;

private:
    mutable std::mutex mMutex;
    std::condition_variable mCondition;
    int mValue = 0;
};
