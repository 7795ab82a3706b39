#include "CaptureFixture.h"

#include "AudioSupport/AudioSupportProtocol.h"
#include "CoreAudio/HALControl.h"
#include "DefaultOutputs.h"
#include "libAVCapture/AVCaptureOutputDevices.h"

#include <atomic>
#include <cmath>
#include <future>
#include <string>

namespace {

using ::testing::HasSubstr;

class TapDelivery : public CaptureFixture {
protected:
    // Runs the capture until the first two blocks' delivery, and holds the consumer there
    // while the test moves the writer on.
    void holdFirstDelivery() {
        ASSERT_EQ(create(), kLibNoErr);
        ASSERT_EQ(capture->Resume(), kLibNoErr);
        recorder.close();
        ASSERT_TRUE(writer->writeBlocks(2));
        ASSERT_TRUE(recorder.waitHeld());
    }
};

struct FlagsCase {
    const char* name;
    UInt32 flags;
};

class TapWake : public CaptureFixture, public ::testing::WithParamInterface<FlagsCase> {};

// Two of the ring's 8 blocks wake the consumer: a quarter of the ring, as with the two-block flag.
TEST_P(TapWake, WholeBlocksArriveInOrderWithTheirTimes) {
    ASSERT_EQ(create(GetParam().flags), kLibNoErr);
    ASSERT_EQ(capture->Resume(), kLibNoErr);
    ASSERT_TRUE(writer->writeBlocks(2));
    ASSERT_TRUE(recorder.waitFor(1));
    ASSERT_TRUE(writer->writeBlocks(2));
    ASSERT_TRUE(recorder.waitFor(2));
    auto d = recorder.deliveries();
    ASSERT_EQ(d[0].frames, 2 * kBlockFrames);
    EXPECT_EQ(d[0].stamp, 0u);
    EXPECT_TRUE(HoldsPattern(d[0], 0));
    ASSERT_EQ(d[1].frames, 2 * kBlockFrames);
    EXPECT_EQ(d[1].stamp, 2 * blockTime() / 1000);
    EXPECT_TRUE(HoldsPattern(d[1], 2 * kBlockFrames));
    AVCaptureInfo info;
    capture->GetInfo(&info);
    EXPECT_EQ(info.audioSamples, 4 * kBlockFrames);
    EXPECT_EQ(info.audioTotalBytes, 4 * kBlockFrames * kChannels * sizeof(float));
}

INSTANTIATE_TEST_SUITE_P(Flags, TapWake,
                         ::testing::Values(FlagsCase{"QuarterRing", 0},
                                           FlagsCase{"TwoBlocks", kAVCaptureFlagWakeAtTwoBlocks},
                                           FlagsCase{"UnlockedBuffers",
                                                     kAVCaptureFlagWakeAtTwoBlocks |
                                                         kAVCaptureFlagNoMemoryLock}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two blocks wake the consumer wherever the ring wraps between them, whether the writer's
// rounded cycle time is a little longer (64-frame blocks at 44.1 kHz) or a little shorter
// (256-frame blocks) than its 8 blocks.
struct WrapCase {
    const char* name;
    UInt32 blockFrames;
    bool cycleShorterThanBlocks;
};

class TapWrap : public CaptureFixture, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(TapWrap, TwoBlocksAcrossTheWrapAreDelivered) {
    const UInt32 frames = GetParam().blockFrames;
    registerWriter(frames);
    ASSERT_EQ(create(), kLibNoErr);
    ASSERT_EQ(capture->Resume(), kLibNoErr);
    ASSERT_EQ(writer->layout().cycleTime < 8 * blockTime(), GetParam().cycleShorterThanBlocks);
    for (UInt64 pair = 1; pair <= 8; ++pair) { // twice round the ring
        ASSERT_TRUE(writer->writeBlocks(2));
        ASSERT_TRUE(Eventually([&] { return deliveredFrames() == 2 * pair * frames; }))
            << "pair " << pair;
    }
    UInt64 first = 0;
    for (const Delivery& d : recorder.deliveries()) {
        EXPECT_TRUE(HoldsPattern(d, first));
        first += d.frames;
    }
}

INSTANTIATE_TEST_SUITE_P(Geometries, TapWrap,
                         ::testing::Values(WrapCase{"CycleLongerThanBlocks", 64, false},
                                           WrapCase{"CycleShorterThanBlocks", 256, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TapDelivery, EverythingWaitingGoesOutInOneDelivery) {
    ASSERT_NO_FATAL_FAILURE(holdFirstDelivery());
    ASSERT_TRUE(writer->writeBlocks(3)); // three waiting, above the two-block threshold
    recorder.open();
    ASSERT_TRUE(recorder.waitFor(2));
    auto d = recorder.deliveries();
    ASSERT_EQ(d[1].frames, 3 * kBlockFrames);
    EXPECT_EQ(d[1].stamp, 2 * blockTime() / 1000);
    EXPECT_TRUE(HoldsPattern(d[1], 2 * kBlockFrames));
}

TEST_F(TapDelivery, LateReaderSkipsToTheOldestBlockAndItsTime) {
    ASSERT_NO_FATAL_FAILURE(holdFirstDelivery());
    // The writer goes round the 8-block ring and 3 blocks more: blocks 2 to 5 are gone and the
    // oldest still valid is block 6.
    ASSERT_TRUE(writer->writeBlocks(11));
    ::testing::internal::CaptureStderr();
    recorder.open();
    ASSERT_TRUE(recorder.waitFor(2));
    // The consumer logs nothing on its own thread: what it saw is said once it has paused.
    ASSERT_EQ(capture->Pause(), kLibNoErr);
    std::string err = ::testing::internal::GetCapturedStderr();
    auto d = recorder.deliveries();
    // Blocks 6 and 7 of the first pass and 0 to 4 of the second: all fit in the page-sized
    // consumer buffer.
    ASSERT_EQ(d[1].frames, 7 * kBlockFrames);
    EXPECT_EQ(d[1].stamp, 6 * blockTime() / 1000);
    EXPECT_TRUE(HoldsPattern(d[1], 6 * kBlockFrames));
    EXPECT_EQ(tap().SkipCount(), 1u);
    EXPECT_THAT(err, HasSubstr("audio consumer was late, that'll be a skip... @ "
                               "libAVCapture/AVCaptureSonarel:"));
}

TEST_F(TapDelivery, WriterRestartResyncsAndKeepsTheTime) {
    ASSERT_EQ(create(), kLibNoErr);
    ASSERT_EQ(capture->Resume(), kLibNoErr);
    ASSERT_TRUE(writer->writeBlocks(2));
    ASSERT_TRUE(recorder.waitFor(1));
    // Two blocks at a time, each pair taken before the next: the reader ends at cycle 1, index
    // 0 (a single block would wait for the next).
    for (UInt64 blocks = 4; blocks <= 8; blocks += 2) {
        ASSERT_TRUE(writer->writeBlocks(2));
        ASSERT_TRUE(Eventually([&] { return deliveredFrames() == blocks * kBlockFrames; }));
    }
    ASSERT_TRUE(writer->restart());
    ASSERT_TRUE(writer->writeBlocks(1));
    ASSERT_TRUE(Eventually([&] { return tap().ResyncCount() == 1; }));
    const std::size_t before = recorder.deliveries().size();
    ASSERT_TRUE(writer->writeBlocks(2));
    ASSERT_TRUE(recorder.waitFor(before + 1));
    const Delivery last = recorder.deliveries().back();
    // The reader takes the writer's position when it sees the restart: before the new pass's
    // first block, or after it, as the two threads meet.
    const bool fromFirst = HoldsPattern(last, 8 * kBlockFrames);
    EXPECT_TRUE(fromFirst || HoldsPattern(last, 9 * kBlockFrames)) << "stale bytes of the old pass";
    EXPECT_GE(last.frames, 2 * kBlockFrames);
    EXPECT_EQ(last.stamp, 8 * blockTime() / 1000) << "a restart moves no time";
    EXPECT_EQ(tap().SkipCount(), 0u);
}

TEST_F(TapDelivery, ResumeStartsAtTheWritersPosition) {
    ASSERT_EQ(create(), kLibNoErr);
    ASSERT_EQ(capture->Resume(), kLibNoErr);
    ASSERT_TRUE(writer->writeBlocks(2));
    ASSERT_TRUE(recorder.waitFor(1));
    ASSERT_EQ(capture->Pause(), kLibNoErr);
    EXPECT_TRUE(capture->Paused());
    ASSERT_TRUE(writer->writeBlocks(4)); // played while paused: not recorded
    ASSERT_EQ(capture->Resume(), kLibNoErr);
    ASSERT_TRUE(writer->writeBlocks(2));
    ASSERT_TRUE(recorder.waitFor(2));
    auto d = recorder.deliveries();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_TRUE(HoldsPattern(d[1], 6 * kBlockFrames));
    EXPECT_EQ(d[1].stamp, 2 * blockTime() / 1000) << "the time counts only blocks read";
}

// What was captured before the pause but is short of the wake threshold is still delivered,
// in order, by the pause itself: the end of a recording keeps its last audio.
TEST_F(TapDelivery, PauseDeliversTheBlocksWaitingBelowTheThreshold) {
    ASSERT_EQ(create(), kLibNoErr);
    ASSERT_EQ(capture->Resume(), kLibNoErr);
    ASSERT_TRUE(writer->writeBlocks(2));
    ASSERT_TRUE(recorder.waitFor(1));
    ASSERT_TRUE(writer->writeBlocks(1)); // less than the consumer waits for
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(recorder.deliveries().size(), 1u) << "delivered below the threshold";
    ASSERT_EQ(capture->Pause(), kLibNoErr);
    auto d = recorder.deliveries();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[1].frames, kBlockFrames);
    EXPECT_TRUE(HoldsPattern(d[1], 2 * kBlockFrames));
    EXPECT_EQ(d[1].stamp, 2 * blockTime() / 1000);
}

TEST_F(TapDelivery, FailingCallbackEndsDeliveryUntilPauseAndResume) {
    ASSERT_EQ(create(), kLibNoErr);
    recorder.answer(1);
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(capture->Resume(), kLibNoErr);
    ASSERT_TRUE(writer->writeBlocks(2));
    ASSERT_TRUE(recorder.waitFor(1));
    ASSERT_TRUE(Eventually([&] { return tap().DeliveryStatus() == 1; }));
    ASSERT_TRUE(writer->writeBlocks(2));
    ASSERT_EQ(capture->Pause(), kLibNoErr); // joins the consumer, which had ended
    EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                HasSubstr("--> AudioCallbackProc() failed : 1 @ libAVCapture/AVCaptureSonarel:"));
    EXPECT_EQ(recorder.deliveries().size(), 1u);
    recorder.answer(0);
    ASSERT_EQ(capture->Resume(), kLibNoErr);
    ASSERT_TRUE(writer->writeBlocks(2));
    ASSERT_TRUE(recorder.waitFor(2));
    EXPECT_TRUE(HoldsPattern(recorder.deliveries()[1], 4 * kBlockFrames));
}

TEST_F(TapDelivery, IntegerSamplesAreTheRoundedHighBits) {
    ASSERT_EQ(create(kAVCaptureFlagWakeAtTwoBlocks,
                     AVCaptureAudioFormat{kAVCaptureFormatInt16, 0xAC440000u, 2}),
              kLibNoErr);
    ASSERT_EQ(capture->Resume(), kLibNoErr);
    const float values[] = {0.5f, -0.5f, 1.0f, -1.0f, 0.0f, 2.0f, -3.0f, 0.25f};
    std::vector<float> block(kBlockFrames * kChannels);
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = values[i % 8];
    }
    ASSERT_TRUE(writer->writeBlock(block.data()));
    ASSERT_TRUE(writer->writeBlock(block.data()));
    ASSERT_TRUE(recorder.waitFor(1));
    const Delivery d = recorder.deliveries()[0];
    ASSERT_EQ(d.bytes.size(), 2 * kBlockFrames * kChannels * sizeof(SInt16));
    const auto* s = reinterpret_cast<const SInt16*>(d.bytes.data());
    const SInt16 want[] = {16384, -16384, 32767, -32768, 0, 32767, -32768, 8192};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(s[i], want[i]) << "sample " << i;
    }
}

// What the gone call-back saw: how often it came, and how many deliveries had been made.
std::atomic<int> gGoneCalls{0};
std::atomic<std::size_t> gDeliveredWhenGone{0};

void CountGone(void* refcon) {
    gDeliveredWhenGone = static_cast<CaptureRecorder*>(refcon)->deliveries().size();
    ++gGoneCalls;
}

TEST_F(TapDelivery, GoneOutputDeliversItsLastBlocksThenTellsOnce) {
    gGoneCalls = 0;
    ASSERT_EQ(create(), kLibNoErr);
    capture->SetAudioGoneCallback(CountGone);
    ASSERT_EQ(capture->Resume(), kLibNoErr);
    ASSERT_TRUE(writer->writeBlocks(2));
    ASSERT_TRUE(recorder.waitFor(1));
    ASSERT_TRUE(writer->writeBlocks(1)); // less than the consumer waits for
    ASSERT_TRUE(writer->pokeWord(AudioSupportState::kSourceGone, 1));
    ASSERT_TRUE(Eventually([] { return gGoneCalls.load() == 1; }));
    auto d = recorder.deliveries();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[1].frames, kBlockFrames);
    EXPECT_TRUE(HoldsPattern(d[1], 2 * kBlockFrames));
    EXPECT_EQ(gDeliveredWhenGone.load(), 2u) << "told before the last block was delivered";
    ASSERT_EQ(capture->Pause(), kLibNoErr);
    EXPECT_EQ(gGoneCalls.load(), 1);
}

