#pragma once
// Shared pieces of the network tests: the library started once, pools, and a bounded idle loop
// that waits for network activity rather than for time to pass.

#include "core/BlockQueue.h"
#include "core/Runtime.h"
#include "net/Net.h"
#include "net/NetEndpoint.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

constexpr UInt32 kLoopbackHost = 0x7F000001;

inline void StartNetwork() {
    ASSERT_EQ(Library_Startup(), kLibNoErr);
    ASSERT_EQ(Net_Initialize(kNetFamilyTCP), kLibNoErr);
}

// Idles (each pass sleeps on network activity) until done() or a generous bound of passes.
inline bool IdleUntil(const std::function<bool()>& done) {
    // Generous: under a loaded sanitizer run the test server answers slowly.
    for (int pass = 0; pass < 20000; ++pass) {
        if (done()) {
            return true;
        }
        Net_IdlePass();
    }
    return done();
}

// A queue that frees its blocks when the test ends.
struct Pool {
    BlockQueue queue{};
    Pool() { BlockQueue_Init(&queue); }
    ~Pool() { BlockQueue_FreePool(&queue); }
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;
    BlockQueue* operator&() { return &queue; }
};

// Records the events an endpoint reports, in order. Events come from the notifier thread as
// well as from the test's own, so the record is locked.
struct Events {
    mutable std::mutex mutex;
    std::vector<UInt32> seen;
    static void Callback(NetEndpoint*, void* refcon, UInt32 event) {
        auto* self = static_cast<Events*>(refcon);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->seen.push_back(event);
    }
    int count(UInt32 event) const {
        std::lock_guard<std::mutex> lock(mutex);
        int n = 0;
        for (UInt32 e : seen) {
            n += e == event ? 1 : 0;
        }
        return n;
    }
    // The last event other than idle.
    UInt32 last() const {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto it = seen.rbegin(); it != seen.rend(); ++it) {
            if (*it != kNetEventIdle) {
                return *it;
            }
        }
        return 0xFFFFFFFF;
    }
};

// Starts args[0] with args, its standard output on a pipe read without blocking (*outputFd).
// The process id, or -1.
inline pid_t SpawnWithOutput(std::vector<std::string> args, int* outputFd) {
    *outputFd = -1;
    int out[2];
    if (pipe(out) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), ::environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    *outputFd = out[0];
    fcntl(*outputFd, F_SETFL, O_NONBLOCK);
    return pid;
}
