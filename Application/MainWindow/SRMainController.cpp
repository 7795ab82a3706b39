#include "SRMainController.h"

#include "SRMainLogic.h"
#include "SRMainNotifications.h"
#include "SRStatusSources.h"

#include "AppKit/Application.h"
#include "AppKit/Button.h"
#include "Application/Dialogs/SRUtilsWindows.h"
#include "Application/Views/KVShapedButton.h"
#include "Application/Views/SRControllerGeometry.h"
#include "Application/Views/SRDot.h"
#include "Application/Views/SRDrawerView.h"
#include "Application/Views/SRLineMeter.h"
#include "Application/Views/SRMainView.h"
#include "Application/Views/SRMainWindow.h"
#include "Application/Views/SRMultiStateButton.h"
#include "Application/Views/SRResizeView.h"
#include "Application/Views/SRStatusIndicator.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/RunLoop.h"
#include "SessionModel/SRSession.h"
#include "Utils/SRProductInfo.h"

#include <QResizeEvent>
#include <utility>
#include <vector>

namespace {

constexpr float kHeight = kControllerExpandedHeight;
constexpr float kDrawerHeight = kControllerExpandedHeight - kControllerCollapsedHeight;

// The window's content: its views keep their distance from the top edge, so that collapsing
// the window hides the drawer and nothing above it.
class SRControllerContentView : public SRMainView {
public:
    using SRMainView::SRMainView;

    // Adds a view given by its distance from the top edge of the expanded window.
    template <class V> V* place(V* view, float x, float fromTop, float width, float height) {
        view->setFrame(AppKit::Rect(x, kHeight - fromTop - height, width, height));
        addSubview(view);
        anchored_.push_back({view, fromTop});
        return view;
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        float height = float(event->size().height());
        for (auto& [view, fromTop] : anchored_) {
            AppKit::Rect frame = view->frame();
            view->setFrameOrigin(
                AppKit::Point{frame.origin.x, height - fromTop - frame.size.height});
        }
        SRMainView::resizeEvent(event);
    }

private:
    std::vector<std::pair<AppKit::View*, float>> anchored_;
};

// Tells when a window is shown, hidden, minimised or restored.
class SRWindowShowingWatch : public QObject {
public:
    SRWindowShowingWatch(QWidget& window, std::function<void()> changed)
        : window_(window), changed_(std::move(changed)) {
        window_.installEventFilter(this);
    }
    ~SRWindowShowingWatch() override { window_.removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (watched == &window_ &&
            (type == QEvent::Show || type == QEvent::Hide || type == QEvent::WindowStateChange)) {
            changed_();
        }
        return false;
    }

private:
    QWidget& window_;
    std::function<void()> changed_;
};

} // namespace

SRMainController::SRMainController(SRMainRoles roles) : mRoles(std::move(roles)) {
    mRoles.platform = mRoles.platform.withPlatformDefaults();
    buildWindow();
    awakeFromNib();
}

SRMainController::~SRMainController() = default;

