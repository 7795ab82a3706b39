#include "CoreAudio/CapturePacer.h"

#include <algorithm>
#include <cmath>

namespace CoreAudio {

namespace {

constexpr double kMicrosPerSecond = 1e6;
constexpr double kReservedSeconds = 4.0;

} // namespace

void CapturePacer::start(UInt32 channels, UInt32 bufferFrames, Float64 rate) {
    mChannels = std::max<UInt32>(channels, 1);
    mBufferFrames = std::max<UInt32>(bufferFrames, 1);
    mRate = rate > 0.0 ? rate : 44100.0;
    mClockRunning = false;
    mClockStart = 0;
    mDelivered = 0;
    clear();
    mQueue.reserve(size_t(mRate * kReservedSeconds) * mChannels);
}

void CapturePacer::append(const float* samples, size_t count, UInt64 nowMicros) {
    if (count == 0)
        return;
    if (!mClockRunning) {
        mClockRunning = true;
        mClockStart = nowMicros;
    }
    // Handed-on samples are let go of when all are, or when keeping them would make the queue
    // grow.
    if (mRead == mQueue.size()) {
        clear();
    } else if (mRead > 0 && mQueue.size() + count > mQueue.capacity()) {
        mQueue.erase(mQueue.begin(), mQueue.begin() + std::ptrdiff_t(mRead));
        mRead = 0;
    }
    if (samples)
        mQueue.insert(mQueue.end(), samples, samples + count);
    else
        mQueue.insert(mQueue.end(), count, 0.0f);
}

size_t CapturePacer::queuedFrames() const {
    return (mQueue.size() - mRead) / mChannels;
}

UInt64 CapturePacer::allowedFrames(UInt64 nowMicros) const {
    if (!mClockRunning)
        return 0;
    const UInt64 elapsed = nowMicros > mClockStart ? nowMicros - mClockStart : 0;
    return UInt64(std::floor(double(elapsed) * mRate / kMicrosPerSecond)) + mBufferFrames;
}

bool CapturePacer::bufferDue(UInt64 allowed) const {
    return queuedFrames() >= mBufferFrames && mDelivered + mBufferFrames <= allowed;
}

UInt32 CapturePacer::dueFrames(UInt64 allowed) const {
    const UInt64 due = allowed > mDelivered ? allowed - mDelivered : 0;
    return UInt32(std::min<UInt64>({due, queuedFrames(), mBufferFrames}));
}

const float* CapturePacer::handOn(UInt32 frames) {
    const float* samples = mQueue.data() + mRead;
    mRead += size_t(frames) * mChannels;
    mDelivered += frames;
    return samples;
}

void CapturePacer::clear() {
    mQueue.clear();
    mRead = 0;
}

UInt64 CapturePacer::nextDue(UInt64 nowMicros) const {
    if (!mClockRunning || queuedFrames() < mBufferFrames)
        return 0;
    // The next buffer may go once the clock has reached the frames handed on so far. Behind
    // the clock, pump has just handed on its most: the next ones go one buffer's time later.
    const UInt64 at =
        mClockStart + UInt64(std::ceil(double(mDelivered) * kMicrosPerSecond / mRate));
    const UInt64 period = UInt64(std::ceil(double(mBufferFrames) * kMicrosPerSecond / mRate));
    return at > nowMicros ? at : nowMicros + period;
}

} // namespace CoreAudio
