// Slots, stopping the feeder, and the system-audio slot of the audio input engine.

#include "EngineFixture.h"

#include "SteppedSystemAudio.h"
#include "libAVCapture/AVCaptureStatus.h"

#include <cstring>
#include <future>

namespace {

using namespace engine_test;

class InputSlots : public EngineFixture {};

TEST_F(InputSlots, TheSystemAudioSlotDeliversTheSourceFormat) {
    install({RampInput("mic")});
    SRAudioInput input;
    AudioStreamBasicDescription format = FloatStereo(22050.0);
    SInt32 slot = -1;
    ASSERT_EQ(input.addAudioInput(0, 0, &format, &slot), noErr);
    EXPECT_EQ(slot, 0);
    const auto source = SRMacAudioSingleton::outputDesc();
    EXPECT_EQ(std::memcmp(&format, &source, sizeof format), 0);
    EXPECT_EQ(format.mSampleRate, 44100.0);
    EXPECT_EQ(format.mBytesPerFrame, 8u);
    EXPECT_FALSE(input.isRunning(0));
    EXPECT_EQ(input.setGain(0.5f), noErr); // nothing to set for the system audio
    EXPECT_FALSE(input.supportsGain());
    // Only one slot can hold the system audio.
    EXPECT_EQ(input.addAudioInput(0, 0, &format, &slot), 1);
    EXPECT_EQ(input.numInputs(), 1u);
}

TEST_F(InputSlots, AnEleventhSourceIsRefusedAndChangesNothing) {
    install({RampInput("mic")});
    SRAudioInput input;
    for (SInt32 i = 0; i < 10; ++i)
        ASSERT_EQ(addDevice(input, "mic"), i);
    EXPECT_EQ(input.firstEmptySlot(), -1);
    AudioStreamBasicDescription format = FloatStereo(44100.0);
    SInt32 slot = 77;
    EXPECT_EQ(input.addAudioInput(Device("mic"), 0, &format, &slot), 1);
    EXPECT_EQ(slot, 77);
    EXPECT_EQ(input.numInputs(), 10u);
    EXPECT_TRUE(input.supportsGain());
}

TEST_F(InputSlots, AGraphNeedsASlotAndRingCallsNeedASource) {
    install({RampInput("mic")});
    SRAudioInput input;
    EXPECT_EQ(input.createGraph(FloatStereo(44100.0), true), 1);
    char bytes[8] = {};
    UInt32 amount = sizeof bytes;
    EXPECT_EQ(input.writeRingBuffer(3, bytes, sizeof bytes), 1);
    EXPECT_EQ(input.readRingBuffer(12, bytes, &amount), 1);
    EXPECT_EQ(input.startInput(3), 1);
    EXPECT_EQ(input.stopInput(3), 1);
    EXPECT_EQ(input.setConverter(10, FloatStereo(44100.0)), 1);
}

TEST_F(InputSlots, WithoutAGraphTheFeederNeverRuns) {
    install({RampInput("mic")});
    ExpectNoFeederWithoutAGraph(Device("mic"));
}

// A feeder that waits for a slot must come back when told to stop, whatever the graph pulls.
struct StopCase {
    const char* name;
    std::vector<std::string> devices; // "" is the system audio
    Float64 deviceRate;
};

class FeederStop : public EngineFixture, public ::testing::WithParamInterface<StopCase> {};

TEST_P(FeederStop, ReturnsWhileSlotsWaitForData) {
    const StopCase& c = GetParam();
    CoreAudio::FakeDevice a = RampInput("a"), b = RampInput("b");
    a.nominalRate = b.nominalRate = c.deviceRate;
    // The system audio is an output that plays, tapped by the system-audio service.
    CoreAudio::FakeDevice speakers;
    speakers.uid = speakers.name = "speakers";
    speakers.outputChannels = 2;
    install({a, b, speakers});
    auto writer = RegisterSteppedSystemAudio();
    SRAudioInput input;
    for (const std::string& uid : c.devices) {
        AudioStreamBasicDescription format = FloatStereo(c.deviceRate);
        SInt32 slot = -1;
        ASSERT_EQ(input.addAudioInput(uid.empty() ? 0 : Device(uid), 0, &format, &slot), noErr);
    }
    ASSERT_EQ(input.createGraph(FloatStereo(44100.0), true), noErr);
    ASSERT_EQ(input.startAllInput(), noErr);
    auto collector = std::make_shared<Collector>();
    ASSERT_EQ(input.startOutput(collector, nullptr), noErr);
    // No clock moves: nothing is ever captured, so the feeder waits in the first slot it pulls.
    EXPECT_EQ(input.stopOutput(), noErr);
    EXPECT_FALSE(input.isFeeding());
    // Readers asked after the stop come back at once, twice in a row, with silence.
    for (int i = 0; i < 2; ++i) {
        float bytes[256];
        UInt32 amount = sizeof bytes;
        bytes[0] = 1.0f;
        EXPECT_EQ(input.readRingBuffer(0, bytes, &amount), noErr);
        EXPECT_EQ(amount, 0u);
        EXPECT_EQ(bytes[0], 0.0f);
    }
    input.stopAllInput();
    AudioSupport_Unregister();
}

INSTANTIATE_TEST_SUITE_P(Graphs, FeederStop,
                         ::testing::Values(StopCase{"SystemAudio", {""}, 44100.0},
                                           StopCase{"ResampledDevice", {"a"}, 48000.0},
                                           StopCase{"TwoDevices", {"a", "b"}, 44100.0},
                                           StopCase{"DeviceAndSystemAudio", {"a", ""}, 44100.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A reader that wants 1,024 bytes of a slot holding 600, while the feeder runs. The slot is
// added after the graph was made, so the feeder never reads it itself: it waits on the graph's
// own slot, which nothing writes.
struct PendingReadCase {
    const char* name;
    bool stop;         // stopOutput wakes the reader; else a writer brings the rest
    UInt32 expectData; // bytes of audio before the zero fill
};

class PendingRead : public EngineFixture, public ::testing::WithParamInterface<PendingReadCase> {};

TEST_P(PendingRead, EndsWithAWriterOrTheStopAndFillsTheRestWithSilence) {
    install({RampInput("mic")});
    SRAudioInput input;
    addDevice(input, "mic");
    ASSERT_EQ(input.createGraph(FloatStereo(44100.0), false), noErr);
    AudioStreamBasicDescription format{};
    SInt32 slot = -1;
    ASSERT_EQ(input.addAudioInput(0, 0, &format, &slot), noErr);
    ASSERT_EQ(input.startOutput(nullptr, nullptr), noErr);
    std::vector<float> block(256);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = float(i + 1);
    ASSERT_EQ(input.processAudioBuffer(block.data(), 600, 0), noErr);
    std::vector<float> out(256, -1.0f);
    auto reader = std::async(std::launch::async, [&] {
        UInt32 amount = 1024;
        input.readRingBuffer(UInt32(slot), out.data(), &amount);
        return amount;
    });
    if (GetParam().stop)
        input.stopOutput();
    else
        input.processAudioBuffer(block.data() + 150, 424, 0);
    ASSERT_EQ(reader.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(reader.get(), GetParam().expectData);
    input.stopOutput();
    const std::size_t samples = GetParam().expectData / 4;
    for (std::size_t i = 0; i < samples; ++i)
        ASSERT_EQ(out[i], block[i]) << "sample " << i;
    for (std::size_t i = samples; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0.0f) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P(Wakers, PendingRead,
                         ::testing::Values(PendingReadCase{"WriterBringsTheRest", false, 1024},
                                           PendingReadCase{"StopWakesIt", true, 600}),
                         [](const auto& info) { return std::string(info.param.name); });

// A system-audio slot whose capture cannot be set up does not start: nothing would feed it, and
// its start tells why.
struct UncapturedCase {
    const char* name;
    bool service;     // the system-audio service is there
    OSStatus failure; // what the start answers
};

class UncapturedSystemAudio : public EngineFixture,
                              public ::testing::WithParamInterface<UncapturedCase> {};

TEST_P(UncapturedSystemAudio, DoesNotStartAndSaysWhy) {
    install({RampInput("mic")}); // no output: nothing plays that could be tapped
    std::shared_ptr<AudioSupportSteppedWriter> writer;
    if (GetParam().service) {
        writer = RegisterSteppedSystemAudio();
    }
    auto source = std::make_shared<SRMacAudioSingleton>();
    SRSetApplicationMacAudioSingleton(source);
    {
        SRAudioInput input;
        AudioStreamBasicDescription format{};
        SInt32 slot = -1;
        ASSERT_EQ(input.addAudioInput(0, 0, &format, &slot), noErr);
        EXPECT_EQ(input.startAllInput(), GetParam().failure);
        EXPECT_FALSE(input.isRunning());
    }
    EXPECT_FALSE(source->isRunning());
    EXPECT_EQ(source->captureStatus(), GetParam().failure);
    EXPECT_FALSE(source->containsTarget(nullptr));
    if (writer) {
        EXPECT_FALSE(writer->attached());
    }
    SRSetApplicationMacAudioSingleton(nullptr);
    AudioSupport_Unregister();
}

INSTANTIATE_TEST_SUITE_P(
    Causes, UncapturedSystemAudio,
    ::testing::Values(UncapturedCase{"NoOutputDevice", true, kAVCaptureErrNoOutputDevices},
                      UncapturedCase{"NoService", false, kAVCaptureErrNoAudioSupport}),
    [](const auto& info) { return std::string(info.param.name); });

// The system audio through the shared source and the stepped test writer.
class SystemAudioSlot : public EngineFixture {
protected:
    void SetUp() override {
        // The tap records the outputs of the hardware: without one it has nothing to record.
        CoreAudio::FakeDevice speakers;
        speakers.uid = speakers.name = "speakers";
        speakers.outputChannels = 2;
        install({RampInput("mic"), speakers});
        writer = RegisterSteppedSystemAudio();
        SRSetApplicationMacAudioSingleton(source);
    }
    void TearDown() override {
        SRSetApplicationMacAudioSingleton(nullptr);
        AudioSupport_Unregister();
        EngineFixture::TearDown();
    }
    static SInt32 AddSystemAudio(SRAudioInput& input) {
        AudioStreamBasicDescription format{};
        SInt32 slot = -1;
        EXPECT_EQ(input.addAudioInput(0, 0, &format, &slot), noErr);
        return slot;
    }

    std::shared_ptr<AudioSupportSteppedWriter> writer;
    std::shared_ptr<SRMacAudioSingleton> source = std::make_shared<SRMacAudioSingleton>();
};

TEST_F(SystemAudioSlot, RunsOnlyForTheInputThatJoinedTheSource) {
    SRAudioInput joined, other;
    const SInt32 a = AddSystemAudio(joined), b = AddSystemAudio(other);
    ASSERT_EQ(joined.startInput(UInt32(a)), noErr);
    EXPECT_TRUE(source->isRunning());
    EXPECT_TRUE(joined.isRunning(UInt32(a)));
    EXPECT_FALSE(other.isRunning(UInt32(b))) << "the shared capture is not this input's";
    EXPECT_FALSE(other.isRunning());
    ASSERT_EQ(other.startAllInput(), noErr);
    EXPECT_TRUE(other.isRunning(UInt32(b)));
    ASSERT_EQ(joined.stopAllInput(), noErr);
    EXPECT_FALSE(joined.isRunning(UInt32(a)));
    EXPECT_TRUE(source->isRunning());
    ASSERT_EQ(other.stopInput(UInt32(b)), noErr);
    EXPECT_FALSE(source->isRunning());
}

TEST_F(SystemAudioSlot, TheRenderedStreamIsWhatTheComputerPlayed) {
    SRAudioInput input;
    ASSERT_EQ(AddSystemAudio(input), 0);
    ASSERT_EQ(input.createGraph(FloatStereo(44100.0), true), noErr);
    ASSERT_EQ(input.startAllInput(), noErr);
    auto collector = std::make_shared<Collector>();
    ASSERT_EQ(input.startOutput(collector, nullptr), noErr);
    // The capture's consumer takes blocks once two are waiting, so the newest block of a round
    // may wait for the next round; two more blocks after the last round bring it out.
    constexpr std::size_t kBlock = 256;
    std::size_t written = 0;
    for (int round = 0; round < 40; ++round) {
        ASSERT_TRUE(writer->writeBlocks(4));
        written += 4 * kBlock;
        ASSERT_TRUE(collector->waitForFrames(written - kBlock)) << "round " << round;
    }
    ASSERT_TRUE(writer->writeBlocks(2));
    ASSERT_TRUE(collector->waitForFrames(written));
    input.stopOutput();
    input.stopAllInput();
    const auto s = collector->samples();
    for (std::size_t f = 0; f < written; ++f)
        for (UInt32 c = 0; c < 2; ++c)
            ASSERT_EQ(s[2 * f + c], AudioSupportSteppedWriter::PatternSample(f, c))
                << "frame " << f;
}

} // namespace
