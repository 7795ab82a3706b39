#pragma once
// The kernel's file notification (inotify) for one file: a thread of its own waits on it and
// hands each change of the file, or of the nearest folder above it that exists, to a run loop,
// where the callback runs in the default mode. Changes that arrive while one is waiting to be
// served are told once. The file's folder may be made or removed later: the watch follows.

#include "Foundation/RunLoop.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class SRFileNotifier : public std::enable_shared_from_this<SRFileNotifier> {
public:
    // None when the system gives no file notification. Main thread.
    static std::shared_ptr<SRFileNotifier> start(std::string path, std::function<void()> changed,
                                                 Foundation::RunLoop& loop);
    // Stops the thread (stop() must have been called). Main thread.
    ~SRFileNotifier();
    // Ends the thread and the callbacks; none follows once this returns. Main thread.
    void stop();

private:
    SRFileNotifier(std::string path, std::function<void()> changed, Foundation::RunLoop& loop,
                   int inotifyFd, int stopFd);
    // Watches the file's folder, or the nearest one above it that exists. Any thread.
    void arm();
    // The notification thread: reads changes until stopped.
    void waitForChanges();
    // On the loop's thread: re-arms and calls back.
    void serve();

    std::string mPath;
    std::function<void()> mChanged;
    Foundation::RunLoop& mLoop;
    int mInotifyFd;
    int mStopFd;
    std::atomic<int> mWatch{-1};
    std::atomic<bool> mWatchesFolder{false}; // else a folder above it
    std::atomic<bool> mPending{false};
    std::atomic<bool> mStopped{false};
    std::thread mThread;
};
