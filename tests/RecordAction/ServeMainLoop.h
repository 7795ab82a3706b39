#pragma once
// Runs blocking work on a thread of its own while the test's main thread runs the main run
// loop in a mode, serving what the work hands it (script requests, timers), until the work
// has returned. Main thread.

#include "Foundation/RunLoop.h"

#include <atomic>
#include <functional>
#include <thread>

inline void serveMainLoopWhile(const std::function<void()>& work,
                               Foundation::RunLoopMode mode = Foundation::RunLoopMode::Default) {
    Foundation::RunLoop& loop = Foundation::RunLoop::main();
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        loop.perform(
            [&] {
                done = true;
                loop.stop();
            },
            false);
    });
    while (!done) {
        loop.runMode(mode, Foundation::Date::distantFuture());
    }
    worker.join();
}