TEST_F(TapDelivery, BadWritePositionStopsWithAnError) {
    ASSERT_EQ(create(), kLibNoErr);
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(capture->Resume(), kLibNoErr);
    ASSERT_TRUE(writer->pokeWord(AudioSupportState::kWritePosition + 4, 100));
    ASSERT_TRUE(Eventually([&] { return tap().DeliveryStatus() == kAVCaptureErrBadData; }));
    ASSERT_EQ(capture->Pause(), kLibNoErr); // joins the consumer, which had ended
    EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                HasSubstr("bad ring position from the IOSonarel user client : -7003"));
    EXPECT_TRUE(recorder.deliveries().empty());
}

TEST_F(TapDelivery, BadOldestIndexStopsWithAnError) {
    ASSERT_NO_FATAL_FAILURE(holdFirstDelivery());
    ASSERT_TRUE(writer->writeBlocks(2));
    ASSERT_TRUE(writer->pokeWord(AudioSupportState::kOldestIndex, 0x7FFFFFC0));
    ::testing::internal::CaptureStderr();
    recorder.open();
    ASSERT_TRUE(Eventually([&] { return tap().DeliveryStatus() == kAVCaptureErrBadData; }));
    ASSERT_EQ(capture->Pause(), kLibNoErr); // joins the consumer, which had ended
    EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                HasSubstr("bad ring position from the IOSonarel user client : -7003"));
    EXPECT_EQ(recorder.deliveries().size(), 1u) << "nothing read past the bad position";
}

