#include "SREditorMeters.h"

#include "AudioInputTool/AudioInputUtils.h"
#include "Foundation/NumberConversion.h"
#include "Foundation/RunLoop.h"
#include "Foundation/Value.h"
#include "Recording/AudioInput/SRPlayThruOutput.h"
#include "Recording/Radio/RSSDKController.h"
#include "Recording/SRRecControllerNotifications.h"
#include "Recording/SRRecDefaultsKeys.h"
#include "SRLevelMeterView.h"
#include "SessionModel/SRSession.h"
#include "Utils/SRUtils.h"

#include <map>
#include <mutex>

namespace {

// The input volume range of the device's first channel (the master first) that has one.
std::optional<AudioValueRange> volumeRangeOf(AudioDeviceID device) {
    UInt32 channels = 0;
    if (AI_GetNumChannels(device, &channels) != noErr)
        return std::nullopt;
    for (UInt32 channel = 0; channel <= channels; ++channel) {
        AudioValueRange range{};
        UInt32 size = sizeof range;
        if (AudioDeviceGetProperty(device, channel, true, kAudioDevicePropertyVolumeRangeDecibels,
                                   &size, &range) == noErr)
            return range;
    }
    return std::nullopt;
}

// Device-alive registrations by number. The listener's client data is the number, never the
// meters' address, so a late call after a stop or a restart finds nothing and does nothing.
struct Registrations {
    std::mutex lock;
    std::uint64_t next = 1;
    std::map<std::uint64_t, SREditorMeters*> live;
};

Registrations& registrations() {
    static Registrations r;
    return r;
}

AudioStreamBasicDescription meterFormat() {
    AudioStreamBasicDescription format{};
    format.mSampleRate = 44100.0;
    format.mFormatID = kAudioFormatLinearPCM;
    // Floating point in the host's own byte order: the graph works on native samples only.
    format.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagsNativeEndian;
    format.mBytesPerPacket = 8;
    format.mFramesPerPacket = 1;
    format.mBytesPerFrame = 8;
    format.mChannelsPerFrame = 2;
    format.mBitsPerChannel = 32;
    return format;
}

} // namespace

// The engine's delegate: the meters read the engine's levels, so each buffer is dropped.
class SREditorMeters::Delegate : public SRAudioInputDelegate {
public:
    // Called on the feeder thread; touches nothing.
    OSStatus processAudioBuffer(const void*, UInt32) override { return 0; }
};

SREditorMeters::SREditorMeters(Foundation::UserDefaults& defaults) : mDefaults(defaults) {}

SREditorMeters::~SREditorMeters() {
    stopGainMeters();
}

void SREditorMeters::setMeters(SRLevelMeterView* left, SRLevelMeterView* right) {
    mLeftMeter = left;
    mRightMeter = right;
    for (SRLevelMeterView* meter : {mLeftMeter, mRightMeter})
        if (meter != nullptr)
            meter->setRange(0.0f, kMeterMaximum);
}

OSStatus SREditorMeters::sessionDevice(AudioDeviceID* device) const {
    const std::string uid = mSession->inputDeviceUID().value_or(kSRDefaultDevice);
    if (uid == kSRDefaultDevice || AI_GetDeviceWithUID(uid, device) != noErr || *device == 0)
        return AI_GetDefaultDevice(device);
    return noErr;
}

std::optional<AudioValueRange> SREditorMeters::gainRange() const {
    if (mAudioInput)
        return mGainRange;
    // Before the meters run, the device they will meter.
    AudioDeviceID device = 0;
    if (mSession == nullptr || !mSession->recFromMicAudio() || sessionDevice(&device) != noErr ||
        !AI_SupportsGain(device))
        return std::nullopt;
    return volumeRangeOf(device);
}

OSStatus SREditorMeters::addDevice(AudioStreamBasicDescription* format, SInt32* slot) {
    AudioDeviceID device = 0;
    if (const OSStatus status = sessionDevice(&device); status != noErr)
        return status;
    OSStatus status =
        mAudioInput->addAudioInput(device, mSession->inputDeviceSourceID(), format, slot);
    if (status != noErr)
        return status;
    mGainSupported = AI_SupportsGain(device);
    mGainRange = mGainSupported ? volumeRangeOf(device) : std::nullopt;
    watchDevice(device, &status);
    return status;
}

