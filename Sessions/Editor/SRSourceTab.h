#pragma once
// The session editor's source tab: system audio, an input device (with an optional data
// source) or both, the input gain, the silence trim and, for the USB radio, its station. Every
// control writes into the edited session at once and restarts the meters where the sources
// changed. Main thread.

#include "CoreAudio/AudioHardware.h"
#include "Foundation/UserDefaults.h"
#include "SessionModel/SRSession.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class SREditorMeters;

class SRSourceTab {
public:
    enum SourceTag : int { kMacAudio = 1001, kInputDevice = 1002, kBoth = 1003 };
    static constexpr int kHeadingTag = -1;

    // One item of the device pop-up. The first two items are the fixed ones: the default
    // input device (with its dictionary) and the separator under it.
    struct DeviceItem {
        std::string title;
        bool hasDictionary = false;
        std::string uid;
        std::uint32_t sourceID = 0;
        bool enabled = true;
        int tag = 0;
        int indentation = 0;
        bool separator = false;
    };

    struct Display {
        std::array<bool, 3> sourceItemEnabled{true, true, true};
        std::optional<int> sourceIndex;
        std::optional<std::size_t> deviceIndex;
        bool deviceViewShown = false;
        bool radioViewShown = false; // the radio view instead of the gain and trim controls
        bool playThruEnabled = false;
        bool playThruChecked = false;
        bool gainEnabled = false;
        float gain = 0;
        std::string gainReadout; // the gain in decibels beside the slider (gainReadout())
        float trimSliderValue = 0;
        bool trimEnabled = false;
        std::uint32_t trimMethodTag = 0;
        bool quitOnStop = false;
    };

    struct Hooks {
        std::function<void()> refreshAll;    // every tab shows the session again
        std::function<void()> sizeSourceTab; // the window takes the source tab's height
        std::function<bool()> kextAvailable; // the system-audio source can be used
        // Logs a warning in the error log.
        std::function<void(const std::string& title, const std::string& message)> logWarning;
        // Shows the radio warning; answers OK, and *doNotShowAgain the check box.
        std::function<bool(bool* doNotShowAgain)> radioWarningDialog;
        // The equalizer is told whether play-through can be offered.
        std::function<void(bool)> playThruAvailable;
    };

    SRSourceTab(Foundation::UserDefaults& defaults, SREditorMeters& meters, Hooks hooks,
                std::string defaultDeviceTitle = "Default Input Device");

    void setSession(SRSession* session) { mSession = session; }

    // The input's volume at a gain (the session's scale) on a device of that decibel range, as
    // the gain slider's readout shows it: by the gain law of the input (AI_GainOfLevel), 50 is
    // the normal level, "0.0 dB"; above it up to the range's top ("+11.1 dB" on the sound
    // server's scale), below it down to "−∞ dB" at 0. Empty without a range.
    static std::string gainReadout(float gain, const std::optional<AudioValueRange>& range);

    // Rebuilds the device pop-up from the input devices and their data sources.
    void updateAudioDeviceMenu();
    const std::vector<DeviceItem>& deviceMenu() const { return mDevices; }
    // Shows the session (falling back to the default device when its device is not listed).
    Display updateSourceTab();

    // Control actions.
    void changeInputSource(int tag);
    void changeInputDevice(std::optional<std::size_t> index);
    void adjustGain(float value);
    void adjustTrim(float value);
    void changeTrimMethod(std::uint32_t tag);
    void updateRadio(float station, std::uint32_t band);
    // Play-through box.
    void playThru(bool checked);

    // YES when the radio may be selected (the warning accepted or switched off).
    bool showRadioSharkWarning();
    // Whether the session's device is the USB radio.
    bool recordsRadio() const;

    static const char* kRadioWarningTitle;
    static const char* kRadioWarningMessage;
    static const char* kRadioWarningCheckBox;

private:
    Foundation::UserDefaults& mDefaults;
    SREditorMeters& mMeters;
    Hooks mHooks;
    SRSession* mSession = nullptr;
    std::vector<DeviceItem> mDevices;
    std::string mDefaultDeviceTitle;
};