// Stopping must come back however the writer behaves; the bound only turns a hang into a
// failure.
template <typename F> bool ReturnsSoon(F f) {
    auto done = std::async(std::launch::async, f);
    return done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
}

TEST_F(TapDelivery, StopReturnsWhileTheWriterRunsFlatOut) {
    ASSERT_EQ(create(), kLibNoErr);
    ASSERT_EQ(capture->Resume(), kLibNoErr);
    ::testing::internal::CaptureStderr();
    std::thread flatOut([&] {
        while (writer->writeBlocks(1)) {
        }
    });
    ASSERT_TRUE(Eventually([&] { return tap().SkipCount() > 0; }));
    EXPECT_TRUE(ReturnsSoon([&] { capture->Stop(); }));
    flatOut.join();
    ::testing::internal::GetCapturedStderr();
}

TEST_F(TapDelivery, StopReturnsWhileTheWriterNeverSettles) {
    ASSERT_NO_FATAL_FAILURE(holdFirstDelivery());
    ASSERT_TRUE(writer->writeBlocks(2));
    // Oldest equal to the write index: the writer looks caught between its two words for ever.
    ASSERT_TRUE(writer->pokeWord(AudioSupportState::kOldestIndex, 4 * kBlockFrames));
    recorder.open();
    EXPECT_TRUE(ReturnsSoon([&] { capture->Stop(); }));
    EXPECT_EQ(recorder.deliveries().size(), 1u);
}