void SREditorMeters::watchDevice(AudioDeviceID device, OSStatus* status) {
    UInt32 size = 0;
    OSStatus info = AudioDeviceGetPropertyInfo(device, 0, true, kAudioDevicePropertyDeviceIsAlive,
                                               &size, nullptr);
    if (info != noErr) {
        *status = info;
        return;
    }
    std::uint64_t number = 0;
    {
        auto& r = registrations();
        std::lock_guard guard(r.lock);
        number = r.next++;
        r.live[number] = this;
    }
    const OSStatus added = AudioDeviceAddPropertyListener(
        device, 0, true, kAudioDevicePropertyDeviceIsAlive, deviceAliveListener,
        reinterpret_cast<void*>(std::uintptr_t(number)));
    if (added != noErr) {
        auto& r = registrations();
        std::lock_guard guard(r.lock);
        r.live.erase(number);
        *status = added;
        return;
    }
    mRegistration = number;
    mWatchedDevice = device;
}

void SREditorMeters::unwatchDevice() {
    if (mRegistration == 0)
        return;
    {
        auto& r = registrations();
        std::lock_guard guard(r.lock);
        r.live.erase(mRegistration);
    }
    AudioDeviceRemovePropertyListener(mWatchedDevice, 0, true, kAudioDevicePropertyDeviceIsAlive,
                                      deviceAliveListener);
    mRegistration = 0;
    mWatchedDevice = 0;
}

OSStatus SREditorMeters::preparePlayThru(OSStatus* missing) {
    SRPlayThruOutput output;
    if (OSStatus status =
            SRFindPlayThruOutput(mDefaults.stringForKey(kSRSelectedPlayThruDeviceUID), &output);
        status != noErr)
        return status;
    // The stored source belongs to the stored device; the default output plays its own.
    auto source = Foundation::checkedNumber<UInt32>(
                      mDefaults.integerForKey(kSRSelectedPlayThruDeviceSourceID))
                      .value_or(0);
    if (output.missing != noErr) {
        *missing = output.missing;
        source = 0;
        if (mLogWarning)
            mLogWarning(kSRPlayThruOutputUnavailableTitle, kSRPlayThruOutputUnavailableMessage);
    }
    mAudioInput->initPlayThru(output.device, source);
    return noErr;
}

OSStatus SREditorMeters::runGainMeters() {
    stopGainMeters();
    if (mSession == nullptr)
        return noErr;
    AudioStreamBasicDescription format = meterFormat();
    mAudioInput = std::make_unique<SRAudioInput>();
    mGainSupported = false;
    mGainRange.reset();
    OSStatus remembered = noErr;
    SInt32 macSlot = -1;
    SInt32 deviceSlot = -1;
    if (mSession->recFromMacAudio()) {
        const OSStatus status = mAudioInput->addAudioInput(0, 0, &format, &macSlot);
        if (status != noErr)
            return status;
    }
    if (mSession->recFromMicAudio()) {
        remembered = addDevice(&format, &deviceSlot);
        if (deviceSlot < 0)
            return remembered;
        // The meters show what a recording of the session would take: the device at the
        // session's gain, as the recording sets it, before its first frame is metered.
        if (mGainSupported)
            setGain(mSession->gain());
    }
    if (OSStatus status = mAudioInput->createGraph(format, false); status != noErr)
        return status;
    if (OSStatus status = preparePlayThru(&remembered); status != noErr)
        return status;
    // System audio that cannot be captured meters as silence beside the device; the source tab
    // tells of a missing system-audio service itself.
    for (SInt32 slot : {macSlot, deviceSlot})
        if (slot >= 0)
            if (OSStatus status = mAudioInput->startInput(UInt32(slot));
                status != noErr && slot != macSlot)
                return status;
    if (OSStatus status = mAudioInput->startOutput(std::make_shared<Delegate>(), nullptr);
        status != noErr)
        return status;
    mMetersTimer =
        Foundation::RunLoop::main().scheduleTimer(kMeterInterval, true, Foundation::kCommonModes,
                                                  [this](Foundation::Timer&) { updateMeters(); });
    for (SRLevelMeterView* meter : {mLeftMeter, mRightMeter})
        if (meter != nullptr)
            meter->startAnimation();
    return remembered;
}

void SREditorMeters::stopGainMeters() {
    unwatchDevice();
    if (mAudioInput) {
        mAudioInput->stopPlayThru();
        mAudioInput->stopOutput();
        mAudioInput->stopAllInput();
        mAudioInput.reset();
    }
    if (mMetersTimer) {
        mMetersTimer->invalidate();
        mMetersTimer.reset();
    }
    for (SRLevelMeterView* meter : {mLeftMeter, mRightMeter})
        if (meter != nullptr)
            meter->stopAnimation();
}

