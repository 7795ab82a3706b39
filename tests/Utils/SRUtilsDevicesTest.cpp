#include "Utils/SRUtilsDevices.h"

#include "CoreAudio/FakeHAL.h"
#include "Foundation/UserDefaults.h"
#include "Foundation/Value.h"

#include <gtest/gtest.h>

namespace {

struct SharkCase {
    float station;
    std::uint32_t band;
    std::int32_t number;
};

class SharkFrequencyTest : public ::testing::TestWithParam<SharkCase> {};

TEST_P(SharkFrequencyTest, TenthsOfMegahertzOrKilohertz) {
    EXPECT_EQ(SRUtils::sharkFrequency(GetParam().station, GetParam().band), GetParam().number);
}

INSTANTIATE_TEST_SUITE_P(Stations, SharkFrequencyTest,
                         ::testing::Values(SharkCase{101.5f, 1, 1015}, SharkCase{98.1f, 1, 981},
                                           SharkCase{87.5f, 1, 875}, SharkCase{87.55f, 1, 875},
                                           SharkCase{107.9f, 1, 1079}, SharkCase{1600.f, 2, 1600},
                                           SharkCase{530.f, 2, 530}));

class RadioSharkTest : public ::testing::Test {
protected:
    void SetUp() override {
        CoreAudio::FakeHardware hardware;
        CoreAudio::FakeDevice shark;
        shark.uid = SRUtils::kRadioSharkUID;
        shark.name = "Some Radio";
        shark.inputChannels = 2;
        CoreAudio::FakeDevice named;
        named.uid = "usb-radio-2";
        named.name = SRUtils::kRadioSharkName;
        named.inputChannels = 2;
        hardware.devices = {named, shark};
        hardware.defaultInputUID = "usb-radio-2";
        CoreAudio::FakeHALInstall(hardware);
    }
};

TEST_F(RadioSharkTest, TheRadioIsKnownByItsUIDOrItsName) {
    const std::string sharkUID = SRUtils::kRadioSharkUID, named = "usb-radio-2",
                      unknown = "no-such-device", defaultDevice = "Default Device";
    EXPECT_TRUE(SRUtils::isRadioShark(&sharkUID));
    EXPECT_TRUE(SRUtils::isRadioShark(&named));
    EXPECT_FALSE(SRUtils::isRadioShark(&unknown));
    // The failed look-up counts even though the default input is the radio.
    EXPECT_FALSE(SRUtils::isRadioShark(&defaultDevice));
    EXPECT_FALSE(SRUtils::isRadioShark(nullptr));
}

bool probeFinds() {
    return true;
}

TEST(SRUtilsDevicesTest, KextAnswersTheInstalledProbe) {
    EXPECT_FALSE(SRUtils::isKextAvailable());
    SRUtils::setKextProbe(&probeFinds);
    EXPECT_TRUE(SRUtils::isKextAvailable());
    SRUtils::setKextProbe(nullptr);
    EXPECT_FALSE(SRUtils::isKextAvailable());
}

TEST(SRUtilsDevicesTest, FirstRunAndTintFollowTheUserDefaults) {
    auto& defaults = Foundation::UserDefaults::standard();
    defaults.removeObject("SonarelFirstRun");
    EXPECT_TRUE(SRUtils::isFirstRun());
    defaults.setObject("SonarelFirstRun", false);
    EXPECT_FALSE(SRUtils::isFirstRun());
    defaults.removeObject("SonarelFirstRun");

    struct Case {
        Foundation::Value variant;
        std::uint32_t tint;
    } cases[] = {{Foundation::Value(), 1},
                 {Foundation::Value(1), 1},
                 {Foundation::Value(6), 6},
                 {Foundation::Value("blue"), 6}};
    for (const Case& c : cases) {
        defaults.setObject("AppleAquaColorVariant", c.variant);
        EXPECT_EQ(SRUtils::getThemeTint(), c.tint) << c.variant.description();
    }
    defaults.removeObject("AppleAquaColorVariant");
}

} // namespace
