#pragma once
// The session editor's live input: an audio input engine of its own, built from the edited
// session's sources, whose levels two meters show every 0.06 s and which can play the input
// through to the chosen output device. Falls back to the default input device by itself when
// the metered device goes away. Main thread unless a function says otherwise.

#include "Recording/AudioInput/SRAudioInput.h"
#include "CoreAudio/AudioHardware.h"
#include "Foundation/Timer.h"
#include "Foundation/UserDefaults.h"
#include "SessionModel/SRSession.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class SRLevelMeterView;

class SREditorMeters {
public:
    static constexpr double kMeterInterval = 0.06;
    static constexpr float kMeterMaximum = 1.16f;

    // Tunes the USB radio to a frequency code (of SRUtils::sharkFrequency) and band.
    using RadioTuner = std::function<void(std::int32_t frequency, std::int32_t band)>;

    explicit SREditorMeters(Foundation::UserDefaults& defaults);
    ~SREditorMeters();
    SREditorMeters(const SREditorMeters&) = delete;
    SREditorMeters& operator=(const SREditorMeters&) = delete;

    // The session being edited (not owned; nullptr while none is held).
    void setSession(SRSession* session) { mSession = session; }
    // The two meters (not owned; either may be nullptr).
    void setMeters(SRLevelMeterView* left, SRLevelMeterView* right);
    // Called after the device went away and the meters were restarted on the default input.
    void setRefreshAll(std::function<void()> refresh) { mRefreshAll = std::move(refresh); }
    // Told whether play-through runs (the editor's equalizer).
    void setPlayingThruObserver(std::function<void(bool)> observer) {
        mPlayingThruObserver = std::move(observer);
    }
    // Where warnings for the user go (the editor's error log).
    void setLogWarning(std::function<void(const std::string&, const std::string&)> log) {
        mLogWarning = std::move(log);
    }
    // Replaces the USB radio control (made on first use otherwise).
    void setRadioTuner(RadioTuner tuner) { mTuner = std::move(tuner); }

    // (Re)starts the meters for the session's sources: 0, or the status of the step that
    // failed (a start that fails part way leaves what it started until stopGainMeters).
    OSStatus runGainMeters();
    void stopGainMeters();
    bool runningGainMeters() const { return mAudioInput != nullptr; }
    bool timerRunning() const { return mMetersTimer && mMetersTimer->isValid(); }
    // Whether the metered device's input gain can be set (the gain slider follows it).
    bool gainSupported() const { return mGainSupported; }
    // The input volume range in decibels, which the gain runs over, of the metered device (or,
    // before the meters run, of the session's); none when its gain cannot be set.
    std::optional<AudioValueRange> gainRange() const;
    SRAudioInput* audioInput() const { return mAudioInput.get(); }

    // One meter update.
    void updateMeters();

    // Play-through; the box state is what the check box shows.
    void startPlayThru();
    void stopPlayThru();
    bool isPlayingThru() const;
    bool playThruBoxChecked() const { return mPlayThruBoxChecked; }

    // The gain slider moved (the session's scale, 0 to SRSession::kMaxGain): the devices follow
    // at once.
    void setGain(float gain);
    // Retunes the radio while playing through (the session's station and band).
    void retuneRadio();
    // The equalizer changed: "SREQEnabled" and "SR_EQ_Cur_Settings" of the update.
    void eqUpdated(const Foundation::Dictionary* update);

    // The metered device went away: the session falls back to the default input device.
    void currentDeviceRemoved();

private:
    class Delegate;
    OSStatus addDevice(AudioStreamBasicDescription* format, SInt32* slot);
    // The session's input device: its own, else (unset or gone) the default input.
    OSStatus sessionDevice(AudioDeviceID* device) const;
    // The play-through output: the stored one, or the default output when it is gone (missing
    // gets the failed lookup, and the user is told). A failure to find any output is returned.
    OSStatus preparePlayThru(OSStatus* missing);
    void watchDevice(AudioDeviceID device, OSStatus* status);
    void unwatchDevice();
    void tuneRadio();
    // Called on the notification thread.
    static OSStatus deviceAliveListener(AudioDeviceID device, UInt32 channel, Boolean isInput,
                                        AudioDevicePropertyID property, void* clientData);
    void deviceAliveChanged(std::uint64_t registration);

    Foundation::UserDefaults& mDefaults;
    SRSession* mSession = nullptr;
    SRLevelMeterView* mLeftMeter = nullptr;
    SRLevelMeterView* mRightMeter = nullptr;
    std::function<void()> mRefreshAll;
    std::function<void(bool)> mPlayingThruObserver;
    std::function<void(const std::string&, const std::string&)> mLogWarning;
    RadioTuner mTuner;
    std::unique_ptr<SRAudioInput> mAudioInput;
    std::shared_ptr<Foundation::Timer> mMetersTimer;
    bool mGainSupported = false;
    std::optional<AudioValueRange> mGainRange;
    bool mPlayThruBoxChecked = false;
    // The live device-alive registration: its number (0: none) and device.
    std::uint64_t mRegistration = 0;
    AudioDeviceID mWatchedDevice = 0;
};
