#pragma once
// The floating controller window's controller: assembles the window from the controller views
// (frame, resize strip, status display, transport buttons, meters, recording dot, drawer),
// turns clicks into notifications, rewrites the default session when the user picks the input,
// follows the recording state (buttons, meters, timers, status display), shows the recorded
// time and amount once a second, blinks the application icon while recording, and shows or
// hides the window. It reads the recorder only through its recording role. Main thread.

#include "AppKit/Image.h"
#include "Foundation/UserDefaults.h"
#include "SRAppRoles.h"
#include "SRPlatformQueries.h"
#include "Application/Views/SRModalRuns.h"
#include "Application/Views/SRObserverList.h"
#include "Application/Views/SRRepeatingTimer.h"
#include "Application/Views/SRStatusController.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace AppKit {
class Button;
}
class KVShapedButton;
class SRDot;
class SRDrawerView;
class SRLineMeter;
class SRMainView;
class SRMainWindow;
class SRMultiStateButton;
class SRResizeView;
class SRStatusIndicator;
class SRSession;

// The roles the controller is handed; every one left out takes the platform's.
struct SRMainRoles {
    const SRRecordingStatus* recording = nullptr; // nullptr: idle and zero
    // The application's named images; nullptr: the platform's named images.
    const SRNamedImages* images = nullptr;
    SRApplicationIcon* icon = nullptr;            // nullptr: the shared application's icon
    Foundation::UserDefaults* defaults = nullptr; // nullptr: the standard defaults
    SRPlatformQueries platform;
    // The status display's view of the session and machine; empty: read from the defaults.
    std::optional<SRStatusEnvironment> status;
};

class SRMainController final : public SRSourceSelection, public SRControllerWindow {
public:
    static constexpr float kWindowWidth = 171;

    // Makes the window and its views as the window's layout does, then awakeFromNib.
    explicit SRMainController(SRMainRoles roles = {});
    ~SRMainController() override;
    SRMainController(const SRMainController&) = delete;
    SRMainController& operator=(const SRMainController&) = delete;

    SRMainWindow& window() const { return *mWindow; }
    void showController() override;
    void hideController() override;
    void showTimedRecordingButton() override;
    void showNormalRecordingButton() override;
    void selectMacAudio() override;
    void selectMicAudio() override;
    void selectMacAndMicAudio() override;

    // Handlers and actions (the notifications and the window's controls call them).
    void finishedLoading();
    void defaultsUpdated();
    void stateChanged();
    void disableButtons();
    void recordingEnded();
    void playThruStarted();
    void playThruStopped();
    void showPrefs();
    void toggleShowController();
    void updateStatus();
    void updateRecordStatus();
    void updateLevels();
    void updateContents();
    void disableMacAudio();

    void clickRecord();
    void clickStop();
    void clickPause();
    void clickSessions();
    void clickPrefs();
    void clickSettings();
    void clickPlayThru();
    void clickMenu();
    void toggleInput();

    void setStatusUpdateInterval(double seconds);
    // The meters' refresh rests while the window is hidden or minimised: nothing it would draw
    // is seen, and it would wake the main thread ten times a second for the whole recording.
    void setLevelsUpdateInterval(double seconds);

    // The parts of the window, for the application and for tests.
    SRStatusController& statusController() { return *mStatusController; }
    SRStatusIndicator& statusIndicator() const { return *mStatusIndicator; }
    KVShapedButton& recordButton() const { return *mRecordButton; }
    KVShapedButton& stopButton() const { return *mStopButton; }
    KVShapedButton& pauseButton() const { return *mPauseButton; }
    // Opens the application's main menu, the window's only menu bar.
    AppKit::Button& menuButton() const { return *mMenuButton; }
    AppKit::Button& playThruButton() const;
    AppKit::Button& prefsButton() const;
    SRMultiStateButton& toggleButton() const;
    SRDrawerView& drawerView() const { return *mDrawerView; }
    SRLineMeter& leftMeter() const { return *mLeftMeter; }
    SRLineMeter& rightMeter() const { return *mRightMeter; }
    SRDot& dot() const { return *mDot; }
    SRResizeView& resizeView() const { return *mResizeView; }
    const SRRepeatingTimer& statusUpdateTimer() const { return mStatusUpdateTimer; }
    const SRRepeatingTimer& levelsUpdateTimer() const { return mLevelsUpdateTimer; }
    bool optionDown() const { return mOptionDown; }

private:
    void buildWindow();
    void awakeFromNib();
    std::shared_ptr<AppKit::Image> image(const std::string& name) const;
    std::uint32_t currentState() const;
    void showApplicationIcon(const std::string& name);
    void blinkApplicationIcon(const std::string& name);
    Foundation::UserDefaults& defaults() const;
    bool kextAvailable() const;
    void setRecordImages(const char* lit, const char* dim);
    void showStatusFor(const struct SRStateLook& look);
    // Rewrites the default session's sources; false when there is no default session.
    bool storeSources(bool macAudio, bool micAudio, const std::function<void()>& beforeStoring);
    void selectSources(bool macAudio, bool micAudio);
    bool windowOnScreen() const;
    void startLevelsUpdates();
    // Rests the meters' refresh when the window leaves the screen, resumes it when it is back.
    void windowShowingChanged();

    SRMainRoles mRoles;
    std::unique_ptr<SRMainWindow> mWindow;
    SRMainView* mContentView = nullptr;
    SRResizeView* mResizeView = nullptr;
    SRStatusIndicator* mStatusIndicator = nullptr;
    std::unique_ptr<SRStatusController> mStatusController;
    KVShapedButton* mRecordButton = nullptr;
    KVShapedButton* mStopButton = nullptr;
    KVShapedButton* mPauseButton = nullptr;
    AppKit::Button* mMenuButton = nullptr;
    SRDrawerView* mDrawerView = nullptr;
    SRLineMeter* mLeftMeter = nullptr;
    SRLineMeter* mRightMeter = nullptr;
    SRDot* mDot = nullptr;
    SRRepeatingTimer mStatusUpdateTimer;
    SRRepeatingTimer mLevelsUpdateTimer;
    double mLevelsInterval = -1.0;
    std::unique_ptr<QObject> mWindowWatch;
    std::uint32_t mSecondsRunning = 0;
    bool mOptionDown = false;
    SRObserverList mObservers;
    // While any modal run goes on, the transport buttons stay off whatever the state is; the
    // end of the last run shows the state again.
    SRModalRuns mModalRuns{[this] { disableButtons(); }, [this] { stateChanged(); }};
};