struct SetupFailure {
    const char* name;
    AudioSupportStep step;
    const char* message;
};

class TapSetupFailure : public CaptureFixture,
                        public ::testing::WithParamInterface<SetupFailure> {};

TEST_P(TapSetupFailure, GivesTheStatusAndLeavesNothingOpen) {
    writer->failAt(GetParam().step, kIOReturnNotPermitted);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(create(), kIOReturnNotPermitted);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(capture, nullptr);
    EXPECT_THAT(err, HasSubstr(std::string(GetParam().message) + " : " +
                               std::to_string(kIOReturnNotPermitted) +
                               " @ libAVCapture/AVCaptureSonarel:"));
    EXPECT_THAT(err, HasSubstr("--> AVCaptureSonarel::Setup() failed"));
    EXPECT_THAT(err,
                HasSubstr("--> AVCapture::AudioSetup() failed : " +
                          std::to_string(kIOReturnNotPermitted) + " @ libAVCapture/AVCapture:"));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, TapSetupFailure,
    ::testing::Values(
        SetupFailure{"Open", AudioSupportStep::Open, "failed to open the IOSonarel user client"},
        SetupFailure{"Configure", AudioSupportStep::SetProperties,
                     "failed to set configuration with the IOSonarel user client"},
        SetupFailure{"Sizes", AudioSupportStep::GetSizes,
                     "failed to get configuration from the IOSonarel user client"},
        SetupFailure{"Map", AudioSupportStep::MapBuffers, "failed to open IOSonarel user client"}),
    [](const auto& info) { return std::string(info.param.name); });

