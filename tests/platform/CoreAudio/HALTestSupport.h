#pragma once
// Small helpers of the hardware-layer tests: typed property reads, an I/O procedure that
// collects what a device captures, and a frequency measurement.

#include "CoreAudio/AudioHardware.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace hal_test {

template <class T>
OSStatus deviceGet(AudioDeviceID device, bool isInput, AudioDevicePropertyID id, T* value,
                   UInt32 channel = 0) {
    UInt32 size = sizeof(T);
    return AudioDeviceGetProperty(device, channel, isInput, id, &size, value);
}

template <class T>
OSStatus deviceSet(AudioDeviceID device, bool isInput, AudioDevicePropertyID id, const T& value,
                   UInt32 channel = 0) {
    return AudioDeviceSetProperty(device, nullptr, channel, isInput, id, sizeof(T), &value);
}

inline std::string deviceString(AudioDeviceID device, AudioDevicePropertyID id) {
    CFStringRef string = nullptr;
    if (deviceGet(device, false, id, &string) != noErr)
        return "<error>";
    std::string text = CFStringGetCStringPtr(string, kCFStringEncodingUTF8);
    CFRelease(string);
    return text;
}

template <class T>
std::vector<T> deviceArray(AudioDeviceID device, bool isInput, AudioDevicePropertyID id) {
    UInt32 size = 0;
    if (AudioDeviceGetPropertyInfo(device, 0, isInput, id, &size, nullptr) != noErr)
        return {};
    std::vector<T> items(size / sizeof(T));
    if (AudioDeviceGetProperty(device, 0, isInput, id, &size, items.data()) != noErr)
        return {};
    items.resize(size / sizeof(T));
    return items;
}

inline std::vector<AudioDeviceID> deviceList() {
    UInt32 size = 0;
    if (AudioHardwareGetPropertyInfo(kAudioHardwarePropertyDevices, &size, nullptr) != noErr)
        return {};
    std::vector<AudioDeviceID> devices(size / sizeof(AudioDeviceID));
    AudioHardwareGetProperty(kAudioHardwarePropertyDevices, &size, devices.data());
    devices.resize(size / sizeof(AudioDeviceID));
    return devices;
}

inline AudioDeviceID defaultDevice(bool isInput) {
    AudioDeviceID device = kAudioDeviceUnknown;
    UInt32 size = sizeof(device);
    AudioHardwareGetProperty(isInput ? kAudioHardwarePropertyDefaultInputDevice
                                     : kAudioHardwarePropertyDefaultOutputDevice,
                             &size, &device);
    return device;
}

inline AudioDeviceID deviceForUID(const std::string& uid, OSStatus* status = nullptr) {
    CFStringRef string = CFStringCreateWithCString(nullptr, uid.c_str(), kCFStringEncodingUTF8);
    AudioDeviceID device = 12345;
    AudioValueTranslation translation{&string, sizeof(string), &device, sizeof(device)};
    UInt32 size = sizeof(translation);
    const OSStatus result =
        AudioHardwareGetProperty(kAudioHardwarePropertyDeviceForUID, &size, &translation);
    CFRelease(string);
    if (status)
        *status = result;
    return device;
}

// Collects the first channel of what an input device captures, up to a wanted number of
// frames, then stops taking more. The I/O procedure runs on the device's I/O thread.
struct Capture {
    std::mutex mutex;
    std::condition_variable filled;
    std::vector<float> samples;
    std::vector<UInt32> bufferFrames;
    size_t wanted = 0;
    UInt32 channels = 0;
    std::atomic<int> calls{0}; // every call, also those after the wanted frames

    static OSStatus proc(AudioDeviceID, const AudioTimeStamp*, const AudioBufferList* input,
                         const AudioTimeStamp*, AudioBufferList*, const AudioTimeStamp*,
                         void* client) {
        auto* self = static_cast<Capture*>(client);
        ++self->calls;
        if (input->mNumberBuffers == 0 || !input->mBuffers[0].mData)
            return noErr;
        const auto& buffer = input->mBuffers[0];
        const UInt32 channels = buffer.mNumberChannels;
        const UInt32 frames = buffer.mDataByteSize / (channels * sizeof(float));
        const auto* data = static_cast<const float*>(buffer.mData);
        std::lock_guard lock(self->mutex);
        if (self->samples.size() >= self->wanted)
            return noErr;
        self->channels = channels;
        self->bufferFrames.push_back(frames);
        for (UInt32 f = 0; f < frames; ++f)
            self->samples.push_back(data[size_t(f) * channels]);
        if (self->samples.size() >= self->wanted)
            self->filled.notify_all();
        return noErr;
    }

    // Waits for the device to deliver; the limit only keeps a broken device from hanging the
    // test.
    bool waitFull() {
        std::unique_lock lock(mutex);
        return filled.wait_for(lock, std::chrono::seconds(20),
                               [&] { return samples.size() >= wanted; });
    }
};

// Frequency from the rising zero crossings, interpolated between samples.
inline double measureFrequency(const std::vector<float>& samples, double rate) {
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f) {
            const double at = double(i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]);
            if (first < 0.0)
                first = at;
            else
                ++crossings;
            last = at;
        }
    }
    if (crossings == 0)
        return 0.0;
    return crossings * rate / (last - first);
}

} // namespace hal_test
