#include "SRRecInputReadying.h"

#include "AudioInputTool/AudioInputUtils.h"
#include "Foundation/LocalizedString.h"
#include "Foundation/NumberConversion.h"
#include "Foundation/RunLoop.h"
#include "Foundation/Value.h"
#include "Recording/AudioInput/SRPlayThruOutput.h"
#include "SRRecDefaultsKeys.h"
#include "Utils/SRAppServices.h"

using Foundation::localizedString;

namespace {

AudioStreamBasicDescription standardFormat(Float64 rate) {
    // Native-endian float: the host is little-endian, and the graph works in its own order.
    return {rate, kAudioFormatLinearPCM, kAudioFormatFlagsNativeFloatPacked, 8, 1, 8, 2, 32, 0};
}

OSStatus findDevice(const std::string& uid, AudioDeviceID* device) {
    return uid == kSRDefaultDevice ? AI_GetDefaultDevice(device) : AI_GetDeviceWithUID(uid, device);
}

// The format the graph works in for what the devices offer.
AudioStreamBasicDescription graphFormat(const AudioStreamBasicDescription& format) {
    if (format.mSampleRate > 48000.0) {
        return standardFormat(48000.0);
    }
    if (format.mChannelsPerFrame != 2 || format.mFormatFlags != standardFormat(0).mFormatFlags) {
        // The graph mixes every source to stereo float, and the recorder takes stereo float: a
        // mono or integer device keeps only its rate.
        return standardFormat(format.mSampleRate);
    }
    return format;
}

} // namespace

// Client data of one device-alive registration. Read-only once registered, so the listener
// may read it on the notification thread while the main thread holds it.
struct SRRecInputReadying::AliveRegistration {
    AudioDeviceID device = 0;
    SRRecInputReadying* readying = nullptr;
    std::weak_ptr<bool> readyingAlive;
    std::weak_ptr<AliveRegistration> self;
};

namespace {

// Called on the notification thread: hands the news to the main thread, and only for the
// input this registration was made for.
OSStatus RecController_DeviceAliveListener(AudioDeviceID device, UInt32 channel, Boolean isInput,
                                           AudioDevicePropertyID property, void* clientData) {
    UInt32 alive = 0;
    UInt32 size = sizeof alive;
    if (AudioDeviceGetProperty(device, 0, true, kAudioDevicePropertyDeviceIsAlive, &size, &alive) ==
            noErr &&
        alive != 0) {
        return noErr; // still there
    }
    OSStatus status = AudioDeviceRemovePropertyListener(device, channel, isInput, property,
                                                        RecController_DeviceAliveListener);
    if (status == noErr) {
        auto* registration = static_cast<SRRecInputReadying::AliveRegistration*>(clientData);
        std::weak_ptr<SRRecInputReadying::AliveRegistration> weak = registration->self;
        Foundation::performOnMainThread(
            [weak] {
                auto current = weak.lock();
                if (current && !current->readyingAlive.expired()) {
                    current->readying->deviceWentAway(current.get());
                }
            },
            false);
    }
    return status;
}

} // namespace

SRRecInputReadying::SRRecInputReadying(Foundation::UserDefaults& defaults,
                                       std::function<void()> wentAway)
    : mDefaults(defaults), mWentAway(std::move(wentAway)), mAlive(std::make_shared<bool>(true)) {}

SRRecInputReadying::~SRRecInputReadying() {
    *mAlive = false;
    stopWatching();
}

void SRRecInputReadying::deviceWentAway(const AliveRegistration* registration) {
    if (registration != mAliveRegistration.get()) {
        return; // an input that was replaced meanwhile
    }
    mAliveRegistration.reset();
    mDeviceGone = true;
    mWentAway();
}

void SRRecInputReadying::stopWatching() {
    if (!mAliveRegistration) {
        return;
    }
    AudioDeviceRemovePropertyListener(mAliveRegistration->device, 0, true,
                                      kAudioDevicePropertyDeviceIsAlive,
                                      RecController_DeviceAliveListener);
    // A call may still be on its way on the notification thread: keep its data alive.
    mRetiredRegistrations.push_back(std::move(mAliveRegistration));
}

