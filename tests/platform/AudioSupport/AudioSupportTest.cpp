#include "AudioSupportClient.h"

#include "AudioSupport/AudioSupport.h"
#include "AudioSupport/AudioSupportSteppedWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace AudioSupportState;

constexpr std::int32_t kRate44100 = static_cast<std::int32_t>(0xAC440000u);

class AudioSupportProtocol : public ::testing::Test {
protected:
    void SetUp() override {
        AudioSupportGeometry g;
        g.blockFrames = 64;
        g.ringBlocks = 4;
        g.deliveryFrames = 128;
        writer = std::make_shared<AudioSupportSteppedWriter>(g);
        AudioSupport_RegisterSteppedWriter(writer);
    }
    void TearDown() override {
        client.close();
        AudioSupport_Unregister();
    }
    void openAndMap(std::int32_t channels = 2) {
        ASSERT_EQ(client.open(), kIOReturnSuccess);
        ASSERT_EQ(client.configure(kRate44100, channels, {"sink"}), kIOReturnSuccess);
        ASSERT_EQ(client.map(), kIOReturnSuccess);
    }

    std::shared_ptr<AudioSupportSteppedWriter> writer;
    AudioSupportTestClient client;
};

struct ConfigCase {
    const char* name;
    std::int32_t rate;
    std::int32_t channels;
    std::vector<std::string> devices;
    IOReturn expected;
};

class AudioSupportConfiguration : public AudioSupportProtocol,
                                  public ::testing::WithParamInterface<ConfigCase> {};

