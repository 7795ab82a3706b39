#pragma once
// The recording action: has the running application "Sonarel Pro" record a chosen source in
// a chosen format into a chosen folder for a set time, and hands the saved file's path to the
// next action. It talks to the application only through scripts. Its settings live in the
// parameters dictionary; its menus and time entry are plain objects that its view shows.
// Main thread, except runWithInput (the host's worker thread).

#include "AppleScript/AppleEventDescriptor.h"
#include "Automator/AMBundleAction.h"
#include "Foundation/Date.h"
#include "Foundation/Lock.h"
#include "Foundation/Timer.h"
#include "RecordAction/RAPopUpMenu.h"
#include "Sessions/TimeView/SRTimeView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class NSAppleScript;

inline constexpr const char* kRecordSourceKey = "RecordSource";
inline constexpr const char* kRecordFormatKey = "RecordFormat";
inline constexpr const char* kSavePathKey = "SavePath";
inline constexpr const char* kRecordDurationKey = "RecordDuration";

inline constexpr const char* kMacAudioOutputSource = "Mac Audio Output";
inline constexpr const char* kDefaultInputDeviceSource = "Default Input Device";

// How long after the stop script the action keeps asking for the new recording's path,
// beyond the recording's own duration.
inline constexpr double kSavedPathGraceSeconds = 60.0;

class RecordAction : public Automator::AMBundleAction {
public:
    RecordAction();
    ~RecordAction() override;

    Foundation::Dictionary defaultParameters() const override;
    void awakeFromNib() override;
    // Called on the host's worker thread: the busy check, the start script, the wait for the
    // stop timer (made on the main thread), the stop script and the wait for the saved path.
    Foundation::Array runWithInput(const Foundation::Array& input,
                                   Automator::AMBundleAction* fromAction,
                                   Foundation::Dictionary* errorInfo) override;
    Automator::AMViewProvider* viewProvider() override { return mViewProvider.get(); }
    void setViewProvider(std::unique_ptr<Automator::AMViewProvider> provider) {
        mViewProvider = std::move(provider);
    }

    // The parameters.
    std::string source() const;
    void setSource(const std::string& source);
    std::string format() const;
    void setFormat(const std::string& format);
    std::string saveLocation() const;
    // The save location's parameter as the user typed it; empty when none is stored.
    std::string saveLocationText() const;
    void setSaveLocation(const std::string& location);
    double duration() const;
    void setDuration(double seconds);
    // The UID to look for among the application's sources: the default input device's UID
    // for "Default Input Device" (the source itself when that cannot be found), else the
    // source unchanged. Any thread.
    std::string sourceUID() const;

    // Set-up of the menus and the time entry from the parameters.
    void setInitialValues();
    void updateAudioDeviceMenu();
    void updateFormatMenu();
    void updateTimeView();

    // The view's actions: the pop-ups' choices and the time entry's change.
    void changeFormat();
    void changeSource();
    void durationChanged(SRTimeView& sender);

    // The scripts' source texts, logged as they are made. Any thread.
    std::optional<std::string> startScriptSource() const;
    std::string stopScriptSource() const;
    // Runs the saved-path script: the path, or nothing when the script fails or answers no
    // text. Worker thread.
    std::optional<std::string> getSavedPath() const;

    // Makes the one-shot stop timer on the main run loop (default and modal-panel modes).
    void createStopTimerOnMainThread(double seconds);
    // The stop timer's work: ends the worker's wait.
    void stopRecording();

    RAPopUpMenu& devicePopUp() { return mDevicePopUp; }
    RAPopUpMenu& formatPopUp() { return mFormatPoup; }
    SRTimeView& timeView() { return mTimeView; }

    // How the worker waits between two asks for the saved path (seconds); sleeps unless
    // replaced (tests move a virtual clock instead). Set before a run.
    void setPause(std::function<void(double seconds)> pause) { mPause = std::move(pause); }
    // Where the worker reads a saved file's creation date (nothing when it cannot be read);
    // the file system unless replaced. Set before a run.
    using CreationDateReader = std::function<std::optional<Foundation::Date>(const std::string&)>;
    void setCreationDateReader(CreationDateReader reader) { mCreationDateOf = std::move(reader); }
    // Where the source menu gets the input devices (names, UIDs, count); the hardware's list
    // unless replaced. Set before the view loads.
    using DeviceLister = std::function<OSStatus(std::vector<std::string>* names,
                                                std::vector<std::string>* uids, UInt32* count)>;
    void setDeviceLister(DeviceLister lister) { mListInputDevices = std::move(lister); }

private:
    bool applicationIsIdle(Foundation::Dictionary* errorInfo) const;
    void waitForStop(double seconds);
    std::optional<std::string> waitForSavedPath(Foundation::Date startDate, double bound,
                                                Foundation::Dictionary* errorInfo) const;
    bool isNewEnough(const std::string& path, Foundation::Date date) const;
    void releaseStopTimer();

    RAPopUpMenu mDevicePopUp;
    RAPopUpMenu mFormatPoup;
    SRTimeView mTimeView;
    // The stop handshake: 0 idle or stopped, 1 waiting for the stop, under mLock.
    Foundation::Condition mLock;
    int mStopState = 0;
    std::shared_ptr<Foundation::Timer> mStopTimer; // main thread
    std::function<void(double)> mPause;
    CreationDateReader mCreationDateOf;
    DeviceLister mListInputDevices;
    std::unique_ptr<Automator::AMViewProvider> mViewProvider;
};

// Runs a script object: its result, or nothing with the error dictionary logged ("script
// errors: ...") and handed out. Worker thread.
std::optional<NSAppleEventDescriptor> RARunScript(NSAppleScript& script,
                                                  Foundation::Dictionary* errorInfo);
