#include "SRDataReady.h"

#include "Foundation/WaitWord.h"

void SRDataReady::raise() {
    if (mValue.exchange(kRaised, std::memory_order_acq_rel) == kAsleep)
        Foundation::wakeWordOne(mValue);
}

void SRDataReady::waitAndLower(const std::atomic<bool>& running) {
    // A stop raises the value after clearing `running`, so a sleeping reader always wakes to
    // see it.
    for (;;) {
        if (mValue.exchange(kWaiting, std::memory_order_acq_rel) == kRaised)
            return;
        if (!running.load())
            return;
        std::uint32_t expected = kWaiting;
        // A raise between the exchange and here leaves the value raised: look again.
        if (mValue.compare_exchange_strong(expected, kAsleep, std::memory_order_acq_rel))
            Foundation::waitWord(mValue, kAsleep);
    }
}

void SRDataReady::wake() {
    raise();
}

int SRDataReady::value() const {
    return mValue.load(std::memory_order_acquire) == kRaised ? 1 : 0;
}

void SRDataReady::lower() {
    mValue.store(kWaiting, std::memory_order_release);
}