TEST_P(AudioSupportConfiguration, AcceptsOnlyUsableSettings) {
    const ConfigCase& c = GetParam();
    ASSERT_EQ(client.open(), kIOReturnSuccess);
    EXPECT_EQ(client.configure(c.rate, c.channels, c.devices), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, AudioSupportConfiguration,
    ::testing::Values(ConfigCase{"Stereo44100", kRate44100, 2, {"a"}, kIOReturnSuccess},
                      ConfigCase{"MonoTwoDevices", 0x5DC00000, 1, {"a", "b"}, kIOReturnSuccess},
                      ConfigCase{"RateBelowOneHertz", 0x8000, 2, {"a"}, kIOReturnBadArgument},
                      ConfigCase{"NoChannels", kRate44100, 0, {"a"}, kIOReturnBadArgument},
                      ConfigCase{"NineChannels", kRate44100, 9, {"a"}, kIOReturnBadArgument},
                      ConfigCase{"NoDevices", kRate44100, 2, {}, kIOReturnBadArgument},
                      ConfigCase{"EmptyDeviceName", kRate44100, 2, {""}, kIOReturnBadArgument}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioSupportProtocol, PropertiesMustBeADictionaryOfTheRightTypes) {
    ASSERT_EQ(client.open(), kIOReturnSuccess);
    EXPECT_EQ(IOConnectSetCFProperties(client.connect, CFSTR("x")), kIOReturnBadArgument);
    CFMutableDictionaryRef d = CFDictionaryCreateMutable(kCFAllocatorDefault, 0, nullptr, nullptr);
    CFDictionarySetValue(d, CFSTR("IOAudioSampleRate"), CFSTR("44100"));
    EXPECT_EQ(IOConnectSetCFProperties(client.connect, d), kIOReturnBadArgument);
    CFRelease(d);
}

TEST_F(AudioSupportProtocol, OpensOnlyConnectionTypeZero) {
    EXPECT_EQ(client.open(1), kIOReturnBadArgument);
}

TEST_F(AudioSupportProtocol, SizesNeedAConfiguration) {
    ASSERT_EQ(client.open(), kIOReturnSuccess);
    std::uint64_t sampleBytes = 0, stateBytes = 0;
    EXPECT_EQ(client.sizes(&sampleBytes, &stateBytes), kIOReturnNotReady);
    ASSERT_EQ(client.configure(kRate44100, 2, {"sink"}), kIOReturnSuccess);
    ASSERT_EQ(client.sizes(&sampleBytes, &stateBytes), kIOReturnSuccess);
    EXPECT_EQ(sampleBytes, 256u * 2 * sizeof(float));
    EXPECT_EQ(stateBytes, kSize);
}

TEST_F(AudioSupportProtocol, RefusesBuffersTooSmallOrMisaligned) {
    ASSERT_EQ(client.open(), kIOReturnSuccess);
    ASSERT_EQ(client.configure(kRate44100, 2, {"sink"}), kIOReturnSuccess);
    std::vector<std::uint64_t> mem(1024);
    const std::uint64_t base = reinterpret_cast<std::uint64_t>(mem.data());
    const std::uint64_t cases[][4] = {
        {2047, base, kSize, base + 4096},     // ring one byte short
        {2048, base, kSize - 4, base + 4096}, // state block short
        {2048, 0, kSize, base + 4096},        // no ring
        {2048, base, kSize, base + 4097},     // state block not 8-byte aligned
    };
    std::uint32_t none = 0;
    for (const auto& in : cases) {
        EXPECT_EQ(IOConnectCallScalarMethod(client.connect, 1, in, 4, nullptr, &none),
                  kIOReturnBadArgument);
    }
    EXPECT_EQ(IOConnectCallScalarMethod(client.connect, 1, cases[0], 3, nullptr, &none),
              kIOReturnBadArgument);
    EXPECT_FALSE(writer->attached());
}

TEST_F(AudioSupportProtocol, StateBlockCarriesTheGeometryBigEndian) {
    openAndMap();
    EXPECT_EQ(client.word(kDeliveryFrames), 128u << 16);
    EXPECT_EQ(client.word(kChannels), 2u);
    EXPECT_EQ(client.wide(kFrameTime), 22676u); // 1 s / 44100, rounded
    EXPECT_EQ(client.word(kRingFrames), 256u);
    EXPECT_EQ(client.wide(kCycleTime), 5804989u);
    EXPECT_EQ(client.word(kBlockFrames), 64u);
    EXPECT_EQ(client.wide(kBlockTime), 1451247u);
    EXPECT_EQ(client.wide(kWritePosition), 0u);
    EXPECT_EQ(client.word(kOldestIndex), 0u);
}

struct PositionCase {
    const char* name;
    std::uint32_t blocks;
    std::uint32_t cycle;
    std::uint32_t index;
    std::uint32_t oldest;
};

class AudioSupportPositions : public AudioSupportProtocol,
                              public ::testing::WithParamInterface<PositionCase> {};

TEST_P(AudioSupportPositions, PublishWriteCycleIndexAndOldestValidBlock) {
    const PositionCase& c = GetParam();
    openAndMap();
    ASSERT_TRUE(writer->writeBlocks(c.blocks));
    EXPECT_EQ(client.word(kWritePosition), c.cycle);
    EXPECT_EQ(client.word(kWritePosition + 4), c.index);
    EXPECT_EQ(client.word(kOldestIndex), c.oldest);
}

// Four blocks of 64 frames: once the ring has gone round, the block at the write index is the
// next to be overwritten and the one after it is the oldest still valid.
INSTANTIATE_TEST_SUITE_P(Ring, AudioSupportPositions,
                         ::testing::Values(PositionCase{"OneBlock", 1, 0, 64, 0},
                                           PositionCase{"LastBlockOfFirstPass", 3, 0, 192, 0},
                                           PositionCase{"Wrapped", 4, 1, 0, 64},
                                           PositionCase{"SecondPass", 6, 1, 128, 192},
                                           PositionCase{"EndOfSecondPass", 7, 1, 192, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FragmentCase {
    const char* name;
    std::uint64_t fragmentFrames;
    std::uint32_t ringBlocks;
};

class AudioSupportFragments : public ::testing::TestWithParam<FragmentCase> {};

// Blocks of 512 frames: the ring holds at least 16 of the server's fragments, never less than
// the default 64 blocks, and never more than the protocol's 2^24 frames.
TEST_P(AudioSupportFragments, TheRingHoldsSixteenFragments) {
    const FragmentCase& c = GetParam();
    const AudioSupportGeometry g = AudioSupportGeometry::ForFragment(c.fragmentFrames);
    EXPECT_EQ(g.ringBlocks, c.ringBlocks);
    EXPECT_EQ(g.blockFrames, AudioSupportGeometry{}.blockFrames);
    EXPECT_EQ(g.deliveryFrames, AudioSupportGeometry{}.deliveryFrames);
}

INSTANTIATE_TEST_SUITE_P(Server, AudioSupportFragments,
                         ::testing::Values(FragmentCase{"NoneGranted", 0, 64},
                                           FragmentCase{"OneBlock", 512, 64},
                                           FragmentCase{"FourBlocks", 2048, 64},
                                           FragmentCase{"JustOver", 2049, 128},
                                           FragmentCase{"TwentyMilliseconds", 882, 64},
                                           FragmentCase{"TwoSeconds", 88200, 4096},
                                           FragmentCase{"Huge", 1ull << 40, 32768}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioSupportProtocol, BlocksLandInterleavedAtTheirFrameIndex) {
    openAndMap();
    ASSERT_TRUE(writer->writeBlocks(2));
    const float* ring = client.ring();
    EXPECT_EQ(ring[0], AudioSupportSteppedWriter::PatternSample(0, 0));
    EXPECT_EQ(ring[1], AudioSupportSteppedWriter::PatternSample(0, 1));
    EXPECT_EQ(ring[(64 + 3) * 2 + 1], AudioSupportSteppedWriter::PatternSample(67, 1));
}

TEST_F(AudioSupportProtocol, RestartGoesBackToTheStart) {
    openAndMap();
    ASSERT_TRUE(writer->writeBlocks(5));
    ASSERT_TRUE(writer->restart());
    EXPECT_EQ(client.wide(kWritePosition), 0u);
    EXPECT_EQ(client.word(kOldestIndex), 0u);
}

TEST_F(AudioSupportProtocol, ClosingStopsTheWriter) {
    openAndMap();
    EXPECT_TRUE(writer->attached());
    client.close();
    EXPECT_FALSE(writer->attached());
    EXPECT_FALSE(writer->writeBlocks(1));
}

TEST_F(AudioSupportProtocol, MappingTwiceIsRefused) {
    openAndMap();
    EXPECT_EQ(client.map(), kIOReturnBusy);
    EXPECT_EQ(client.configure(kRate44100, 1, {"sink"}), kIOReturnBusy);
}

struct StepCase {
    const char* name;
    AudioSupportStep step;
};

class AudioSupportFailures : public AudioSupportProtocol,
                             public ::testing::WithParamInterface<StepCase> {};

TEST_P(AudioSupportFailures, InjectedStepAnswersItsStatus) {
    writer->failAt(GetParam().step, kIOReturnNotPermitted);
    IOReturn status = client.open();
    if (status == kIOReturnSuccess) {
        status = client.configure(kRate44100, 2, {"sink"});
    }
    if (status == kIOReturnSuccess) {
        status = client.map();
    }
    EXPECT_EQ(status, kIOReturnNotPermitted);
    EXPECT_FALSE(writer->attached());
}

INSTANTIATE_TEST_SUITE_P(Steps, AudioSupportFailures,
                         ::testing::Values(StepCase{"Open", AudioSupportStep::Open},
                                           StepCase{"SetProperties",
                                                    AudioSupportStep::SetProperties},
                                           StepCase{"GetSizes", AudioSupportStep::GetSizes},
                                           StepCase{"MapBuffers", AudioSupportStep::MapBuffers}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AudioSupportRegistration, UnregisterRemovesTheService) {
    AudioSupport_RegisterSteppedWriter(std::make_shared<AudioSupportSteppedWriter>());
    EXPECT_TRUE(AudioSupport_IsRegistered());
    AudioSupport_Unregister();
    EXPECT_FALSE(AudioSupport_IsRegistered());
    AudioSupportTestClient client;
    EXPECT_EQ(client.open(), kIOReturnNoDevice);
}

TEST(AudioSupportRegistration, NoSoundServerMeansNoService) {
    const char* saved = std::getenv("PULSE_SERVER");
    std::string keep = saved != nullptr ? saved : "";
    setenv("PULSE_SERVER", "unix:/nonexistent/sonarel-no-server", 1);
    EXPECT_FALSE(AudioSupport_Register());
    EXPECT_FALSE(AudioSupport_IsRegistered());
    if (saved != nullptr) {
        setenv("PULSE_SERVER", keep.c_str(), 1);
    } else {
        unsetenv("PULSE_SERVER");
    }
}

} // namespace