void SRMainController::buildWindow() {
    mWindow = std::make_unique<SRMainWindow>(AppKit::Rect(20, 200, kWindowWidth, kHeight),
                                             mRoles.platform.isFirstRun);
    // Shown by the desktop's task list and window switcher, though the window has no title bar.
    mWindow->setTitle(kSRApplicationName);
    auto* content = new SRControllerContentView(AppKit::Rect(0, 0, kWindowWidth, kHeight));
    mContentView = content;
    mWindow->setContentView(content);
    if (QWidget* widget = mWindow->widget()) {
        mWindowWatch =
            std::make_unique<SRWindowShowingWatch>(*widget, [this] { windowShowingChanged(); });
    }

    mDrawerView = content->place(
        new SRDrawerView(AppKit::Rect(), [this](const std::string& key) { return image(key); }), 0,
        kControllerCollapsedHeight, kWindowWidth, kDrawerHeight);
    mResizeView = content->place(new SRResizeView(AppKit::Rect()), 0, 50, kWindowWidth, 52);
    mStatusIndicator = new SRStatusIndicator(AppKit::Rect(10, 16, 151, 24));
    mResizeView->addSubview(mStatusIndicator);
    mRecordButton = content->place(new KVShapedButton(AppKit::Rect()), 18, 10, 32, 32);
    mPauseButton = content->place(new KVShapedButton(AppKit::Rect(), KVShapedButton::Type::Toggle),
                                  58, 10, 32, 32);
    mStopButton = content->place(new KVShapedButton(AppKit::Rect()), 98, 10, 32, 32);
    mLeftMeter = content->place(new SRLineMeter(AppKit::Rect()), 142, 10, 6, 32);
    mRightMeter = content->place(new SRLineMeter(AppKit::Rect()), 152, 10, 6, 32);
    mDot = content->place(new SRDot(AppKit::Rect(0, 0, 7, 7)), 6, 14, 7, 7);
    // Right of the strip above the status display, where a desktop's primary menu is looked for.
    mMenuButton = content->place(new AppKit::Button(AppKit::Rect()), 143, 44, 18, 16);
    mMenuButton->setTitle("\u2261");
    mMenuButton->setToolTipText(mRoles.platform.localized("Menu"));

    SRStatusEnvironment status = mRoles.status ? *mRoles.status : makeStatusEnvironment(defaults());
    mStatusController = std::make_unique<SRStatusController>(mStatusIndicator->cycle(), status);

    mResizeView->setStatusView(mStatusIndicator);
    mResizeView->setDrawerView(mDrawerView);
    mResizeView->setCycleMessage([this] { mStatusController->cycleMessage(); });

    mRecordButton->setAction([this](KVShapedButton&) { clickRecord(); });
    mStopButton->setAction([this](KVShapedButton&) { clickStop(); });
    mPauseButton->setAction([this](KVShapedButton&) { clickPause(); });
    mMenuButton->setAction([this](AppKit::Button&) { clickMenu(); });
    mRecordButton->setToolTipText(mRoles.platform.localized("Record"));
    mPauseButton->setToolTipText(mRoles.platform.localized("Pause"));
    mStopButton->setToolTipText(mRoles.platform.localized("Stop"));
    mDrawerView->sessionsButton()->setAction([this](AppKit::Button&) { clickSessions(); });
    mDrawerView->prefsButton()->setAction([this](AppKit::Button&) { clickPrefs(); });
    mDrawerView->settingsButton()->setAction([this](AppKit::Button&) { clickSettings(); });
    mDrawerView->playThruCheckBox()->setAction([this](AppKit::Button&) { clickPlayThru(); });
    mDrawerView->micButton()->setAction([this](SRMultiStateButton&) { toggleInput(); });

    // The views' own loading, in the order the layout makes them.
    mWindow->awakeFromNib();
    mContentView->awakeFromNib();
    mDrawerView->awakeFromNib(mWindow->frame().size.height);
    mLeftMeter->awakeFromNib();
    mRightMeter->awakeFromNib();
    mStatusController->awakeFromNib();
}

void SRMainController::awakeFromNib() {
    setRecordImages("Record Lit", "Record Dim");
    mStopButton->setImage(image("Stop Lit"));
    mStopButton->setAlternateImage(image("Stop Dim"));
    mPauseButton->setImage(image("Pause Lit"));
    mPauseButton->setAlternateImage(image("Pause Dim"));
    mStopButton->setButtonEnabled(false);
    mPauseButton->setButtonEnabled(false);
    for (SRLineMeter* meter : {mLeftMeter, mRightMeter}) {
        meter->setMeterVisible(false);
        meter->setMaxValue(1.0f);
    }

    mObservers.observe(SRNote::kShowHideController, [this] { toggleShowController(); });
    mObservers.observe(kSRDefaultAudioSettingsChangedName, [this] { defaultsUpdated(); });
    mObservers.observe(kSR_State_Changed, [this] { stateChanged(); });
    mObservers.observe(kSR_Recording_Stopped, [this] { recordingEnded(); });
    mObservers.observe(AppKit::kApplicationDidFinishLaunchingNotification,
                       [this] { finishedLoading(); });
    mObservers.observe(kSRRecorderPlayThruStopped, [this] { playThruStopped(); });
    mObservers.observe(kSRRecorderPlayThruStarted, [this] { playThruStarted(); });
    mObservers.observe(kSRShowPreferences, [this] { showPrefs(); });
    mObservers.observe(kSRUpdateStatus, [this] { updateStatus(); });

    if (!kextAvailable()) {
        disableMacAudio();
    }
    // The window has no menu bar: a right click anywhere in it opens the main menu.
    if (auto* app = AppKit::Application::shared(); app != nullptr && app->mainMenu() != nullptr) {
        mWindow->setMenu(app->mainMenu());
    }
    mWindow->orderFront();
}

