#include "SRDataReady.h"

void SRDataReady::raise() {
    mValue.store(1, std::memory_order_release);
    mValue.notify_one();
}

void SRDataReady::waitAndLower(const std::atomic<bool>& running) {
    // A stop raises the value after clearing `running`, so a sleeping reader always wakes to
    // see it.
    while (mValue.exchange(0, std::memory_order_acq_rel) == 0) {
        if (!running.load())
            return;
        mValue.wait(0, std::memory_order_acquire);
    }
}

void SRDataReady::wake() {
    raise();
}

int SRDataReady::value() const {
    return mValue.load(std::memory_order_acquire);
}

void SRDataReady::lower() {
    mValue.store(0, std::memory_order_release);
}
