#include "AVCaptureOutputDevices.h"

#include "CoreAudio/AudioHardware.h"

#include <atomic>

namespace {

// The audio hardware's default device of this kind, by the UID of its output side.
CFStringRef HardwareOutputUID(AVCaptureOutputKind kind) {
    const AudioHardwarePropertyID property = kind == AVCaptureOutputKind::DefaultOutput
                                                 ? kAudioHardwarePropertyDefaultOutputDevice
                                                 : kAudioHardwarePropertyDefaultSystemOutputDevice;
    AudioDeviceID device = kAudioDeviceUnknown;
    UInt32 size = sizeof device;
    if (AudioHardwareGetProperty(property, &size, &device) != noErr ||
        device == kAudioDeviceUnknown) {
        return nullptr;
    }
    CFStringRef uid = nullptr;
    size = sizeof uid;
    if (AudioDeviceGetProperty(device, 0, false, kAudioDevicePropertyDeviceUID, &size, &uid) !=
        noErr) {
        return nullptr;
    }
    return uid;
}

std::atomic<AVCaptureOutputDeviceQuery> gQuery{HardwareOutputUID};

} // namespace

void AVCapture_SetOutputDeviceQuery(AVCaptureOutputDeviceQuery query) {
    gQuery.store(query != nullptr ? query : HardwareOutputUID);
}

CFStringRef AVCapture_CopyOutputDeviceUID(AVCaptureOutputKind kind) {
    return gQuery.load()(kind);
}
