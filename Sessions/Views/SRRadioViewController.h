#pragma once
// The radio station view's logic: the band (1 FM, 2 AM), the station (MHz on FM, kHz on AM),
// what the band cells, the station slider and the three fields show, the conversions between
// slider positions and stations, and the target told when the user changes the band or the
// station. It neither stores nor tunes anything. SRRadioViewWidget shows it. Main thread.

#include <functional>
#include <string>

class SRRadioViewController {
public:
    enum Band : unsigned { kFM = 1, kAM = 2 };
    enum class StationFormat { FM, AM };
    using Action = std::function<void(SRRadioViewController& sender)>;

    // Shows the station on the band's scale.
    void setStation(float station, unsigned band);
    float station() const { return mStation; }
    unsigned band() const { return mBand; }

    // The change notification; the target is not owned (clear it before it goes away).
    void setTarget(const void* target) { mTarget = target; }
    void setAction(Action action) { mUpdateSelector = std::move(action); }

    // The slider was moved to a position; the band matrix chose the cell with the tag.
    void updateStation(double sliderPosition);
    void updateBand(unsigned selectedTag);
    // Sends the action to the target, when one is set.
    void update();

    // What the controls show.
    unsigned selectedBandTag() const { return mSelectedBandTag; }
    StationFormat stationFormat() const { return mStationFormat; }
    const std::string& stationText() const { return mStationText; }
    const std::string& lowFrequencyText() const { return mLowFrequencyText; }
    const std::string& highFrequencyText() const { return mHighFrequencyText; }
    double sliderMinimum() const { return mSliderMin; }
    double sliderMaximum() const { return mSliderMax; }
    // The position, held within the slider's range as a slider holds it.
    double sliderPosition() const { return mSliderValue; }

    // Called whenever what the controls show may have changed.
    void setRedisplayHandler(std::function<void()> handler) { mRedisplay = std::move(handler); }

    // The station text in a format: one decimal for FM, none for AM.
    static std::string formatStation(float station, StationFormat format);

private:
    void setSliderPosition(double position);

    const void* mTarget = nullptr;
    Action mUpdateSelector;
    float mStation = 0.0f;
    unsigned mBand = 0;
    unsigned mSelectedBandTag = 0;
    StationFormat mStationFormat = StationFormat::AM;
    std::string mStationText;
    std::string mLowFrequencyText;
    std::string mHighFrequencyText;
    double mSliderMin = 0.0;
    double mSliderMax = 0.0;
    double mSliderValue = 0.0;
    std::function<void()> mRedisplay;
};
