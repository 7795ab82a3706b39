#pragma once
// The roles the application object hands the controller window, the menus and the sessions
// toolbar: one small interface per concern, each implemented by whoever owns that concern. A
// controller holds only the roles it is given and never reaches its siblings otherwise. All of
// them are called on the main thread.

#include "AppKit/Image.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace AppKit {
class MenuItem;
class Window;
} // namespace AppKit
class SRSession;

// The recording controller's values: its state code (SRState) and what it has recorded.
class SRRecordingStatus {
public:
    virtual ~SRRecordingStatus() = default;
    virtual std::uint32_t currentState() const = 0;
    virtual std::uint32_t amountRecorded() const = 0; // bytes so far
    virtual std::uint32_t timeRecorded() const = 0;   // whole seconds
    virtual float progress() const = 0;               // saving, 0.0 to 1.0
    virtual float leftLevel() const = 0;
    virtual float rightLevel() const = 0;
};

// The application's named images (the image repository); nullptr for a name it does not have.
class SRNamedImages {
public:
    virtual ~SRNamedImages() = default;
    virtual std::shared_ptr<AppKit::Image> namedImage(const std::string& name) const = 0;
};

// Which sources the default session records; the controller window's controller owns it.
class SRSourceSelection {
public:
    virtual ~SRSourceSelection() = default;
    virtual void selectMacAudio() = 0;
    virtual void selectMicAudio() = 0;
    virtual void selectMacAndMicAudio() = 0;
};

// What the application object asks of the controller window's controller: the record
// button's face and showing or hiding the window.
class SRControllerWindow {
public:
    virtual ~SRControllerWindow() = default;
    virtual void showTimedRecordingButton() = 0;
    virtual void showNormalRecordingButton() = 0;
    virtual void showController() = 0;
    virtual void hideController() = 0;
};

// The sessions window's toolbar; the toolbar's controller owns it.
class SRSessionsToolbar {
public:
    virtual ~SRSessionsToolbar() = default;
    // Shows or hides the toolbar and retitles the sender to the next action.
    virtual void toggleToolbarShown(AppKit::MenuItem& sender) = 0;
    virtual void runToolbarCustomizationPalette() = 0;
    virtual void setRecording(bool recording) = 0;
};

// The two sessions submenus; the menu controller owns them.
class SRSessionsMenus {
public:
    virtual ~SRSessionsMenus() = default;
    // One item per session, in order: titles, file paths and icons in step.
    virtual void updateSessionsMenus(const std::vector<std::string>& titles,
                                     const std::vector<std::string>& paths,
                                     const std::vector<std::shared_ptr<AppKit::Image>>& icons) = 0;
};

// What the menus ask of the sessions window's controller.
class SRMenuSessions {
public:
    virtual ~SRMenuSessions() = default;
    // nullptr while the sessions window has not loaded.
    virtual AppKit::Window* sessionsWindow() const = 0;
    // nullptr when no session has that file.
    virtual std::shared_ptr<SRSession> sessionWithPath(const std::string& path) const = 0;
    virtual void runSessionWithPath(const std::string& path) = 0;
};

// The application object's own commands that the menus offer.
class SRApplicationCommands {
public:
    virtual ~SRApplicationCommands() = default;
    virtual void showAboutBox() = 0;
    // Asks the key window to close as its close button would.
    virtual void closeKeyWindow() = 0;
    virtual void quit() = 0;
};

// The application's icon in the windows, the tray and the dialogs.
class SRApplicationIcon {
public:
    virtual ~SRApplicationIcon() = default;
    // Shows the platform's named image as the application's icon.
    virtual void showApplicationIcon(const std::string& name) = 0;
    // The same for one step of a blink: where the desktop has a tray, its icon alone changes,
    // not every window's.
    virtual void blinkApplicationIcon(const std::string& name) { showApplicationIcon(name); }
};