OSStatus SRRecInputReadying::watch(AudioDeviceID device) {
    UInt32 size = 0;
    OSStatus status = AudioDeviceGetPropertyInfo(device, 0, true, kAudioDevicePropertyDeviceIsAlive,
                                                 &size, nullptr);
    if (status != noErr) {
        return status;
    }
    auto registration = std::make_shared<AliveRegistration>();
    registration->device = device;
    registration->readying = this;
    registration->readyingAlive = mAlive;
    registration->self = registration;
    status = AudioDeviceAddPropertyListener(device, 0, true, kAudioDevicePropertyDeviceIsAlive,
                                            RecController_DeviceAliveListener, registration.get());
    if (status == noErr) {
        mAliveRegistration = std::move(registration);
    }
    return status;
}

SRRecInputReadying::Result SRRecInputReadying::ready(const SRSession& session,
                                                     std::shared_ptr<SRAudioInput>& input) {
    const std::string uid = session.inputDeviceUID().value_or(kSRDefaultDevice);
    AudioDeviceID device = 0;
    if (OSStatus status = findDevice(uid, &device); status != noErr) {
        return {status, false};
    }
    stopWatching();
    if (input) {
        input->stopOutput();
        input->setDelegate(nullptr);
        input.reset();
    }
    input = std::make_shared<SRAudioInput>();
    mDeviceGone = false;
    if (!session.recFromMacAudio() && !session.recFromMicAudio()) {
        return {1, false};
    }
    AudioStreamBasicDescription format = standardFormat(44100.0);
    OSStatus status = noErr; // a device that cannot be watched still records
    if (OSStatus added = addSources(session, device, *input, &format, &status); added != noErr) {
        return {added, false};
    }
    if (OSStatus graph = input->createGraph(graphFormat(format), false); graph != noErr) {
        return {graph, false};
    }
    if (OSStatus found = addPlayThruOutput(*input, &status); found != noErr) {
        return {found, false};
    }
    mReadiedOnce = true;
    return {status, true};
}

OSStatus SRRecInputReadying::addSources(const SRSession& session, AudioDeviceID device,
                                        SRAudioInput& input, AudioStreamBasicDescription* format,
                                        OSStatus* watchStatus) {
    SInt32 slot = -1;
    if (session.recFromMacAudio()) {
        if (OSStatus status = input.addAudioInput(0, 0, format, &slot); status != noErr) {
            return status;
        }
    }
    if (!session.recFromMicAudio()) {
        return noErr;
    }
    const std::string uid = session.inputDeviceUID().value_or(kSRDefaultDevice);
    UInt32 source = session.inputDeviceSourceID();
    if (uid != kSRDefaultDevice && AI_GetDeviceWithUID(uid, &device) != noErr) {
        source = 0; // the device is gone: the default input stands in
        if (OSStatus found = AI_GetDefaultDevice(&device); found != noErr) {
            return found;
        }
    }
    if (OSStatus added = input.addAudioInput(device, source, format, &slot); added != noErr) {
        return added;
    }
    *watchStatus = watch(device);
    return noErr;
}

OSStatus SRRecInputReadying::addPlayThruOutput(SRAudioInput& input, OSStatus* missing) {
    std::optional<std::string> playThruUID = mDefaults.stringForKey(kSRPlayThruDeviceUID);
    if (!playThruUID) {
        mDefaults.setObject(kSRPlayThruDeviceUID, kSRDefaultDevice);
        mDefaults.setObject(kSRPlayThruDeviceSourceID, 0);
        playThruUID = kSRDefaultDevice;
    }
    SRPlayThruOutput output;
    if (OSStatus found = SRFindPlayThruOutput(playThruUID, &output); found != noErr) {
        return found;
    }
    // The stored source belongs to the stored device; the default output plays its own. A source
    // ID no 32-bit data source can have means none.
    UInt32 outputSource =
        Foundation::checkedNumber<UInt32>(mDefaults.integerForKey(kSRPlayThruDeviceSourceID))
            .value_or(0);
    if (output.missing != noErr) {
        *missing = output.missing;
        outputSource = 0;
        SRAppServices::shared().logWarning(localizedString(kSRPlayThruOutputUnavailableTitle),
                                           localizedString(kSRPlayThruOutputUnavailableMessage));
    }
    input.initPlayThru(output.device, outputSource);
    return noErr;
}
