#pragma once
// Single thread: the capture stream's I/O thread (the sound server's loop thread, or whoever
// holds its lock at a stop).
//
// Hands what a capture stream delivers on to the I/O cycles of its device at the device's own
// pace: one buffer of frames each time one falls due by the clock. A source that delivers
// seconds of audio at once still reaches the I/O procedures as a steady run of small buffers,
// so the rings behind them never see more than a few buffers at a time. Nothing is dropped or
// repeated on the way: what arrives early waits in the queue, what arrives late is handed on
// at a bounded catch-up speed. The clock starts with the first audio that arrives.

#include "CoreAudio/CoreAudioTypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace CoreAudio {

class CapturePacer {
public:
    // Buffers handed on per pump while the queue is behind the clock: a late burst reaches
    // the procedures at no more than this many times the device's speed.
    static constexpr UInt32 kCatchUpCycles = 4;

    // Empties the queue and forgets the clock. Makes a ring of a few seconds, so that the I/O
    // thread allocates only when a burst outgrows it, and never moves what is queued.
    void start(UInt32 channels, UInt32 bufferFrames, Float64 rate);
    // Queues captured interleaved samples; null samples queue silence (a hole the server
    // reported, which keeps the time). The first call starts the clock at nowMicros.
    void append(const float* samples, size_t count, UInt64 nowMicros);
    // Hands on the whole buffers that are due by nowMicros, at most kCatchUpCycles of them.
    // cycle(samples, frames) runs one I/O cycle on interleaved samples and returns false to stop
    // handing on (the procedures stopped the device); it is taken as it is, so that the I/O
    // thread does not allocate to call it.
    template <class F> void pump(UInt64 nowMicros, F&& cycle) {
        const UInt64 allowed = allowedFrames(nowMicros);
        for (UInt32 n = 0; n < kCatchUpCycles && bufferDue(allowed); ++n)
            if (!cycle(handOn(mBufferFrames), mBufferFrames))
                return;
    }
    // At a stop: hands on every queued frame that is due by nowMicros, the last buffer
    // possibly short, and empties the queue (what remains belongs after the stop).
    template <class F> void drain(UInt64 nowMicros, F&& cycle) {
        const UInt64 allowed = allowedFrames(nowMicros);
        for (UInt32 frames = dueFrames(allowed); frames > 0; frames = dueFrames(allowed))
            if (!cycle(handOn(frames), frames))
                break;
        clear();
    }

    // When pump is to run next (after a pump at nowMicros), on the same clock; 0 while no
    // whole buffer is queued (the next arrival pumps).
    UInt64 nextDue(UInt64 nowMicros) const;
    size_t queuedFrames() const;
    UInt64 deliveredFrames() const { return mDelivered; }

private:
    // Frames that may have been handed on by nowMicros: those the clock has reached, plus
    // one buffer, as a device hands on a buffer as soon as it is full.
    UInt64 allowedFrames(UInt64 nowMicros) const;
    // Whether a whole buffer is queued and may go.
    bool bufferDue(UInt64 allowed) const;
    // Frames of the next cycle of a drain: queued, allowed, at most a buffer.
    UInt32 dueFrames(UInt64 allowed) const;
    // Takes the next frames off the queue; they stay readable until the next call. Frames
    // that wrap round the ring are copied whole into mStaging.
    const float* handOn(UInt32 frames);
    // Copies count samples (silence for null) in at the write end, the ring large enough.
    void put(const float* samples, size_t count);
    // Makes the ring hold at least samples, what is queued kept in order.
    void grow(size_t samples);
    void clear();

    UInt32 mChannels = 0;
    UInt32 mBufferFrames = 0;
    Float64 mRate = 0.0;
    bool mClockRunning = false;
    UInt64 mClockStart = 0; // microseconds
    UInt64 mDelivered = 0;  // frames handed on since the clock started
    // Single producer and consumer on one thread: samples written and taken since the last
    // clear; the ring holds those in between, at their count modulo its size.
    std::vector<float> mRing;
    std::vector<float> mStaging; // one buffer, for frames that wrap round the ring
    size_t mWritten = 0;
    size_t mTaken = 0;
};

} // namespace CoreAudio