void SREditorMeters::updateMeters() {
    if (mSession == nullptr || !mAudioInput)
        return;
    const float mark = mSession->trimMethod() == 0 ? 0.0f : mSession->trimLevel();
    const float levels[] = {mAudioInput->leftLevel(), mAudioInput->rightLevel()};
    SRLevelMeterView* meters[] = {mLeftMeter, mRightMeter};
    for (int i = 0; i < 2; ++i) {
        if (meters[i] == nullptr)
            continue;
        meters[i]->setLowLevelMark(mark);
        meters[i]->setLevel(levels[i]);
        meters[i]->setNeedsDisplay();
    }
}

void SREditorMeters::tuneRadio() {
    if (!mTuner) {
        auto radio = std::make_shared<RSSDKController>();
        mTuner = [radio](std::int32_t frequency, std::int32_t band) {
            radio->setFrequency(frequency, band);
        };
    }
    mTuner(SRUtils::sharkFrequency(mSession->station(), mSession->band()),
           std::int32_t(mSession->band()));
}

void SREditorMeters::startPlayThru() {
    if (mSession != nullptr && mAudioInput) {
        const auto uid = mSession->inputDeviceUID();
        if (uid && SRUtils::isRadioShark(&*uid))
            tuneRadio();
        mAudioInput->startPlayThru();
    }
    if (mPlayingThruObserver)
        mPlayingThruObserver(true);
    mPlayThruBoxChecked = true;
}

void SREditorMeters::stopPlayThru() {
    if (mAudioInput)
        mAudioInput->stopPlayThru();
    if (mPlayingThruObserver)
        mPlayingThruObserver(false);
    mPlayThruBoxChecked = false;
}

bool SREditorMeters::isPlayingThru() const {
    return mAudioInput && mAudioInput->isPlayingThru();
}

void SREditorMeters::setGain(float gain) {
    if (mAudioInput)
        mAudioInput->setLevel(SRSession::deviceLevel(gain));
}

void SREditorMeters::retuneRadio() {
    if (mSession != nullptr && isPlayingThru())
        tuneRadio();
}

void SREditorMeters::eqUpdated(const Foundation::Dictionary* update) {
    if (update == nullptr || !mAudioInput)
        return;
    const Foundation::Value* enabled = update->find(kSREQEnabled);
    const bool on = enabled != nullptr && enabled->boolean().value_or(false);
    mAudioInput->setEQEnabled(on);
    const Foundation::Value* bands = update->find(kSR_EQ_Cur_Settings);
    if (!on || bands == nullptr || bands->array() == nullptr)
        return;
    std::vector<Float32> values;
    for (const Foundation::Value& v : *bands->array())
        values.push_back(Float32(v.number().value_or(0.0)));
    mAudioInput->adjustEQ(values);
}

void SREditorMeters::currentDeviceRemoved() {
    stopGainMeters();
    if (mSession == nullptr)
        return;
    mSession->setInputDeviceUID(std::string(kSRDefaultDevice));
    mSession->setInputDeviceSourceID(0);
    runGainMeters();
    if (mRefreshAll)
        mRefreshAll();
}

OSStatus SREditorMeters::deviceAliveListener(AudioDeviceID, UInt32, Boolean, AudioDevicePropertyID,
                                             void* clientData) {
    const auto number = std::uint64_t(reinterpret_cast<std::uintptr_t>(clientData));
    Foundation::performOnMainThread(
        [number] {
            SREditorMeters* owner = nullptr;
            {
                auto& r = registrations();
                std::lock_guard guard(r.lock);
                auto it = r.live.find(number);
                if (it != r.live.end())
                    owner = it->second;
            }
            if (owner != nullptr)
                owner->deviceAliveChanged(number);
        },
        false);
    return noErr;
}

void SREditorMeters::deviceAliveChanged(std::uint64_t registration) {
    if (registration != mRegistration)
        return;
    {
        auto& r = registrations();
        std::lock_guard guard(r.lock);
        r.live.erase(mRegistration);
    }
    const OSStatus removed = AudioDeviceRemovePropertyListener(
        mWatchedDevice, 0, true, kAudioDevicePropertyDeviceIsAlive, deviceAliveListener);
    mRegistration = 0;
    mWatchedDevice = 0;
    if (removed == noErr)
        currentDeviceRemoved();
}
