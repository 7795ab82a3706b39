#pragma once
// What scripts can ask of the application: the state and values of the recording, the
// sources and the format of the default session, the newest recording's path, and the
// commands that start, stop and pause a recording and show or hide the controller window. The
// script server hands each request here. Main thread.

#include "AppleScript/ScriptTarget.h"
#include "Application/MainWindow/SRAppRoles.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "Recording/SRRecController.h"
#include "SRAppRecordingStatus.h"

#include <memory>
#include <optional>
#include <string>

class SRHistoryController;

class SRScriptTarget final : public ScriptTarget {
public:
    // What the scripts reach; each outlives this object.
    struct Parts {
        Foundation::UserDefaults& defaults;     // holds the default session
        Foundation::NotificationCenter& center; // the recording commands are posted there
        // The application's slot of the recording controller: empty while there is none.
        const std::unique_ptr<SRRecController>& recording;
        const SRAppRecordingStatus& status;
    };
    explicit SRScriptTarget(Parts parts)
        : mDefaults(parts.defaults), mCenter(parts.center), mRecording(parts.recording),
          mStatus(parts.status) {}

    // The controller window the show and hide commands reach; nullptr: none (not owned).
    void setControllerWindow(SRControllerWindow* window) { mControllerWindow = window; }
    // The history whose newest entry is the saved path; nullptr: none yet (not owned).
    void setHistory(const SRHistoryController* history) { mHistory = history; }

    const ScriptVocabulary& scriptVocabulary() const override;
    ScriptReply getProperty(FourCharCode property) override;
    ScriptReply setProperty(FourCharCode property, const NSAppleEventDescriptor& value) override;
    ScriptReply handleCommand(AEEventClass eventClass, AEEventID eventID,
                              const std::optional<NSAppleEventDescriptor>& direct) override;

    ScriptReply handleRecordScriptCommand(const std::optional<NSAppleEventDescriptor>& direct);
    ScriptReply handleStopScriptCommand();
    ScriptReply handlePauseScriptCommand();
    void handleShowControllerScriptCommand();
    void handleHideControllerScriptCommand();
    NSAppleEventDescriptor getAvailableSources() const;
    std::optional<NSAppleEventDescriptor> getCurrentSource() const;
    void setCurrentSource(const NSAppleEventDescriptor& source);
    FourCharCode getCurrentFormat() const;
    // False for a code that names no format: nothing changes then.
    bool setCurrentFormat(FourCharCode format);
    std::optional<std::string> getSavedPath() const;

private:
    Foundation::UserDefaults& mDefaults;
    Foundation::NotificationCenter& mCenter;
    const std::unique_ptr<SRRecController>& mRecording;
    const SRAppRecordingStatus& mStatus;
    SRControllerWindow* mControllerWindow = nullptr;
    const SRHistoryController* mHistory = nullptr;
};
