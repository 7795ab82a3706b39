#include "Recording/Radio/RSSDKController.h"

#include "IOKit/IOKitFakeHIDDevice.h"
#include "IOKit/IOKitServices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

class RadioTest : public ::testing::Test {
protected:
    void SetUp() override { baseline = IOKitLiveObjectCount(); }
    void TearDown() override {
        controller.reset();
        radio.reset();
        EXPECT_EQ(IOKitLiveObjectCount(), baseline) << "every IOKit object is released";
    }
    void plugIn() {
        radio = std::make_unique<IOKitFakeHIDDevice>(RSSDKController::kVendorID,
                                                     RSSDKController::kProductID);
        radio->plugIn();
    }
    void makeController() {
        controller = std::make_unique<RSSDKController>(RSSDKController::Backend::InProcess);
    }
    Bytes lastReport() const {
        auto reports = radio->reports();
        return reports.empty() ? Bytes{} : reports.back().bytes;
    }

    std::size_t baseline = 0;
    std::unique_ptr<IOKitFakeHIDDevice> radio;
    std::unique_ptr<RSSDKController> controller;
};

struct ReportCase {
    const char* name;
    void (*send)(RSSDKController&);
    Bytes bytes;
};

class RadioReports : public RadioTest, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(RadioReports, SendsTheSixByteOutputReport) {
    plugIn();
    makeController();
    ASSERT_TRUE(controller->deviceConnected());
    GetParam().send(*controller);
    auto reports = radio->reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].type, kIOHIDReportTypeOutput);
    EXPECT_EQ(reports[0].reportID, 0u);
    EXPECT_EQ(reports[0].timeoutMS, 1000u);
    EXPECT_EQ(reports[0].bytes, GetParam().bytes);
    EXPECT_FALSE(radio->isOpen()) << "each report opens and closes the interface";
}