// ---- reading the application ----

std::shared_ptr<AppKit::Image> SRMainController::image(const std::string& name) const {
    return mRoles.images ? mRoles.images->namedImage(name) : AppKit::Image::named(name);
}

std::uint32_t SRMainController::currentState() const {
    return mRoles.recording ? mRoles.recording->currentState() : kidl;
}

void SRMainController::showApplicationIcon(const std::string& name) {
    if (mRoles.icon) {
        mRoles.icon->showApplicationIcon(name);
    } else if (auto* app = AppKit::Application::shared()) {
        app->setApplicationIconImage(AppKit::Image::named(name));
    }
}

void SRMainController::blinkApplicationIcon(const std::string& name) {
    if (mRoles.icon) {
        mRoles.icon->blinkApplicationIcon(name);
    } else if (auto* app = AppKit::Application::shared()) {
        app->setDockIconImage(AppKit::Image::named(name));
    }
}

Foundation::UserDefaults& SRMainController::defaults() const {
    return mRoles.defaults ? *mRoles.defaults : Foundation::UserDefaults::standard();
}

bool SRMainController::kextAvailable() const {
    return mRoles.platform.isKextAvailable();
}

AppKit::Button& SRMainController::playThruButton() const {
    return *mDrawerView->playThruCheckBox();
}

AppKit::Button& SRMainController::prefsButton() const {
    return *mDrawerView->prefsButton();
}

SRMultiStateButton& SRMainController::toggleButton() const {
    return *mDrawerView->micButton();
}

// ---- showing and hiding ----

void SRMainController::showController() {
    mWindow->orderFront();
}

void SRMainController::hideController() {
    mWindow->orderOut();
}

void SRMainController::toggleShowController() {
    std::string title;
    if (mWindow->isVisible()) {
        mWindow->orderOut();
        title = mRoles.platform.localized("Show Controller");
    } else {
        mWindow->orderFront();
        title = mRoles.platform.localized("Hide Controller");
    }
    Foundation::NotificationCenter::defaultCenter().post(
        SRNote::kShowHideControllerChanged, nullptr, SRNote::kShowHideControllerTitle, title);
}

// ---- the record button's faces ----

void SRMainController::setRecordImages(const char* lit, const char* dim) {
    mRecordButton->setImage(image(lit));
    mRecordButton->setAlternateImage(image(dim));
}

void SRMainController::showTimedRecordingButton() {
    if (currentState() != kidl) {
        return;
    }
    setRecordImages("Timed Rec Lit", "Timed Rec Dim");
    mOptionDown = true;
}

void SRMainController::showNormalRecordingButton() {
    setRecordImages("Record Lit", "Record Dim");
    mOptionDown = false;
}

// ---- following the state ----

void SRMainController::finishedLoading() {
    updateContents();
}

void SRMainController::defaultsUpdated() {
    bool floating = defaults().boolForKey(kSRFloatWindow);
    mWindow->setFloatingPanel(floating);
    mWindow->setBecomesKeyOnlyIfNeeded(floating);
    updateContents();
}

