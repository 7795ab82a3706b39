#include "AudioSupportClient.h"

#include "AudioSupport/AudioSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

constexpr std::int32_t kRate44100 = static_cast<std::int32_t>(0xAC440000u);

class AudioSupportPulse : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("PULSE_SERVER") == nullptr) {
            GTEST_SKIP() << "no sound server (PULSE_SERVER unset)";
        }
        ASSERT_TRUE(AudioSupport_Register());
    }
    void TearDown() override { AudioSupport_Unregister(); }
};

TEST_F(AudioSupportPulse, MonitorOfTheNullSinkFillsTheRing) {
    AudioSupportTestClient client;
    ASSERT_EQ(client.open(), kIOReturnSuccess);
    ASSERT_EQ(client.configure(kRate44100, 2, {"sonarel_null"}), kIOReturnSuccess);
    ASSERT_EQ(client.map(), kIOReturnSuccess);
    // The null sink runs on its own clock; its monitor delivers silence until something plays.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (client.word(AudioSupportState::kWritePosition + 4) < 2048 &&
           client.word(AudioSupportState::kWritePosition) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GE(client.word(AudioSupportState::kWritePosition + 4), 2048u);
    EXPECT_EQ(client.word(AudioSupportState::kWritePosition + 4) % 512, 0u);
    client.close();
}

TEST_F(AudioSupportPulse, UnknownSinkCannotBeMapped) {
    AudioSupportTestClient client;
    ASSERT_EQ(client.open(), kIOReturnSuccess);
    ASSERT_EQ(client.configure(kRate44100, 2, {"no_such_sink"}), kIOReturnSuccess);
    EXPECT_EQ(client.map(), kIOReturnNoDevice);
}

TEST_F(AudioSupportPulse, DefaultOutputNameReachesTheDefaultSink) {
    AudioSupportTestClient client;
    ASSERT_EQ(client.open(), kIOReturnSuccess);
    ASSERT_EQ(client.configure(kRate44100, 1, {kAudioSupportDefaultDeviceUID}), kIOReturnSuccess);
    EXPECT_EQ(client.map(), kIOReturnSuccess);
}

} // namespace
