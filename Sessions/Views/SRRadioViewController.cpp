#include "SRRadioViewController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr float kFMLow = 87.5f;
constexpr float kAMLow = 530.0f;
constexpr double kFMSliderMax = 206.0;
constexpr double kAMSliderMax = 118.0;

} // namespace

std::string SRRadioViewController::formatStation(float station, StationFormat format) {
    char text[32];
    if (format == StationFormat::FM)
        std::snprintf(text, sizeof text, "%.1f", double(station));
    else
        std::snprintf(text, sizeof text, "%.0f", double(station));
    return text;
}

void SRRadioViewController::setSliderPosition(double position) {
    if (!std::isfinite(position))
        position = mSliderMin;
    mSliderValue = std::clamp(position, mSliderMin, mSliderMax);
}

void SRRadioViewController::setStation(float station, unsigned band) {
    mStation = station;
    mBand = band;
    mSelectedBandTag = band;
    if (band == kFM) {
        mStationFormat = StationFormat::FM;
        mLowFrequencyText = formatStation(87.5f, StationFormat::FM);
        mHighFrequencyText = formatStation(108.0f, StationFormat::FM);
        mSliderMin = 0.0;
        mSliderMax = kFMSliderMax;
        setSliderPosition((double(station) - kFMLow) * 10.0);
    } else {
        mStationFormat = StationFormat::AM;
        mLowFrequencyText = "530";
        mHighFrequencyText = "1710";
        mSliderMin = 0.0;
        mSliderMax = kAMSliderMax;
        setSliderPosition((double(station) - kAMLow) / 10.0);
    }
    mStationText = formatStation(station, mStationFormat);
    if (mRedisplay)
        mRedisplay();
}

void SRRadioViewController::updateStation(double sliderPosition) {
    setSliderPosition(sliderPosition);
    float station;
    if (mBand == kAM)
        station = float(int(mSliderValue)) * 10.0f + kAMLow;
    else
        station = float(mSliderValue) / 10.0f + kFMLow;
    setStation(station, mBand);
    update();
}

void SRRadioViewController::updateBand(unsigned selectedTag) {
    setStation(mStation, selectedTag);
    update();
}

void SRRadioViewController::update() {
    if (mTarget && mUpdateSelector)
        mUpdateSelector(*this);
}
