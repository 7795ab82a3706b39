#include "CoreAudio/NotificationThread.h"

namespace CoreAudio {

NotificationThread::NotificationThread() : mThread([this] { run(); }) {}

NotificationThread::~NotificationThread() {
    {
        std::lock_guard lock(mMutex);
        mQuit = true;
    }
    mWake.notify_all();
    mThread.join();
}

void NotificationThread::post(std::function<void()> job) {
    {
        std::lock_guard lock(mMutex);
        mJobs.push_back(std::move(job));
        ++mPosted;
    }
    mWake.notify_one();
}

void NotificationThread::flush() {
    if (isCurrent())
        return;
    std::unique_lock lock(mMutex);
    const auto target = mPosted;
    mDone.wait(lock, [&] { return mFinished >= target; });
}

bool NotificationThread::isCurrent() const {
    return std::this_thread::get_id() == mThread.get_id();
}

void NotificationThread::run() {
    std::unique_lock lock(mMutex);
    for (;;) {
        mWake.wait(lock, [&] { return mQuit || !mJobs.empty(); });
        if (mJobs.empty())
            return;
        auto job = std::move(mJobs.front());
        mJobs.pop_front();
        lock.unlock();
        job();
        lock.lock();
        ++mFinished;
        mDone.notify_all();
    }
}

} // namespace CoreAudio
