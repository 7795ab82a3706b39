// The system-audio service against a sound server that accepts the connection and never
// answers: each call that asks the server returns a failure within its limit.

#include "tests/platform/SilentSoundServer.h"
#include "AudioSupport/AudioSupportRing.h"
#include "AudioSupport/PulseMonitorSource.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

namespace {

struct SilentCase {
    const char* name;
    std::function<bool()> call; // whether it answered success
};

class AudioSupportSilentServer : public ::testing::TestWithParam<SilentCase> {};

TEST_P(AudioSupportSilentServer, FailsWithinTheLimit) {
    SilentSoundServer server;
    ASSERT_TRUE(server.listening());
    const auto began = std::chrono::steady_clock::now();
    EXPECT_FALSE(GetParam().call());
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));
}

bool StartMonitor() {
    AudioSupportConfig config;
    config.rate = 0xAC440000u;
    config.channels = 2;
    config.devices = {"sonarel_null"};
    const AudioSupportLayout layout = AudioSupportLayout::Make(config, AudioSupportGeometry{});
    std::vector<float> samples(layout.sampleBytes() / sizeof(float));
    std::vector<std::uint8_t> state(AudioSupportState::kSize);
    AudioSupportRing ring(layout, samples.data(), state.data());
    PulseMonitorSource source;
    return source.start(&ring) == kIOReturnSuccess;
}

INSTANTIATE_TEST_SUITE_P(
    Calls, AudioSupportSilentServer,
    ::testing::Values(SilentCase{"Probe", [] { return PulseMonitorSource::ServerHasMonitor(); }},
                      SilentCase{"StartMonitor", StartMonitor}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
