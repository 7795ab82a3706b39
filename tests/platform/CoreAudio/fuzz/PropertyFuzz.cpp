// Property reads and writes of every kind, with any size and content, on scripted hardware.
// Input: operation, property, channel, side, then the property data.

#include "CoreAudio/FakeHAL.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Every selector whose data holds no pointer the layer would follow.
constexpr AudioDevicePropertyID kProperties[] = {
    kAudioDevicePropertyDeviceIsAlive,
    kAudioDevicePropertyDeviceIsRunning,
    kAudioDevicePropertyStreams,
    kAudioDevicePropertyStreamFormat,
    kAudioDevicePropertyStreamFormatMatch,
    kAudioDevicePropertyPreferredChannelsForStereo,
    kAudioDevicePropertyAvailableNominalSampleRates,
    kAudioDevicePropertyNominalSampleRate,
    kAudioDevicePropertyVolumeRangeDecibels,
    kAudioDevicePropertyVolumeDecibels,
    kAudioDevicePropertyVolumeScalar,
    kAudioDevicePropertyDataSource,
    kAudioDevicePropertyDataSources,
    kAudioDevicePropertyBufferFrameSize,
    kAudioDevicePropertyBufferFrameSizeRange,
    kAudioDevicePropertyLatency,
    kAudioDevicePropertyIOProcStreamUsage,
    FourCharCodeOf("zzzz"),
};

bool Installed() {
    CoreAudio::FakeDevice input;
    input.uid = "in";
    input.name = "In";
    input.inputChannels = 2;
    input.inputSources = {{1, "One"}, {2, "Two"}};
    CoreAudio::FakeDevice output;
    output.uid = "out";
    output.name = "Out";
    output.outputChannels = 1;
    output.hasVolume = false;
    CoreAudio::FakeHardware hardware;
    hardware.devices = {input, output};
    CoreAudio::FakeHALInstall(hardware);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool installed = Installed();
    (void)installed;
    if (size < 4)
        return 0;
    const uint8_t operation = data[0] % 3;
    const AudioDevicePropertyID property = kProperties[data[1] % std::size(kProperties)];
    const UInt32 channel = data[2] % 4;
    const Boolean isInput = data[3] & 1;
    const AudioDeviceID device = 0x100 + (data[3] >> 1) % 8; // the fake's first ids, and others
    // The payload in a buffer of exactly its size, so that any read past it is caught.
    std::vector<uint8_t> payload(data + 4, data + size);
    UInt32 payloadSize = UInt32(payload.size());
    switch (operation) {
    case 0:
        AudioDeviceGetPropertyInfo(device, channel, isInput, property, &payloadSize, nullptr);
        break;
    case 1:
        AudioDeviceGetProperty(device, channel, isInput, property, &payloadSize,
                               payload.empty() ? nullptr : payload.data());
        break;
    default:
        AudioDeviceSetProperty(device, nullptr, channel, isInput, property, payloadSize,
                               payload.empty() ? nullptr : payload.data());
        break;
    }
    return 0;
}