struct StateFailure {
    const char* name;
    std::size_t offset;
    UInt32 value;
};

class TapStateBlockFailure : public CaptureFixture,
                             public ::testing::WithParamInterface<StateFailure> {};

TEST_P(TapStateBlockFailure, InconsistentStateBlockIsBadData) {
    writer->overrideWordOnMap(GetParam().offset, GetParam().value);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(create(), kAVCaptureErrBadData);
    EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                HasSubstr("bad state block from the IOSonarel user client : -7003"));
    EXPECT_EQ(capture, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Words, TapStateBlockFailure,
    ::testing::Values(StateFailure{"MonoRingForStereo", AudioSupportState::kChannels, 1},
                      StateFailure{"RingPastTheBuffer", AudioSupportState::kRingFrames, 1u << 20},
                      StateFailure{"BlockBiggerThanDelivery", AudioSupportState::kBlockFrames,
                                   512}),
    [](const auto& info) { return std::string(info.param.name); });

class TapSetup : public CaptureFixture {};

TEST_F(TapSetup, MissingServiceIsNoAudioSupport) {
    AudioSupport_Unregister();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(create(), kAVCaptureErrNoAudioSupport);
    EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                HasSubstr("audio support not available : -7402 @ libAVCapture/AVCaptureSonarel:"));
    EXPECT_EQ(capture, nullptr);
}

TEST_F(TapSetup, EmptyDeviceListIsNoOutputDevices) {
    CFArrayRef none = CFArrayCreate(kCFAllocatorDefault, nullptr, 0, &kCFTypeArrayCallBacks);
    writer->failAt(AudioSupportStep::Open, kIOReturnError); // never reached
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(AVCapture::CreateWithAudioCallback(&capture, CaptureRecorder::Proc, &recorder,
                                                 &kFloatStereo, none, 0),
              kAVCaptureErrNoOutputDevices);
    EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                HasSubstr("no audio output devices found : -7401"));
    CFRelease(none);
    EXPECT_EQ(writer->startCount(), 0);
}

CFStringRef NoDevice(AVCaptureOutputKind) {
    return nullptr;
}
CFStringRef SameDevice(AVCaptureOutputKind) {
    return CFStringCreateWithCString(kCFAllocatorDefault, "speakers", kCFStringEncodingUTF8);
}
CFStringRef TwoDevices(AVCaptureOutputKind kind) {
    return CFStringCreateWithCString(
        kCFAllocatorDefault, kind == AVCaptureOutputKind::DefaultOutput ? "speakers" : "alerts",
        kCFStringEncodingUTF8);
}
CFStringRef SystemOnly(AVCaptureOutputKind kind) {
    return kind == AVCaptureOutputKind::DefaultSystemOutput ? SameDevice(kind) : nullptr;
}

struct DefaultsCase {
    const char* name;
    AVCaptureOutputDeviceQuery query;
    std::vector<std::string> expected;
};

