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
    mRing.assign(std::max<size_t>(size_t(mRate * kReservedSeconds) * mChannels, 1), 0.0f);
    mStaging.assign(size_t(mBufferFrames) * mChannels, 0.0f);
}

void CapturePacer::append(const float* samples, size_t count, UInt64 nowMicros) {
    if (count == 0)
        return;
    if (!mClockRunning) {
        mClockRunning = true;
        mClockStart = nowMicros;
    }
    const size_t queued = mWritten - mTaken;
    if (queued + count > mRing.size())
        grow(queued + count);
    put(samples, count);
}

void CapturePacer::put(const float* samples, size_t count) {
    const size_t at = mWritten % mRing.size();
    const size_t first = std::min(count, mRing.size() - at);
    if (samples) {
        std::copy_n(samples, first, mRing.data() + at);
        std::copy_n(samples + first, count - first, mRing.data());
    } else {
        std::fill_n(mRing.data() + at, first, 0.0f);
        std::fill_n(mRing.data(), count - first, 0.0f);
    }
    mWritten += count;
}

void CapturePacer::grow(size_t samples) {
    std::vector<float> larger(std::max(samples, mRing.size() * 2));
    const size_t queued = mWritten - mTaken;
    const size_t at = mRing.empty() ? 0 : mTaken % mRing.size();
    const size_t first = std::min(queued, mRing.size() - at);
    std::copy_n(mRing.data() + at, first, larger.data());
    std::copy_n(mRing.data(), queued - first, larger.data() + first);
    mRing.swap(larger);
    mTaken = 0;
    mWritten = queued;
}

size_t CapturePacer::queuedFrames() const {
    return (mWritten - mTaken) / mChannels;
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
    const size_t count = size_t(frames) * mChannels;
    const size_t at = mTaken % mRing.size();
    mTaken += count;
    mDelivered += frames;
    if (at + count <= mRing.size())
        return mRing.data() + at;
    const size_t first = mRing.size() - at;
    std::copy_n(mRing.data() + at, first, mStaging.data());
    std::copy_n(mRing.data(), count - first, mStaging.data() + first);
    return mStaging.data();
}

void CapturePacer::clear() {
    mWritten = 0;
    mTaken = 0;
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
