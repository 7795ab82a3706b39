// The gain slider's readout: the input's volume in decibels at each gain, by the input's gain
// law, on the sound server's scale (a floor of -60 dB, which is silence, and a top of 153 % of
// the normal volume) and on a device that cannot go above its normal level.

#include "Sessions/Editor/SRSourceTab.h"

#include <gtest/gtest.h>

namespace {

constexpr AudioValueRange kServerScale{-60.0, 11.0789}; // 60 log10(1.53)
constexpr AudioValueRange kNoBoost{-40.0, 0.0};

struct ReadoutCase {
    const char* name;
    float gain;
    std::optional<AudioValueRange> range;
    const char* shown;
};

class GainReadout : public ::testing::TestWithParam<ReadoutCase> {};

TEST_P(GainReadout, ShowsTheInputsVolumeAtTheGain) {
    const ReadoutCase& c = GetParam();
    EXPECT_EQ(SRSourceTab::gainReadout(c.gain, c.range), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Gains, GainReadout,
    ::testing::Values(
        ReadoutCase{"MiddleIsTheNormalLevel", 50, kServerScale, "0.0 dB"},
        ReadoutCase{"TopIsTheServersLargestVolume", 100, kServerScale, "+11.1 dB"},
        ReadoutCase{"ThreeQuartersIsHalfwayUpInVolume", 75, kServerScale, "+6.1 dB"},
        // Below the middle the volume falls as the cube of the slider: half is -18 dB.
        ReadoutCase{"QuarterIsHalfTheNormalVolume", 25, kServerScale, "\u221218.1 dB"},
        ReadoutCase{"BottomIsSilence", 0, kServerScale, "\u2212\u221e dB"},
        ReadoutCase{"NoBoostStaysAtTheNormalLevelAboveTheMiddle", 90, kNoBoost, "0.0 dB"},
        ReadoutCase{"NoBoostLowIsClampedToTheDevicesFloor", 1, kNoBoost, "\u221240.0 dB"},
        ReadoutCase{"NoRangeNoReadout", 50, std::nullopt, ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
