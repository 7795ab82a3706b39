#pragma once
// The one thread on which property listeners run. Jobs run in the order posted.
// Single consumer (the notification thread), any number of posting threads.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace CoreAudio {

class NotificationThread {
public:
    NotificationThread();
    ~NotificationThread();
    NotificationThread(const NotificationThread&) = delete;
    NotificationThread& operator=(const NotificationThread&) = delete;

    // Any thread.
    void post(std::function<void()> job);
    // Blocks until every job posted before the call has run; runs nothing when called on the
    // notification thread itself.
    void flush();
    bool isCurrent() const;

private:
    void run();

    std::mutex mMutex;
    std::condition_variable mWake;
    std::condition_variable mDone;
    std::deque<std::function<void()>> mJobs;
    unsigned long long mPosted = 0;
    unsigned long long mFinished = 0;
    bool mQuit = false;
    std::thread mThread;
};

} // namespace CoreAudio
