// Readying the audio input for a session, the device-alive listener, play-through and the
// equalizer window.
#include "SRRecController.h"

#include "Recording/AudioInput/SRPlayThruOutput.h"
#include "AudioInputTool/AudioInputUtils.h"
#include "Foundation/LocalizedString.h"
#include "Foundation/NumberConversion.h"
#include "Foundation/RunLoop.h"
#include "Foundation/Value.h"
#include "SRRecControllerNotifications.h"
#include "SRRecDefaultsKeys.h"
#include "Utils/SRAppServices.h"
#include "Utils/SRUtils.h"

using Foundation::localizedString;
using Foundation::NotificationCenter;

namespace {

AudioStreamBasicDescription standardFormat(Float64 rate) {
    // Native-endian float: the host is little-endian, and the graph works in its own order.
    return {rate, kAudioFormatLinearPCM, kAudioFormatFlagsNativeFloatPacked, 8, 1, 8, 2, 32, 0};
}

OSStatus findDevice(const std::string& uid, AudioDeviceID* device) {
    return uid == kSRDefaultDevice ? AI_GetDefaultDevice(device) : AI_GetDeviceWithUID(uid, device);
}

} // namespace

// Client data of one device-alive registration. Read-only once registered, so the listener
// may read it on the notification thread while the main thread holds it.
struct SRRecController::AliveRegistration {
    AudioDeviceID device = 0;
    SRRecController* controller = nullptr;
    std::weak_ptr<bool> controllerAlive;
    std::weak_ptr<AliveRegistration> self;
};

namespace {

// Called on the notification thread: hands the stop to the main thread, and only for the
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
        auto* registration = static_cast<SRRecController::AliveRegistration*>(clientData);
        std::weak_ptr<SRRecController::AliveRegistration> weak = registration->self;
        Foundation::performOnMainThread(
            [weak] {
                auto current = weak.lock();
                if (current && !current->controllerAlive.expired()) {
                    current->controller->deviceWentAway(current.get());
                }
            },
            false);
    }
    return status;
}

} // namespace

void SRRecController::deviceWentAway(const AliveRegistration* registration) {
    if (registration != mAliveRegistration.get()) {
        return; // an input that was replaced meanwhile
    }
    mAliveRegistration.reset();
    mInputDeviceGone = true;
    stopForVanishedSource();
}

void SRRecController::systemAudioWentAway() {
    if (mRecordingSession && mRecordingSession->recFromMacAudio()) {
        stopForVanishedSource();
    }
}

void SRRecController::stopForVanishedSource() {
    mStoppedByFault = mStoppedByFault || currentState() == krec || currentState() == kpas;
    stopRecording(nullptr);
}

void SRRecController::removeAliveListener() {
    if (!mAliveRegistration) {
        return;
    }
    AudioDeviceRemovePropertyListener(mAliveRegistration->device, 0, true,
                                      kAudioDevicePropertyDeviceIsAlive,
                                      RecController_DeviceAliveListener);
    // A call may still be on its way on the notification thread: keep its data alive.
    mRetiredRegistrations.push_back(std::move(mAliveRegistration));
}

OSStatus SRRecController::addAliveListener(AudioDeviceID device) {
    UInt32 size = 0;
    OSStatus status = AudioDeviceGetPropertyInfo(device, 0, true, kAudioDevicePropertyDeviceIsAlive,
                                                 &size, nullptr);
    if (status != noErr) {
        return status;
    }
    auto registration = std::make_shared<AliveRegistration>();
    registration->device = device;
    registration->controller = this;
    registration->controllerAlive = mAlive;
    registration->self = registration;
    status = AudioDeviceAddPropertyListener(device, 0, true, kAudioDevicePropertyDeviceIsAlive,
                                            RecController_DeviceAliveListener, registration.get());
    if (status == noErr) {
        mAliveRegistration = std::move(registration);
    }
    return status;
}

