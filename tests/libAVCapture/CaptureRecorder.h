#pragma once
// Collects what a capture delivers, for tests: each delivery's bytes, frames and time stamp,
// with a gate that can hold the consumer thread inside the call-back.

#include "libAVCapture/AVCaptureTypes.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

struct Delivery {
    std::vector<unsigned char> bytes;
    UInt32 frames = 0;
    UInt64 stamp = 0; // microseconds
};

class CaptureRecorder {
public:
    static OSStatus Proc(void* refcon, const void* data, UInt32 byteCount, UInt32 frameCount,
                         UInt64 timeStamp, const AVCaptureAudioFormat*) {
        return static_cast<CaptureRecorder*>(refcon)->take(data, byteCount, frameCount, timeStamp);
    }

    // Holds the consumer inside its next delivery until open() is called.
    void close() {
        std::lock_guard<std::mutex> hold(lock_);
        gateOpen_ = false;
    }
    void open() {
        std::lock_guard<std::mutex> hold(lock_);
        gateOpen_ = true;
        changed_.notify_all();
    }
    // Waits (bounded, so a fault fails the test instead of hanging it) for n deliveries.
    bool waitFor(std::size_t n) {
        std::unique_lock<std::mutex> hold(lock_);
        return changed_.wait_for(hold, std::chrono::seconds(20),
                                 [&] { return deliveries_.size() >= n; });
    }
    // Waits until the consumer sits in a held delivery.
    bool waitHeld() {
        std::unique_lock<std::mutex> hold(lock_);
        return changed_.wait_for(hold, std::chrono::seconds(20), [&] { return held_; });
    }
    std::vector<Delivery> deliveries() {
        std::lock_guard<std::mutex> hold(lock_);
        return deliveries_;
    }
    void answer(OSStatus status) {
        std::lock_guard<std::mutex> hold(lock_);
        answer_ = status;
    }

private:
    OSStatus take(const void* data, UInt32 byteCount, UInt32 frames, UInt64 stamp) {
        std::unique_lock<std::mutex> hold(lock_);
        Delivery d;
        d.bytes.assign(static_cast<const unsigned char*>(data),
                       static_cast<const unsigned char*>(data) + byteCount);
        d.frames = frames;
        d.stamp = stamp;
        deliveries_.push_back(std::move(d));
        held_ = !gateOpen_;
        changed_.notify_all();
        changed_.wait(hold, [&] { return gateOpen_; });
        held_ = false;
        return answer_;
    }

    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Delivery> deliveries_;
    bool gateOpen_ = true;
    bool held_ = false;
    OSStatus answer_ = 0;
};