void SRMainController::showStatusFor(const SRStateLook& look) {
    using S = SRStateLook::Status;
    switch (look.status) {
    case S::Idle:
        mStatusController->setIdleState();
        break;
    case S::Pending:
        mStatusController->setPendingState();
        break;
    case S::Recording:
        mStatusController->setRecordingState();
        break;
    case S::Paused:
        mStatusController->setPausedState();
        break;
    case S::Saving:
        mStatusController->setSavingState();
        break;
    }
}

void SRMainController::stateChanged() {
    mSecondsRunning = 0;
    if (auto look = lookForState(currentState())) {
        showStatusFor(*look);
        const bool free = !mModalRuns.running();
        mRecordButton->setButtonEnabled(look->record && free);
        mStopButton->setButtonEnabled(look->stop && free);
        mPauseButton->setButtonEnabled(look->pause && free);
        if (look->unpressPause) {
            mPauseButton->setState(AppKit::kOffState);
        }
        mLeftMeter->setMeterVisible(look->meters);
        mRightMeter->setMeterVisible(look->meters);
        setStatusUpdateInterval(look->statusInterval);
        setLevelsUpdateInterval(look->levelsInterval);
        if (look->dot) {
            mDot->startAnimation();
        } else {
            mDot->stopAnimation();
        }
        prefsButton().setControlEnabled(look->prefs && free);
        toggleButton().setButtonEnabled(look->toggle && free);
    }
    updateStatus();
}

void SRMainController::disableButtons() {
    mRecordButton->setButtonEnabled(false);
    mStopButton->setButtonEnabled(false);
    mPauseButton->setButtonEnabled(false);
    toggleButton().setButtonEnabled(false);
}

void SRMainController::recordingEnded() {
    showApplicationIcon(kSRApplicationIcon);
    mStatusController->setProgress(1.0f);
    mStatusController->forceUpdate();
}

void SRMainController::playThruStarted() {
    SRUtils::setCheckBox(playThruButton(), true);
}

void SRMainController::playThruStopped() {
    SRUtils::setCheckBox(playThruButton(), false);
}

void SRMainController::showPrefs() {
    playThruButton().setControlEnabled(false);
}

// ---- timers ----

void SRMainController::setStatusUpdateInterval(double seconds) {
    mStatusUpdateTimer.stop();
    if (seconds > 0) {
        mStatusUpdateTimer.startRefresh(seconds, Foundation::kCommonModes, [this] { updateStatus(); });
    }
}

void SRMainController::setLevelsUpdateInterval(double seconds) {
    mLevelsInterval = seconds;
    mLevelsUpdateTimer.stop();
    if (seconds > 0 && windowOnScreen()) {
        startLevelsUpdates();
    }
}

void SRMainController::startLevelsUpdates() {
    mLevelsUpdateTimer.startRefresh(mLevelsInterval, Foundation::kCommonModes,
                                    [this] { updateLevels(); });
}

bool SRMainController::windowOnScreen() const {
    const QWidget* widget = mWindow ? mWindow->widget() : nullptr;
    return widget == nullptr || (widget->isVisible() && !widget->isMinimized());
}

void SRMainController::windowShowingChanged() {
    const bool wanted = mLevelsInterval > 0 && windowOnScreen();
    if (wanted == mLevelsUpdateTimer.isRunning()) {
        return;
    }
    if (wanted) {
        // Shown again: the meters catch up at once rather than a refresh later.
        updateLevels();
        startLevelsUpdates();
    } else {
        mLevelsUpdateTimer.stop();
    }
}

void SRMainController::updateStatus() {
    std::uint32_t state = currentState();
    if (state == krec) {
        updateRecordStatus();
    } else if (state == kcon) {
        mStatusController->setProgress(mRoles.recording ? mRoles.recording->progress() : 0.0f);
    }
}

void SRMainController::updateRecordStatus() {
    std::uint32_t bytes = mRoles.recording ? mRoles.recording->amountRecorded() : 0;
    std::uint32_t seconds = mRoles.recording ? mRoles.recording->timeRecorded() : 0;
    mStatusController->setRecordingMessage(timeText(seconds), amountText(bytes));
    blinkApplicationIcon(mSecondsRunning % 2 == 1 ? "appicon_recording_active"
                                                  : kSRApplicationIcon);
    ++mSecondsRunning;
}

