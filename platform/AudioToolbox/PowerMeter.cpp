#include "AudioToolbox/PowerMeter.h"

#include <algorithm>
#include <cmath>

namespace AudioToolboxDetail {
namespace {

constexpr double kMeterSeconds = 0.1; // time constant of the power average

} // namespace

PowerMeter::PowerMeter() {
    for (auto& p : mPowerDecibels)
        p = kFloorDecibels;
}

void PowerMeter::reset() {
    mMeanSquare = {0.0, 0.0};
}

void PowerMeter::add(std::array<const float*, 2> channels, UInt32 stride, UInt32 frames,
                     Float64 rate) {
    if (frames == 0 || !channels[0] || !channels[1])
        return;
    if (frames != mWeightFrames || rate != mWeightRate) {
        mWeight = 1.0 - std::exp(-double(frames) / (kMeterSeconds * rate));
        mWeightFrames = frames;
        mWeightRate = rate;
    }
    for (int c = 0; c < 2; ++c) {
        const float* samples = channels[c];
        double sum = 0.0;
        for (UInt32 i = 0; i < frames; ++i)
            sum += double(samples[std::size_t(i) * stride]) * samples[std::size_t(i) * stride];
        mMeanSquare[c] += mWeight * (sum / frames - mMeanSquare[c]);
        const double db =
            mMeanSquare[c] > 1e-12 ? 10.0 * std::log10(mMeanSquare[c]) : double(kFloorDecibels);
        mPowerDecibels[c].store(Float32(std::max(db, double(kFloorDecibels))));
    }
}

} // namespace AudioToolboxDetail
