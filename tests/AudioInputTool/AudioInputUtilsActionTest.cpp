// The action's build of the device utilities: every failure is reported through Debug with the
// module's path and the line as text; its own sample-rate choice is the largest rate.

#include "AudioInputTool/AudioInputUtils.h"
#include "FakeMachine.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>

namespace {

std::string StderrOf(const std::function<void()>& call) {
    ::testing::internal::CaptureStderr();
    call();
    return ::testing::internal::GetCapturedStderr();
}

struct ReportCase {
    const char* name;
    std::function<OSStatus()> call;
    const char* report; // the whole line, with the line number as \d+
};

class ActionReportTest : public ::testing::TestWithParam<ReportCase> {
protected:
    void SetUp() override { fake_machine::Install(); }
};

TEST_P(ActionReportTest, FailureIsReportedWithModulePathAndLine) {
    const auto& c = GetParam();
    OSStatus status = noErr;
    const std::string printed = StderrOf([&] { status = c.call(); });
    EXPECT_NE(status, noErr);
    EXPECT_TRUE(std::regex_match(printed, std::regex(c.report))) << printed;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ActionReportTest,
    ::testing::Values(
        ReportCase{
            "UnknownUID",
            [] {
                AudioDeviceID id = 0;
                return AI_GetDeviceWithUID("Missing", &id);
            },
            "AudioHardwareGetProperty : 560227702 @ AudioInputTool/AudioInputUtils:\\d+\r\n"},
        ReportCase{"NameOfUnknownDevice",
                   [] {
                       std::string name;
                       return AI_GetDeviceName(0xBAD, &name);
                   },
                   "AudioDeviceGetProperty : 560227702 @ AudioInputTool/AudioInputUtils:\\d+\r\n"},
        ReportCase{"LimitOfPartialSample",
                   [] {
                       float samples[2] = {0, 0};
                       return AI_LimitFloat(samples, 6, 1.0f);
                   },
                   "bad buffer size : 1 @ AudioInputTool/AudioInputUtils:\\d+\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ActionSampleRate, BestRateIsTheLargestMaximumAndTracesItsEntry) {
    CoreAudio::FakeHardware hardware;
    hardware.devices = {fake_machine::WithRates("rates", {32000, 96000, 48000})};
    CoreAudio::FakeHALInstall(hardware);
    AudioDeviceID id = 0;
    ASSERT_EQ(AI_GetDeviceWithUID("rates", &id), noErr);
    Float64 rate = 44100.0;
    const std::string printed =
        StderrOf([&] { EXPECT_EQ(AI_GetBestSampleRate(id, &rate), noErr); });
    EXPECT_EQ(rate, 96000.0);
    EXPECT_TRUE(std::regex_match(printed,
                                 std::regex("AI_GetBestSampleRate @ AudioInputTool/AudioInputUtils:"
                                            "\\d+\r\n")))
        << printed;
}

TEST(ActionSampleRate, SucceedingCallsPrintNothing) {
    fake_machine::Install();
    const std::string printed = StderrOf([] {
        std::vector<std::string> names, uids;
        UInt32 count = 0;
        AI_GetListOfInputDevices(&names, &uids, &count);
        AudioDeviceID id = 0;
        AI_GetDefaultDevice(&id);
    });
    EXPECT_EQ(printed, "");
}

} // namespace