void SRMainController::updateLevels() {
    mLeftMeter->setLevel(mRoles.recording ? mRoles.recording->leftLevel() : 0.0f);
    mRightMeter->setLevel(mRoles.recording ? mRoles.recording->rightLevel() : 0.0f);
}

// ---- the window's controls ----

namespace {
void post(const char* name) {
    Foundation::NotificationCenter::defaultCenter().post(name);
}
} // namespace

void SRMainController::clickRecord() {
    if (mOptionDown || (mRoles.platform.keyModifiers() & kSROptionKeyBit) != 0) {
        post(kSR_Request_Timed_Recording);
    } else {
        mStatusController->setRecordingMessage("00:00:00", "0k");
        post(kSR_Record);
    }
    showNormalRecordingButton();
}

void SRMainController::clickStop() {
    post(kSR_Stop);
}

void SRMainController::clickPause() {
    post(kSR_Pause);
}

void SRMainController::clickSessions() {
    post(kSR_Show_Sessions);
}

void SRMainController::clickPrefs() {
    post(kSRRecorderStopPlayThru);
    post(kSRShowPreferences);
}

void SRMainController::clickSettings() {
    post(kSRShowRecordingEQ);
}

void SRMainController::clickPlayThru() {
    post(SRUtils::checkBoxState(playThruButton()) ? kSRRecorderStartPlayThru
                                                  : kSRRecorderStopPlayThru);
}

void SRMainController::clickMenu() {
    if (auto* app = AppKit::Application::shared(); app != nullptr && app->mainMenu() != nullptr) {
        app->mainMenu()->popUpBelow(*mMenuButton);
    }
}

// ---- choosing the input ----

bool SRMainController::storeSources(bool macAudio, bool micAudio,
                                    const std::function<void()>& beforeStoring) {
    auto session = SRSession::defaultSession(defaults());
    if (!session) {
        return false;
    }
    session->setRecFromMacAudio(macAudio);
    session->setRecFromMicAudio(micAudio);
    if (beforeStoring) {
        beforeStoring();
    }
    SRSession::storeDefaultSession(*session, defaults());
    defaults().synchronize();
    return true;
}

void SRMainController::toggleInput() {
    SRSources sources = sourcesForToggle(toggleButton().state(), kextAvailable());
    if (!storeSources(sources.macAudio, sources.micAudio, [] { post(kSRRecorderStopPlayThru); })) {
        return;
    }
    mStatusController->setIdleState();
    post(kSRDefaultAudioSettingsChangedName);
}

void SRMainController::selectSources(bool macAudio, bool micAudio) {
    if (!storeSources(macAudio, micAudio, {})) {
        return;
    }
    updateContents();
    mStatusController->setIdleState();
    post(kSRDefaultAudioSettingsChangedName);
}

void SRMainController::selectMacAudio() {
    if (kextAvailable()) {
        selectSources(true, false);
    }
}

void SRMainController::selectMicAudio() {
    selectSources(false, true);
}

void SRMainController::selectMacAndMicAudio() {
    selectSources(true, true);
}

void SRMainController::disableMacAudio() {
    if (storeSources(false, true, {})) {
        updateContents();
    }
}

void SRMainController::updateContents() {
    auto session = SRSession::defaultSession(defaults());
    if (!session) {
        return;
    }
    SRSources sources{session->recFromMacAudio(), session->recFromMicAudio()};
    auto state = toggleStateFor(sources);
    if (!state) {
        return;
    }
    toggleButton().setState(*state);
    if (sources.macAudio && sources.micAudio) {
        mDrawerView->fadeBoth();
    } else if (sources.macAudio) {
        mDrawerView->fadeMacAudio();
    } else {
        mDrawerView->fadeMicAudio();
    }
}
