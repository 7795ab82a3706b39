// Capture units on a real sound server: two units on one source, as the controller's input and
// the session editor's meter input both capture the default device.

#include "EngineFixture.h"

#include "CoreAudio/HALControl.h"
#include "CoreAudio/HALCore.h"

#include <cstdlib>
#include <mutex>

namespace {

using namespace engine_test;

// Counts the rate changes one unit hears. Hardware notification thread.
struct RateHeard {
    std::mutex lock;
    int changes = 0;
    static OSStatus Data(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32,
                         AudioBufferList*) {
        return noErr;
    }
    static OSStatus Format(AudioRecord*, void* refcon, AudioStreamBasicDescription,
                           AudioStreamBasicDescription) {
        auto* self = static_cast<RateHeard*>(refcon);
        std::lock_guard<std::mutex> guard(self->lock);
        ++self->changes;
        return noErr;
    }
    int count() {
        std::lock_guard<std::mutex> guard(lock);
        return changes;
    }
};

OSStatus MakeUnit(AudioDeviceID device, RateHeard* heard, AudioRecord** record) {
    AudioStreamBasicDescription format = FloatStereo(44100.0);
    if (const OSStatus status =
            AudioRecord_Create(record, device, 0, &format, RateHeard::Data, heard))
        return status;
    return AudioRecord_SetFormatCallback(*record, RateHeard::Format, heard);
}

TEST(AudioRecordPulse, DisposingTheNewerUnitOnASourceLeavesTheOlderListening) {
    if (!std::getenv("PULSE_SERVER"))
        GTEST_SKIP() << "no sound server (PULSE_SERVER unset)";
    ASSERT_TRUE(CoreAudio::HALUseBackend("pulse"));
    AudioDeviceID sine = 0;
    ASSERT_EQ(AI_GetDeviceWithUID("sonarel_sine", &sine), noErr);
    RateHeard older, newer;
    AudioRecord* olderUnit = nullptr;
    AudioRecord* newerUnit = nullptr;
    ASSERT_EQ(MakeUnit(sine, &older, &olderUnit), noErr);
    ASSERT_EQ(MakeUnit(sine, &newer, &newerUnit), noErr);
    ASSERT_EQ(AudioRecord_Dispose(&newerUnit), noErr);

    // The server's sources keep their rate; the layer announces a change of it as the backend
    // does when the server reports one.
    CoreAudio::HALCore::shared().notifyDevice({sine, kAudioPropertyWildcardChannel,
                                               CoreAudio::kInputSide | CoreAudio::kOutputSide,
                                               kAudioDevicePropertyNominalSampleRate});
    CoreAudio::HALFlushNotifications(); // a freed unit still registered would be called here
    EXPECT_EQ(older.count(), 1) << "the remaining unit follows its source's rate";
    EXPECT_EQ(newer.count(), 0);
    EXPECT_EQ(AudioRecord_Dispose(&olderUnit), noErr);
    CoreAudio::HALUseBackend("fake");
}

} // namespace
