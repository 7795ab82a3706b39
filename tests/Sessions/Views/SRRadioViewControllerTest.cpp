#include "Sessions/Views/SRRadioViewController.h"

#include <gtest/gtest.h>

namespace {

using Format = SRRadioViewController::StationFormat;

struct ShowCase {
    const char* name;
    float station;
    unsigned band;
    double slider;
    const char* text;
    Format format;
    const char* low;
    const char* high;
    double maximum;
};

class RadioShowTest : public testing::TestWithParam<ShowCase> {};

TEST_P(RadioShowTest, SetStationShowsTheBandsScale) {
    const ShowCase c = GetParam();
    SRRadioViewController radio;
    radio.setStation(c.station, c.band);
    EXPECT_FLOAT_EQ(radio.station(), c.station);
    EXPECT_EQ(radio.band(), c.band);
    EXPECT_EQ(radio.selectedBandTag(), c.band);
    EXPECT_NEAR(radio.sliderPosition(), c.slider, 1e-4);
    EXPECT_EQ(radio.stationText(), c.text);
    EXPECT_EQ(radio.stationFormat(), c.format);
    EXPECT_EQ(radio.lowFrequencyText(), c.low);
    EXPECT_EQ(radio.highFrequencyText(), c.high);
    EXPECT_EQ(radio.sliderMinimum(), 0.0);
    EXPECT_EQ(radio.sliderMaximum(), c.maximum);
}

INSTANTIATE_TEST_SUITE_P(
    Bands, RadioShowTest,
    testing::Values(
        ShowCase{"FM", 98.1f, 1, 106.0, "98.1", Format::FM, "87.5", "108.0", 206.0},
        ShowCase{"AM", 1000.0f, 2, 47.0, "1000", Format::AM, "530", "1710", 118.0},
        // A station of the other band lies below the slider's range and shows at its minimum.
        ShowCase{"FMStationOnAM", 98.1f, 2, 0.0, "98", Format::AM, "530", "1710", 118.0},
        ShowCase{"AMStationOnFM", 1000.0f, 1, 206.0, "1000.0", Format::FM, "87.5", "108.0", 206.0},
        // Any band but FM uses the AM scale.
        ShowCase{"OtherBand", 600.0f, 7, 7.0, "600", Format::AM, "530", "1710", 118.0}),
    [](const auto& info) { return std::string(info.param.name); });

struct SliderCase {
    const char* name;
    unsigned band;
    double position;
    float station;
};

class RadioSliderTest : public testing::TestWithParam<SliderCase> {};

TEST_P(RadioSliderTest, SliderGivesTheStationAndTellsTheTarget) {
    const SliderCase c = GetParam();
    SRRadioViewController radio;
    radio.setStation(c.band == 1 ? 87.5f : 530.0f, c.band);
    int told = 0;
    radio.setTarget(&told);
    radio.setAction([&](SRRadioViewController& sender) {
        ++told;
        EXPECT_EQ(&sender, &radio);
    });
    radio.updateStation(c.position);
    EXPECT_NEAR(radio.station(), c.station, 1e-3);
    EXPECT_EQ(radio.band(), c.band);
    EXPECT_EQ(told, 1);
}

INSTANTIATE_TEST_SUITE_P(Positions, RadioSliderTest,
                         testing::Values(SliderCase{"FMTop", 1, 206.0, 108.1f},
                                         SliderCase{"FMBottom", 1, 0.0, 87.5f},
                                         SliderCase{"FMMiddle", 1, 106.0, 98.1f},
                                         SliderCase{"AMTop", 2, 118.0, 1710.0f},
                                         SliderCase{"AMWholeSteps", 2, 47.9, 1000.0f},
                                         SliderCase{"BeyondTheTop", 1, 500.0, 108.1f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RadioViewTest, BandChangeKeepsTheStationUntilTheTargetShowsAnother) {
    SRRadioViewController radio;
    radio.setStation(98.1f, 1);
    std::vector<unsigned> bands;
    radio.setTarget(&bands);
    radio.setAction([&](SRRadioViewController& sender) { bands.push_back(sender.band()); });
    radio.updateBand(2);
    EXPECT_EQ(bands, std::vector<unsigned>{2});
    EXPECT_FLOAT_EQ(radio.station(), 98.1f);
    EXPECT_EQ(radio.sliderPosition(), 0.0);
    EXPECT_EQ(radio.stationFormat(), Format::AM);
}

TEST(RadioViewTest, UpdateWithoutATargetSendsNothing) {
    SRRadioViewController radio;
    int told = 0;
    radio.setAction([&](SRRadioViewController&) { ++told; });
    radio.update();
    radio.updateStation(10.0);
    EXPECT_EQ(told, 0);
}

TEST(RadioViewTest, StartsWithNoStationAndNoBand) {
    SRRadioViewController radio;
    EXPECT_EQ(radio.station(), 0.0f);
    EXPECT_EQ(radio.band(), 0u);
}

} // namespace