class TapDefaultDevices : public ::testing::TestWithParam<DefaultsCase> {
protected:
    void TearDown() override { AVCapture_SetOutputDeviceQuery(nullptr); }
};

TEST_P(TapDefaultDevices, ListsEachDefaultOutputOnce) {
    AVCapture_SetOutputDeviceQuery(GetParam().query);
    EXPECT_EQ(DefaultDeviceUIDs(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Queries, TapDefaultDevices,
                         ::testing::Values(DefaultsCase{"Same", SameDevice, {"speakers"}},
                                           DefaultsCase{
                                               "Different", TwoDevices, {"speakers", "alerts"}},
                                           DefaultsCase{"OneLookupFails", SystemOnly, {"speakers"}},
                                           DefaultsCase{"BothFail", NoDevice, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without a lookup of its own the tap records the hardware layer's default output, which is
// also its default system output unless the hardware names another.
TEST(TapHardwareDefaults, RecordsTheHardwareDefaultOutput) {
    AVCapture_SetOutputDeviceQuery(nullptr);
    ASSERT_TRUE(CoreAudio::HALUseBackend("fake"));
    EXPECT_EQ(DefaultDeviceUIDs(), std::vector<std::string>{"sonarel.fake.output"});
}

TEST_F(TapSetup, NoDefaultOutputIsNoOutputDevices) {
    AVCapture_SetOutputDeviceQuery(NoDevice);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(AVCapture::CreateWithAudioCallback(&capture, CaptureRecorder::Proc, &recorder,
                                                 &kFloatStereo, nullptr, 0),
              kAVCaptureErrNoOutputDevices);
    ::testing::internal::GetCapturedStderr();
    AVCapture_SetOutputDeviceQuery(nullptr);
}

TEST_F(TapSetup, DefaultOutputsReachTheService) {
    ASSERT_EQ(AVCapture::CreateWithAudioCallback(&capture, CaptureRecorder::Proc, &recorder,
                                                 &kFloatStereo, nullptr, 0),
              kLibNoErr);
    EXPECT_TRUE(writer->attached());
}

struct ParamCase {
    const char* name;
    bool nullOut;
    bool nullCallback;
    AVCaptureAudioFormat format;
};

class TapBadParameter : public CaptureFixture, public ::testing::WithParamInterface<ParamCase> {};

TEST_P(TapBadParameter, IsAnAssertionThatEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ParamCase& c = GetParam();
    auto run = [&] {
        AVCapture* out = nullptr;
        AVCapture::CreateWithAudioCallback(c.nullOut ? nullptr : &out,
                                           c.nullCallback ? nullptr : CaptureRecorder::Proc,
                                           &recorder, &c.format, nullptr, 0);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(kAVCaptureErrBadParam & 0xff),
                "Bad function parameter : -7001 @ libAVCapture/AVCapture");
}

INSTANTIATE_TEST_SUITE_P(
    Parameters, TapBadParameter,
    ::testing::Values(
        ParamCase{"NoOutPointer", true, false, {kAVCaptureFormatFloat32, 0xAC440000u, 2}},
        ParamCase{"NoCallback", false, true, {kAVCaptureFormatFloat32, 0xAC440000u, 2}},
        ParamCase{"UnknownFormat", false, false, {FourCharCodeOf("abcd"), 0xAC440000u, 2}},
        ParamCase{"ThreeChannels", false, false, {kAVCaptureFormatFloat32, 0xAC440000u, 3}},
        ParamCase{"NoRate", false, false, {kAVCaptureFormatFloat32, 0, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

struct RoundCase {
    const char* name;
    double value;
    SInt32 expected;
};

class RoundToInt32Cases : public ::testing::TestWithParam<RoundCase> {};

TEST_P(RoundToInt32Cases, RoundsToNearestAndSaturates) {
    EXPECT_EQ(RoundToInt32(GetParam().value), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Values, RoundToInt32Cases,
                         ::testing::Values(RoundCase{"Down", 2.4, 2}, RoundCase{"Up", -2.6, -3},
                                           RoundCase{"AboveMax", 3e9, INT32_MAX},
                                           RoundCase{"BelowMin", -3e9, INT32_MIN},
                                           RoundCase{"NotANumber", std::nan(""), 0}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
