#pragma once
// Decides what the controller window's status display says: for each recording state a group
// of messages and the way the status cycle shows it (an animated cycle of the recording
// set-up while idle, a pending notice, time and amount side by side while recording, a paused
// notice, a progress bar while saving). The default session and the environment are read
// through SRStatusEnvironment, anew on every call. Main thread.

#include "Foundation/NotificationCenter.h"
#include "SRStatusCycle.h"

#include <functional>
#include <optional>
#include <string>

// What the idle display shows of the default session.
struct SRStatusSessionInfo {
    bool recFromMacAudio = false;
    bool recFromMicAudio = false;
    std::string inputDeviceName;
    std::string inputDeviceUID;
    int band = 1;             // 1 FM, anything else AM
    float station = 0;        // MHz on FM, kHz on AM
    std::string saveLocation; // "" folder, "library", "iPod", "device" or another value
    std::optional<std::string> playlist;
    std::string fileFormat; // "mov", "mpeg4", "aiff", "mp3"
    std::string compressorName;
    std::string settingsString;
};

struct SRStatusEnvironment {
    // The default session; none when there is none.
    std::function<std::optional<SRStatusSessionInfo>()> defaultSession;
    // Whether a device UID is the USB radio receiver's.
    std::function<bool(const std::string& uid)> isRadio;
    // The connected iPod's name; empty when none.
    std::function<std::string()> connectedIPod;
    std::function<bool()> isFirstRun;
    // The user's "animate the status display" setting (the user default "AnimateStatus" when
    // not given).
    std::function<bool()> animateStatus;
    // The translation of a key of the string table (the system's table when not given).
    std::function<std::string(const std::string&)> localized;
};

class SRStatusController {
public:
    SRStatusController(SRStatusCycle& indicator, SRStatusEnvironment environment);

    // After the window has loaded: empty texts, the idle display, and the launch observer.
    void awakeFromNib();
    void finishedLaunching();
    void defaultsUpdated();

    void setIdleState();
    void setPendingState();
    void setPausedState();
    void setRecordingState();
    void setSavingState();
    void setRecordingMessage(const std::string& time, const std::string& amount);

    void setProgress(float progress) { indicator_.setProgress(progress); }
    void setAnimationEnabled(bool enabled) { indicator_.setAnimationEnabled(enabled); }
    void cycleMessage() { indicator_.cycleMessage(); }
    void forceUpdate() { indicator_.forceUpdate(); }
    void dumpGroup(const std::shared_ptr<SRMessageGroup>& group) const { SRDumpGroup(group); }

    static std::shared_ptr<const SRTextAttributes> defaultAttributes();
    static std::shared_ptr<const SRTextAttributes> recordingAttributes();

    std::shared_ptr<SRMessageGroup> idleGroup() const;
    std::shared_ptr<SRMessageGroup> pendingSessionGroup() const;
    std::shared_ptr<SRMessageGroup> recordingGroup() const;
    std::shared_ptr<SRMessageGroup> pausedGroup() const;
    std::shared_ptr<SRMessageGroup> savingGroup() const;

    // The idle group's texts for a session (none: the empty destination, format and settings).
    std::vector<std::string> idleTexts(const std::optional<SRStatusSessionInfo>& session) const;

private:
    void showCycling(std::shared_ptr<SRMessageGroup> group);
    void stopCycle();
    std::string localized(const std::string& key) const;
    std::string destinationText(const SRStatusSessionInfo& session) const;
    bool animateSetting() const;
    // The width a resting line of the display has.
    float room() const;

    SRStatusCycle& indicator_;
    SRStatusEnvironment env_;
    std::string recordingMessage_;
    std::string amountMessage_;
    Foundation::ObserverToken launchObserver_;
    Foundation::ObserverToken defaultsObserver_;
};
