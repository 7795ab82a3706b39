#pragma once
// A thread of our own with a name and a priority request. A real-time request gets a
// round-robin real-time policy where the system allows it and silently stays normal where it
// does not; a low priority lowers the thread's nice value.

#include <functional>
#include <string>
#include <thread>

namespace Foundation {

struct ThreadOptions {
    std::string name;      // shown by the system (first 15 bytes)
    double priority = 0.5; // 0.0 lowest .. 1.0 highest
    bool realTime = false; // ask for the real-time round-robin policy
};

class Thread {
public:
    using Options = ThreadOptions;

    // Starts body on a new thread at once.
    explicit Thread(std::function<void()> body, ThreadOptions options = ThreadOptions());
    // Joins a thread that is still joinable.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    void join();
    bool joinable() const { return thread_.joinable(); }

    // Applies a priority request to the calling thread; true when it was granted as asked.
    // Never fails loudly: a refused request leaves the thread as it was.
    static bool setCurrentPriority(double priority, bool realTime);
    static void setCurrentName(const std::string& name);
    // Whether the calling thread has the real-time policy.
    static bool currentIsRealTime();
    static bool isMainThread();

private:
    std::thread thread_;
};

} // namespace Foundation