INSTANTIATE_TEST_SUITE_P(
    Reports, RadioReports,
    ::testing::Values(ReportCase{"FM87_5",
                                 [](RSSDKController& c) { c.setFrequency(875, 1); },
                                 {0xC0, 0x00, 0x1E, 0xB3, 0, 0}},
                      ReportCase{"FM108_0",
                                 [](RSSDKController& c) { c.setFrequency(1080, 1); },
                                 {0xC0, 0x00, 0x25, 0x1B, 0, 0}},
                      ReportCase{"AM530",
                                 [](RSSDKController& c) { c.setFrequency(530, 2); },
                                 {0xC0, 0x10, 0x03, 0xD4, 0, 0}},
                      ReportCase{"AM1710",
                                 [](RSSDKController& c) { c.setFrequency(1710, 2); },
                                 {0xC0, 0x10, 0x08, 0x70, 0, 0}},
                      ReportCase{"OtherBand",
                                 [](RSSDKController& c) { c.setFrequency(1000, 3); },
                                 {0xC0, 0x00, 0x05, 0xAA, 0, 0}},
                      ReportCase{"RedLightOn",
                                 [](RSSDKController& c) { c.setRedLight(true); },
                                 {0xA9, 0, 0, 0, 0, 0}},
                      ReportCase{"RedLightOff",
                                 [](RSSDKController& c) { c.setRedLight(false); },
                                 {0xA8, 0, 0, 0, 0, 0}},
                      ReportCase{"FullIntensity",
                                 [](RSSDKController& c) { c.setLightIntensity(255); },
                                 {0xA0, 0xFF, 0, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RadioTest, WithoutARadioEveryReportFails) {
    makeController();
    EXPECT_FALSE(controller->deviceConnected());
    std::uint8_t report[6] = {0xA9};
    EXPECT_EQ(controller->sendUSBReport(report, 6), -1);
    EXPECT_EQ(controller->openInterface(), -1);
    EXPECT_EQ(controller->closeInterface(), -1);
}

TEST_F(RadioTest, RefusedReportReturnsTheDevicesStatus) {
    plugIn();
    makeController();
    radio->refuseReports(kIOReturnNoDevice);
    std::uint8_t report[6] = {0xA9};
    EXPECT_EQ(controller->sendUSBReport(report, 6), kIOReturnNoDevice);
}

TEST_F(RadioTest, AnotherProductOfTheVendorIsNotHeld) {
    IOKitFakeHIDDevice other(RSSDKController::kVendorID, 0x1234);
    other.plugIn();
    makeController();
    EXPECT_FALSE(controller->deviceConnected());
    controller.reset();
    other.pullOut();
}

TEST_F(RadioTest, HotPlugHoldsTheRadioAgain) {
    makeController();
    plugIn(); // after the controller: a first-match notification
    EXPECT_TRUE(controller->deviceConnected());
    radio->pullOut();
    EXPECT_FALSE(controller->deviceConnected());
    controller->setRedLight(true);
    EXPECT_TRUE(radio->reports().empty());
    radio->plugIn();
    ASSERT_TRUE(controller->deviceConnected());
    controller->setRedLight(true);
    EXPECT_EQ(lastReport(), (Bytes{0xA9, 0, 0, 0, 0, 0}));
}

TEST_F(RadioTest, SecondRadioIsIgnoredAndItsDepartureKeepsTheFirst) {
    plugIn();
    makeController();
    IOKitFakeHIDDevice second(RSSDKController::kVendorID, RSSDKController::kProductID);
    second.plugIn();
    second.pullOut();
    ASSERT_TRUE(controller->deviceConnected());
    controller->setRedLight(false);
    EXPECT_EQ(lastReport(), (Bytes{0xA8, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(second.reports().empty());
}

TEST(RadioRegistry, IDsFromThePropertyDictionary) {
    CFDictionaryRef props = IOKitHIDProperties(0x077d, 0x627a);
    EXPECT_EQ(RSSDKController::getIDWithDictionary(props, "VendorID"), 0x077d);
    EXPECT_EQ(RSSDKController::getIDWithDictionary(props, "ProductID"), 0x627a);
    EXPECT_EQ(RSSDKController::getIDWithDictionary(props, "Missing"), 0xFFFF);
    CFRelease(props);

    CFMutableDictionaryRef odd = CFDictionaryCreateMutable(
        nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    CFDictionarySetValue(odd, CFSTR("VendorID"), CFSTR("not a number"));
    EXPECT_EQ(RSSDKController::getIDWithDictionary(odd, "VendorID"), 0xFFFE);
    CFRelease(odd);
}

struct PanelCase {
    const char* name;
    bool am;
    double slider;
    std::string shown;
    Bytes report;
};

class RadioPanel : public RadioTest, public ::testing::WithParamInterface<PanelCase> {};

TEST_P(RadioPanel, SliderTunesTheShownStation) {
    plugIn();
    makeController();
    RSSDKPanel panel;
    panel.bandButtonOn = GetParam().am;
    controller->changeBand(panel);
    EXPECT_EQ(panel.bandButtonTitle, GetParam().am ? "AM" : "FM");
    panel.sliderValue = GetParam().slider;
    controller->changeFrequency(panel);
    EXPECT_EQ(panel.frequencyText, GetParam().shown);
    EXPECT_EQ(lastReport(), GetParam().report);
}

INSTANTIATE_TEST_SUITE_P(
    Panel, RadioPanel,
    ::testing::Values(PanelCase{"FMBottom", false, 0, "87.5", {0xC0, 0x00, 0x1E, 0xB3, 0, 0}},
                      PanelCase{"FMTop", false, 205, "108.0", {0xC0, 0x00, 0x25, 0x1B, 0, 0}},
                      PanelCase{"AMBottom", true, 0, "530", {0xC0, 0x10, 0x03, 0xD4, 0, 0}},
                      PanelCase{"AMTop", true, 118, "1710", {0xC0, 0x10, 0x08, 0x70, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