OSStatus SRRecController::readyAudioInputWithSession(const std::shared_ptr<SRSession>& session) {
    NotificationCenter::defaultCenter().post(kSRRecorderStopPlayThru);
    AudioStreamBasicDescription format = standardFormat(44100.0);
    if (mRecordingSession && mRecordingSession != session &&
        mRecordingSession->eventID().value_or("").empty()) {
        mRecordingSession->setStartDate(std::nullopt);
        mRecordingSession->setEndDate(std::nullopt);
    }
    mRecordingSession = session;
    const std::string uid = session->inputDeviceUID().value_or(kSRDefaultDevice);
    AudioDeviceID device = 0;
    OSStatus status = findDevice(uid, &device);
    if (status != noErr) {
        return status;
    }
    removeAliveListener();
    if (mAudioInput) {
        mAudioInput->stopOutput();
        mAudioInput->setDelegate(nullptr);
        mAudioInput.reset();
    }
    mAudioInput = std::make_shared<SRAudioInput>();
    mInputDeviceGone = false;
    if (!session->recFromMacAudio() && !session->recFromMicAudio()) {
        return 1;
    }
    SInt32 slot = -1;
    if (session->recFromMacAudio()) {
        status = mAudioInput->addAudioInput(0, 0, &format, &slot);
        if (status != noErr) {
            return status;
        }
    }
    status = noErr;
    if (session->recFromMicAudio()) {
        UInt32 source = session->inputDeviceSourceID();
        if (uid != kSRDefaultDevice && AI_GetDeviceWithUID(uid, &device) != noErr) {
            source = 0; // the device is gone: the default input stands in
            OSStatus found = AI_GetDefaultDevice(&device);
            if (found != noErr) {
                return found;
            }
        }
        OSStatus added = mAudioInput->addAudioInput(device, source, &format, &slot);
        if (added != noErr) {
            return added;
        }
        status = addAliveListener(device);
    }
    if (format.mSampleRate > 48000.0) {
        format = standardFormat(48000.0);
    } else if (format.mChannelsPerFrame != 2 ||
               format.mFormatFlags != standardFormat(0).mFormatFlags) {
        // The graph mixes every source to stereo float, and the recorder takes stereo float: a
        // mono or integer device keeps only its rate.
        format = standardFormat(format.mSampleRate);
    }
    OSStatus graph = mAudioInput->createGraph(format, false);
    if (graph != noErr) {
        return graph;
    }
    auto& prefs = defaults();
    std::optional<std::string> playThruUID = prefs.stringForKey(kSRPlayThruDeviceUID);
    if (!playThruUID) {
        prefs.setObject(kSRPlayThruDeviceUID, kSRDefaultDevice);
        prefs.setObject(kSRPlayThruDeviceSourceID, 0);
        playThruUID = kSRDefaultDevice;
    }
    SRPlayThruOutput output;
    if (OSStatus found = SRFindPlayThruOutput(playThruUID, &output); found != noErr) {
        return found;
    }
    // The stored source belongs to the stored device; the default output plays its own. A source
    // ID no 32-bit data source can have means none.
    UInt32 outputSource =
        Foundation::checkedNumber<UInt32>(prefs.integerForKey(kSRPlayThruDeviceSourceID))
            .value_or(0);
    if (output.missing != noErr) {
        status = output.missing;
        outputSource = 0;
        SRAppServices::shared().logWarning(localizedString(kSRPlayThruOutputUnavailableTitle),
                                           localizedString(kSRPlayThruOutputUnavailableMessage));
    }
    mAudioInput->initPlayThru(output.device, outputSource);
    if (!mEqualizerController) {
        mEqualizerController = mUI->makeEqualizerWindow();
    }
    if (mEqualizerController) {
        mEqualizerController->setManualEQ(session->manualEQ());
        mEqualizerController->loadPresetWithName(session->eq().value_or(""), true);
        mEqualizerController->setEQEnabled(session->eqEnabled());
        mEqualizerController->setPlayThruEnabled(session->recFromMicAudio() &&
                                                 !session->recFromMacAudio());
    }
    mInitialLoadDone = true;
    return status;
}

void SRRecController::updateAudioInput() {
    // The running recording keeps its input and an armed or queued session keeps its own;
    // closing the recording (or the stop of the armed session) readies the new defaults.
    if (currentState() != kidl) {
        return;
    }
    readyAudioInputWithSession(defaultSession());
}

void SRRecController::startPlayThru() {
    if (!mAudioInput) {
        readyAudioInputWithSession(defaultSession());
    }
    if (mRecordingSession) {
        tuneRadioFor(*mRecordingSession);
        // The device is at the session's level before it captures its first frame.
        applyGainOf(*mRecordingSession);
    }
    // An input whose readying failed has no graph: nothing would take what its devices capture.
    if (!mAudioInput->isRunning() && mAudioInput->hasGraph()) {
        mAudioInput->startAllInput();
        mAudioInput->startOutput(nullptr, nullptr);
    }
    mAudioInput->startPlayThru();
    NotificationCenter::defaultCenter().post(kSRRecorderPlayThruStarted);
    if (mEqualizerController) {
        mEqualizerController->setPlayingThru(true);
    }
}

void SRRecController::stopPlayThru() {
    if (mAudioInput) {
        mAudioInput->stopPlayThru();
        // A recording keeps its input, paused or not: its resume takes audio again at once.
        const SRRecState state = currentState();
        if (!((state == krec || state == kpas) && mAudioInput->isRunning())) {
            mAudioInput->stopAllInput();
            mAudioInput->stopOutput();
        }
    }
    NotificationCenter::defaultCenter().post(kSRRecorderPlayThruStopped);
    if (mEqualizerController) {
        mEqualizerController->setPlayingThru(false);
    }
    mRadioSharkController->setRedLight(false);
}

void SRRecController::showEqualizer() {
    if (!mEqualizerController) {
        mEqualizerController = mUI->makeEqualizerWindow();
    }
    if (mEqualizerController) {
        mEqualizerController->show();
    }
}

void SRRecController::eqUpdated(const Foundation::Dictionary* settings) {
    if (settings == nullptr || !mAudioInput) {
        return;
    }
    const Foundation::Value* enabled = settings->find(kSREQEnabled);
    const bool on = enabled && enabled->boolean().value_or(false);
    mAudioInput->setEQEnabled(on);
    const auto gains = SRUtils::floatsForKey(*settings, kSR_EQ_Cur_Settings);
    if (!on || !gains) {
        return;
    }
    mAudioInput->adjustEQ(*gains);
}
