#include "AudioInput/SRDataReady.h"

void SRDataReady::raise() {
    {
        std::lock_guard<std::mutex> guard(mMutex);
        mValue = 1;
    }
    mCondition.notify_all();
}

void SRDataReady::waitAndLower(const std::atomic<bool>& running) {
    std::unique_lock<std::mutex> guard(mMutex);
    mCondition.wait(guard, [&] { return mValue == 1 || !running.load(); });
    mValue = 0;
}

void SRDataReady::wake() {
    // Taking the mutex orders the caller's stop flag before the reader's next look at it.
    { std::lock_guard<std::mutex> guard(mMutex); }
    mCondition.notify_all();
}

int SRDataReady::value() const {
    std::lock_guard<std::mutex> guard(mMutex);
    return mValue;
}

void SRDataReady::lower() {
    std::lock_guard<std::mutex> guard(mMutex);
    mValue = 0;
}
