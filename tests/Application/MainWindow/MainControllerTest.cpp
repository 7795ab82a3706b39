#include "FakeRoles.h"
#include "MainWindowFixture.h"

#include "AppKit/Button.h"
#include "Application/MainWindow/SRMainController.h"
#include "Application/MainWindow/SRMainNotifications.h"
#include "SessionModel/SRSession.h"
#include "Application/Views/KVShapedButton.h"
#include "Application/Views/SRDot.h"
#include "Application/Views/SRDrawerView.h"
#include "Application/Views/SRImageRepository.h"
#include "Application/Views/SRLineMeter.h"
#include "Application/Views/SRMainWindow.h"
#include "Application/Views/SRMultiStateButton.h"
#include "Application/Views/SRStatusIndicator.h"

using Strings = std::vector<std::string>;

namespace {

class MainControllerTest : public MainWindowFixture {
protected:
    MainControllerTest() { storeSources(true, false); }

    std::shared_ptr<SRSession> stored() { return SRSession::defaultSession(defaults); }

    SRMainRoles roles() {
        SRMainRoles roles;
        roles.recording = &recording;
        roles.images = &named;
        roles.icon = &icon;
        roles.defaults = &defaults;
        roles.platform.isKextAvailable = [this] { return kext; };
        roles.platform.isFirstRun = [] { return false; };
        roles.platform.keyModifiers = [this] { return modifiers; };
        SRStatusEnvironment status;
        status.animateStatus = [] { return false; };
        status.isFirstRun = [] { return false; };
        roles.status = std::move(status);
        return roles;
    }
    SRMainController& controller() {
        if (!made) {
            made = std::make_unique<SRMainController>(roles());
        }
        return *made;
    }
    void enter(std::uint32_t newState) {
        state = newState;
        post(kSR_State_Changed);
    }
    std::vector<std::string> statusTexts() {
        std::vector<std::string> texts;
        if (auto group = controller().statusIndicator().cycle().getGroup()) {
            for (auto& message : *group) {
                texts.push_back(message->message());
            }
        }
        return texts;
    }

    RepositoryImages named;
    SRImageRepository& images = named.repository;
    FakeRecording recording = [] {
        FakeRecording levels;
        levels.left = 0.25f;
        levels.right = 0.75f;
        return levels;
    }();
    std::uint32_t& state = recording.state;
    std::uint32_t& amount = recording.amount;
    std::uint32_t& seconds = recording.seconds;
    float& progress = recording.saved;
    bool kext = true;
    unsigned modifiers = 0;
    FakeIcon icon;
    std::vector<std::string>& icons = icon.shown;
    std::unique_ptr<SRMainController> made;
};

struct StateCase {
    const char* name;
    std::uint32_t state;
    bool record, stop, pause, meters;
    double statusInterval, levelsInterval; // 0: no timer
    bool dot, prefs, toggle;
};
void PrintTo(const StateCase& c, std::ostream* os) {
    *os << c.name;
}

class WindowFollowsTheState : public MainControllerTest,
                              public testing::WithParamInterface<StateCase> {};

TEST_P(WindowFollowsTheState, ButtonsMetersTimersAndDot) {
    const StateCase& c = GetParam();
    SRMainController& main = controller();
    enter(krec); // from a state in which everything runs
    enter(c.state);
    EXPECT_EQ(main.recordButton().buttonEnabled(), c.record);
    EXPECT_EQ(main.stopButton().buttonEnabled(), c.stop);
    EXPECT_EQ(main.pauseButton().buttonEnabled(), c.pause);
    EXPECT_EQ(main.leftMeter().meterVisible(), c.meters);
    EXPECT_EQ(main.rightMeter().meterVisible(), c.meters);
    EXPECT_EQ(main.statusUpdateTimer().isRunning(), c.statusInterval > 0);
    if (c.statusInterval > 0) {
        EXPECT_DOUBLE_EQ(main.statusUpdateTimer().interval(), c.statusInterval);
    }
    EXPECT_EQ(main.levelsUpdateTimer().isRunning(), c.levelsInterval > 0);
    if (c.levelsInterval > 0) {
        EXPECT_DOUBLE_EQ(main.levelsUpdateTimer().interval(), c.levelsInterval);
    }
    EXPECT_EQ(main.dot().isBlinking(), c.dot);
    EXPECT_EQ(main.prefsButton().isEnabled(), c.prefs);
    EXPECT_EQ(main.toggleButton().buttonEnabled(), c.toggle);
}

INSTANTIATE_TEST_SUITE_P(
    States, WindowFollowsTheState,
    testing::Values(
        StateCase{"Idle", kidl, true, false, false, false, 0, 0, false, true, true},
        StateCase{"Pending", kpen, false, true, false, false, 0, 0, false, false, false},
        StateCase{"Recording", krec, false, true, true, true, 1.0, 0.1, true, false, false},
        StateCase{"Paused", kpas, false, true, true, true, 0, 0.1, false, false, false},
        StateCase{"Saving", kcon, false, false, false, false, 0.2, 0, false, false, false}),
    SR_CASE_NAMES);

TEST_F(MainControllerTest, AtLoadTheStopAndPauseButtonsAreOffAndTheMetersHidden) {
    SRMainController& main = controller();
    EXPECT_TRUE(main.window().isVisible());
    EXPECT_FALSE(main.stopButton().buttonEnabled());
    EXPECT_FALSE(main.pauseButton().buttonEnabled());
    EXPECT_FALSE(main.leftMeter().meterVisible());
    EXPECT_EQ(main.recordButton().image(), images.valueForKey("Record Lit"));
    EXPECT_EQ(main.pauseButton().alternateImage(), images.valueForKey("Pause Dim"));
}

TEST_F(MainControllerTest, PausingKeepsThePauseButtonPressedAndResumingReleasesIt) {
    SRMainController& main = controller();
    enter(krec);
    main.pauseButton().setState(1);
    enter(kpas);
    EXPECT_EQ(main.pauseButton().state(), 1);
    enter(krec);
    EXPECT_EQ(main.pauseButton().state(), 0);
}

TEST_F(MainControllerTest, AnUnknownStateOnlyRefreshesTheStatus) {
    SRMainController& main = controller();
    enter(krec);
    enter(0x6B78787A);
    EXPECT_TRUE(main.stopButton().buttonEnabled());
    EXPECT_TRUE(main.dot().isBlinking());
}

TEST_F(MainControllerTest, RecordingShowsTimeAndAmountEverySecondAndBlinksTheIcon) {
    controller();
    amount = 3 * 1024;
    seconds = 61;
    enter(krec);
    EXPECT_EQ(statusTexts(), (Strings{"00:01:01", "    3k"}));
    EXPECT_EQ(icons, (Strings{"SRP-icon"})) << "the first update of a recording";
    seconds = 62;
    amount = 2000 * 1024;
    runFor(1.05);
    EXPECT_EQ(statusTexts(), (Strings{"00:01:02", "  2.0M"}));
    runFor(2.0);
    EXPECT_EQ(icons, (Strings{"SRP-icon", "appicon_recording_active", "SRP-icon",
                              "appicon_recording_active"}));
    EXPECT_EQ(icon.blinks, 4) << "the windows' icon was set anew every second";
    enter(kpas);
    runFor(2.0);
    EXPECT_EQ(icons.size(), 4u) << "the status timer ran while paused";
}

TEST_F(MainControllerTest, TheMetersShowTheRecordersLevelsTenTimesASecond) {
    SRMainController& main = controller();
    enter(krec);
    EXPECT_FLOAT_EQ(main.leftMeter().level(), 0.0f);
    runFor(0.15);
    EXPECT_FLOAT_EQ(main.leftMeter().level(), 0.25f);
    EXPECT_FLOAT_EQ(main.rightMeter().level(), 0.75f);
}

// Hidden or minimised, the window's meters wake nobody; back on screen they show the level at once.
TEST_F(MainControllerTest, TheMetersRestWhileTheWindowIsOffTheScreen) {
    SRMainController& main = controller();
    QWidget& window = *main.window().widget();
    enter(krec);
    const std::pair<const char*, std::function<void()>> leaves[] = {
        {"hidden", [&] { main.window().orderOut(); }},
        {"minimised", [&] { window.setWindowState(window.windowState() | Qt::WindowMinimized); }},
    };
    for (const auto& [how, leave] : leaves) {
        SCOPED_TRACE(how);
        main.leftMeter().setLevel(0.0f);
        leave();
        EXPECT_FALSE(main.levelsUpdateTimer().isRunning());
        runFor(0.25);
        EXPECT_FLOAT_EQ(main.leftMeter().level(), 0.0f) << "the meter was refreshed off the screen";
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
        main.window().orderFront();
        EXPECT_TRUE(main.levelsUpdateTimer().isRunning());
        EXPECT_DOUBLE_EQ(main.levelsUpdateTimer().interval(), 0.1);
        EXPECT_FLOAT_EQ(main.leftMeter().level(), 0.25f);
    }
    enter(kidl);
    main.window().orderOut();
    main.window().orderFront();
    EXPECT_FALSE(main.levelsUpdateTimer().isRunning()) << "showing the window started a refresh";
}

TEST_F(MainControllerTest, TheDisplayKeepsRunningUnderAModalPanel) {
    SRMainController& main = controller();
    enter(krec);
    runFor(0.15, 0.05, Foundation::RunLoopMode::ModalPanel);
    EXPECT_FLOAT_EQ(main.rightMeter().level(), 0.75f);
}

TEST_F(MainControllerTest, SavingShowsTheProgressAndTheEndOfARecordingFillsIt) {
    SRMainController& main = controller();
    enter(kcon);
    progress = 0.4f;
    runFor(0.25);
    EXPECT_EQ(main.statusIndicator().cycle().mode(), unsigned(SRStatusCycle::kModeProgressBar));
    EXPECT_FLOAT_EQ(main.statusIndicator().cycle().progress(), 0.4f);
    post(kSR_Recording_Stopped);
    EXPECT_FLOAT_EQ(main.statusIndicator().cycle().progress(), 1.0f);
    EXPECT_EQ(icons.back(), "SRP-icon");
}

struct ClickCase {
    const char* name;
    void (*click)(SRMainController&);
    Strings posted;
};
void PrintTo(const ClickCase& c, std::ostream* os) {
    *os << c.name;
}

class ControlsPost : public MainControllerTest, public testing::WithParamInterface<ClickCase> {};

TEST_P(ControlsPost, TheirNotifications) {
    SRMainController& main = controller();
    takePosted();
    GetParam().click(main);
    EXPECT_EQ(takePosted(), GetParam().posted);
}

INSTANTIATE_TEST_SUITE_P(
    Clicks, ControlsPost,
    testing::Values(
        ClickCase{"Stop",
                  [](SRMainController& m) { m.stopButton().setState(0), m.clickStop(); },
                  {"SR_Stop"}},
        ClickCase{"Pause", [](SRMainController& m) { m.clickPause(); }, {"SR_Pause"}},
        ClickCase{"Sessions",
                  [](SRMainController& m) { m.drawerView().sessionsButton()->performClick(); },
                  {"SR_Show_Sessions"}},
        ClickCase{"Preferences",
                  [](SRMainController& m) { m.prefsButton().performClick(); },
                  {"SRRecorderStopPlayThru", "SR_Show_Preferences"}},
        ClickCase{"Settings",
                  [](SRMainController& m) { m.drawerView().settingsButton()->performClick(); },
                  {"SRShowRecordingEQ"}},
        ClickCase{"PlayThroughTicked",
                  [](SRMainController& m) {
                      m.playThruButton().setState(0);
                      m.playThruButton().performClick();
                  },
                  {"SRRecorderStartPlayThru"}},
        ClickCase{"PlayThroughCleared",
                  [](SRMainController& m) {
                      m.playThruButton().setState(1);
                      m.playThruButton().performClick();
                  },
                  {"SRRecorderStopPlayThru"}}),
    SR_CASE_NAMES);

// Texts wider than the status display are shown smaller, not cut at its edge or run into the
// next text as they cycle; a text that fits keeps its size, and one too long even at the
// smallest size scrolls sideways as the display does with wide texts.
TEST_F(MainControllerTest, TheIdleTextsFitTheStatusDisplay) {
    SRMainRoles wide = roles();
    wide.status->defaultSession = [] {
        SRStatusSessionInfo info;
        info.recFromMicAudio = true;
        info.inputDeviceName = "Built-in Audio Analog Stereo Input Device";
        info.fileFormat = "aiff";
        info.compressorName = "IMA 4:1";
        info.settingsString = "44.100 kHz, stereo, 16 bit";
        return std::optional(info);
    };
    made = std::make_unique<SRMainController>(std::move(wide));
    SRStatusCycle& cycle = made->statusIndicator().cycle();
    const float room = cycle.bounds().width - 2.0f * SRStatusCycle::kLeftMargin;
    ASSERT_GT(room, 0.0f);
    auto group = cycle.getGroup();
    ASSERT_TRUE(group);
    Strings texts;
    for (const auto& message : *group) {
        texts.push_back(message->message());
        if (message->attributes()->font.pointSize > 8.0f) {
            EXPECT_LE(message->size().width, room) << message->message();
        }
    }
    EXPECT_LE(group->back()->size().width, room) << "the settings are cut";
    EXPECT_EQ(texts, (Strings{"Built-in Audio Analog Stereo Input Device", "Hard Drive", "AIFF",
                              "IMA 4:1", "44.100 kHz, stereo, 16 bit"}))
        << "the texts are shown whole";
    EXPECT_FLOAT_EQ((*group)[2]->attributes()->font.pointSize,
                    SRStatusController::defaultAttributes()->font.pointSize)
        << "a text that fits was made smaller";
}

TEST_F(MainControllerTest, RecordClearsTheStatusTextsAndAsksForARecording) {
    SRMainController& main = controller();
    takePosted();
    main.clickRecord();
    EXPECT_EQ(takePosted(), (Strings{"SR_Record"}));
    EXPECT_EQ(statusTexts().at(0), "00:00:00");
    EXPECT_EQ(statusTexts().at(1), "0k");
}

TEST_F(MainControllerTest, RecordWithTheOptionKeyAsksForATimedRecordingOnly) {
    SRMainController& main = controller();
    auto before = statusTexts();
    main.showTimedRecordingButton();
    EXPECT_EQ(main.recordButton().image(), images.valueForKey("Timed Rec Lit"));
    EXPECT_EQ(main.recordButton().alternateImage(), images.valueForKey("Timed Rec Dim"));
    takePosted();
    main.clickRecord();
    EXPECT_EQ(takePosted(), (Strings{"SR_Request_Timed_Recording"}));
    EXPECT_EQ(statusTexts(), before) << "the status texts changed";
    EXPECT_EQ(main.recordButton().image(), images.valueForKey("Record Lit"));
    EXPECT_FALSE(main.optionDown());
    modifiers = kSROptionKeyBit;
    main.clickRecord();
    EXPECT_EQ(takePosted(), (Strings{"SR_Request_Timed_Recording"})) << "option held now";
}

TEST_F(MainControllerTest, TheTimedFaceAppearsOnlyWhileIdle) {
    SRMainController& main = controller();
    enter(krec);
    main.showTimedRecordingButton();
    EXPECT_EQ(main.recordButton().image(), images.valueForKey("Record Lit"));
    EXPECT_FALSE(main.optionDown());
}

TEST_F(MainControllerTest, AModalSessionDisablesTheControlsUntilItEnds) {
    SRMainController& main = controller();
    enter(krec);
    post(kSRAppBeginModal);
    EXPECT_FALSE(main.recordButton().buttonEnabled());
    EXPECT_FALSE(main.stopButton().buttonEnabled());
    EXPECT_FALSE(main.pauseButton().buttonEnabled());
    EXPECT_FALSE(main.toggleButton().buttonEnabled());
    seconds = 5;
    post(kSRAppEndModal);
    EXPECT_TRUE(main.stopButton().buttonEnabled());
    EXPECT_TRUE(main.pauseButton().buttonEnabled());
    EXPECT_EQ(statusTexts().at(0), "00:00:05") << "the status display was not restarted";
}

// A dialog run from a modal window (the sound settings from the preferences) ends first: the
// controls stay off until the outer run ends too, also when the state changes meanwhile.
TEST_F(MainControllerTest, TheControlsComeBackOnlyWhenTheLastNestedModalRunEnds) {
    SRMainController& main = controller();
    enter(kidl);
    post(kSRAppBeginModal); // the preferences
    post(kSRAppBeginModal); // the sound settings
    post(kSRAppEndModal);
    EXPECT_FALSE(main.recordButton().buttonEnabled()) << "while the preferences run";
    EXPECT_FALSE(main.toggleButton().buttonEnabled());
    EXPECT_FALSE(main.prefsButton().isEnabled());
    enter(kidl);
    EXPECT_FALSE(main.recordButton().buttonEnabled()) << "a state change while modal";
    EXPECT_FALSE(main.prefsButton().isEnabled());
    post(kSRAppEndModal);
    EXPECT_TRUE(main.recordButton().buttonEnabled());
    EXPECT_TRUE(main.toggleButton().buttonEnabled());
    EXPECT_TRUE(main.prefsButton().isEnabled());
    // A stop without a run (ended twice) ends nothing more: the next run disables again.
    post(kSRAppEndModal);
    post(kSRAppBeginModal);
    EXPECT_FALSE(main.recordButton().buttonEnabled());
    post(kSRAppEndModal);
    EXPECT_TRUE(main.recordButton().buttonEnabled());
}

TEST_F(MainControllerTest, PlayThroughFollowsTheRecorderUntilThePreferencesWereShown) {
    SRMainController& main = controller();
    post(kSRRecorderPlayThruStarted);
    EXPECT_EQ(main.playThruButton().state(), 1);
    post(kSRRecorderPlayThruStopped);
    EXPECT_EQ(main.playThruButton().state(), 0);
    main.playThruButton().setControlEnabled(true);
    post(kSRShowPreferences);
    EXPECT_FALSE(main.playThruButton().isEnabled());
    enter(kidl);
    EXPECT_FALSE(main.playThruButton().isEnabled()) << "something enabled it again";
}

TEST_F(MainControllerTest, ShowingAndHidingRetitlesTheMenus) {
    SRMainController& main = controller();
    post(SRNote::kShowHideController);
    EXPECT_FALSE(main.window().isVisible());
    ASSERT_TRUE(lastPosted.userInfoString("SRShowHideControllerTitle"));
    EXPECT_EQ(*lastPosted.userInfoString("SRShowHideControllerTitle"), "Show Controller");
    post(SRNote::kShowHideController);
    EXPECT_TRUE(main.window().isVisible());
    EXPECT_EQ(*lastPosted.userInfoString("SRShowHideControllerTitle"), "Hide Controller");
}

// The window has no menu bar: its menu button and its buttons' tool tips are what a new user
// finds.
TEST_F(MainControllerTest, ButtonsSayWhatTheyDoAndTheMenuButtonOpensTheMainMenu) {
    SRMainController& main = controller();
    EXPECT_EQ(main.recordButton().toolTipText(), "Record");
    EXPECT_EQ(main.pauseButton().toolTipText(), "Pause");
    EXPECT_EQ(main.stopButton().toolTipText(), "Stop");
    EXPECT_EQ(main.menuButton().toolTipText(), "Menu");
    AppKit::Application* app = AppKit::Application::shared();
    ASSERT_NE(app, nullptr);
    if (app->mainMenu() == nullptr) {
        auto menu = std::make_unique<AppKit::Menu>("Main");
        menu->addItem(std::make_unique<AppKit::MenuItem>("Item"));
        app->setMainMenu(std::move(menu));
    }
    main.menuButton().performClick();
    QMenu* shown = app->mainMenu()->qtMenu();
    EXPECT_TRUE(shown->isVisible());
    const QPoint below = main.menuButton().mapToGlobal(QPoint(0, main.menuButton().height()));
    EXPECT_EQ(shown->pos(), below) << "the menu hangs from the button";
    shown->hide();
}

// Choosing the input.

struct ToggleCase {
    const char* name;
    const char* toggleState;
    bool kext;
    bool mac, mic;
    const char* shownAfterwards;
};
void PrintTo(const ToggleCase& c, std::ostream* os) {
    *os << c.name;
}

class InputToggle : public MainControllerTest, public testing::WithParamInterface<ToggleCase> {};

TEST_P(InputToggle, RewritesTheDefaultSessionAndAnnouncesIt) {
    const ToggleCase& c = GetParam();
    storeSources(true, true);
    SRMainController& main = controller();
    kext = c.kext;
    takePosted();
    main.toggleButton().setState(c.toggleState);
    main.toggleInput();
    EXPECT_EQ(takePosted(), (Strings{"SRRecorderStopPlayThru", "SRDefaultAudioSettingsChanged"}));
    auto session = stored();
    ASSERT_TRUE(session);
    EXPECT_EQ(session->recFromMacAudio(), c.mac);
    EXPECT_EQ(session->recFromMicAudio(), c.mic);
    EXPECT_EQ(main.toggleButton().state(), c.shownAfterwards);
    Foundation::UserDefaults reread("org.sonarel.mainwindow-test");
    ASSERT_TRUE(SRSession::defaultSession(reread)) << "the defaults were not written to disk";
    EXPECT_EQ(SRSession::defaultSession(reread)->recFromMicAudio(), c.mic);
}

INSTANTIATE_TEST_SUITE_P(
    Toggle, InputToggle,
    testing::Values(ToggleCase{"MacAudio", "MAC_AUDIO", true, true, false, "MAC_AUDIO"},
                    ToggleCase{"Input", "MIC_AUDIO", true, false, true, "MIC_AUDIO"},
                    ToggleCase{"Both", "MAC_AND_MIC_AUDIO", true, true, true, "MAC_AND_MIC_AUDIO"},
                    ToggleCase{"MacAudioWithoutTheCaptureService", "MAC_AUDIO", false, false, true,
                               "MIC_AUDIO"}),
    SR_CASE_NAMES);

TEST_F(MainControllerTest, WithoutADefaultSessionTheToggleDoesNothing) {
    SRMainController& main = controller();
    defaults.removeObject("DefaultSession");
    takePosted();
    main.toggleInput();
    main.disableMacAudio();
    EXPECT_TRUE(takePosted().empty());
    EXPECT_FALSE(stored());
}

struct SelectCase {
    const char* name;
    void (SRMainController::*select)();
    bool kext;
    bool changes;
    bool mac, mic;
};
void PrintTo(const SelectCase& c, std::ostream* os) {
    *os << c.name;
}

class MenuSourceChoice : public MainControllerTest,
                         public testing::WithParamInterface<SelectCase> {};

TEST_P(MenuSourceChoice, StoresTheSourcesAndFlashesTheirLabels) {
    const SelectCase& c = GetParam();
    storeSources(false, false);
    SRMainController& main = controller();
    kext = c.kext;
    takePosted();
    (main.*c.select)();
    auto session = stored();
    EXPECT_EQ(session->recFromMacAudio(), c.mac);
    EXPECT_EQ(session->recFromMicAudio(), c.mic);
    EXPECT_EQ(takePosted(), c.changes ? Strings{"SRDefaultAudioSettingsChanged"} : Strings{});
    if (c.changes) {
        EXPECT_EQ(main.drawerView().isLabelShown(main.drawerView().macAudioLabel()), c.mac);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Menus, MenuSourceChoice,
    testing::Values(
        SelectCase{"MacAudio", &SRMainController::selectMacAudio, true, true, true, false},
        SelectCase{"MacAudioWithoutTheCaptureService", &SRMainController::selectMacAudio, false,
                   false, false, false},
        SelectCase{"Input", &SRMainController::selectMicAudio, false, true, false, true},
        SelectCase{"BothWithoutTheCaptureService", &SRMainController::selectMacAndMicAudio, false,
                   true, true, true}),
    SR_CASE_NAMES);

TEST_F(MainControllerTest, WithoutTheCaptureServiceTheSessionSwitchesToTheInputAtLoad) {
    kext = false;
    takePosted();
    SRMainController& main = controller();
    EXPECT_FALSE(stored()->recFromMacAudio());
    EXPECT_TRUE(stored()->recFromMicAudio());
    EXPECT_EQ(main.toggleButton().state(), "MIC_AUDIO");
    EXPECT_TRUE(takePosted().empty()) << "the switch at load was announced";
}

TEST_F(MainControllerTest, FloatingFollowsTheSetting) {
    SRMainController& main = controller();
    defaults.setBool("FloatWindow", true);
    post(kSRDefaultAudioSettingsChangedName);
    EXPECT_TRUE(main.window().isFloatingPanel());
    EXPECT_TRUE(main.window().becomesKeyOnlyIfNeeded());
    defaults.setBool("FloatWindow", false);
    post(kSRDefaultAudioSettingsChangedName);
    EXPECT_FALSE(main.window().isFloatingPanel());
}

TEST_F(MainControllerTest, CollapsingHidesTheDrawerAndKeepsTheTransportButtons) {
    SRMainController& main = controller();
    AppKit::Rect frame = main.window().frame();
    main.window().setFrame(
        AppKit::Rect(frame.origin.x, frame.origin.y + 59, frame.size.width, 102));
    spinEvents();
    QWidget* content = main.window().contentView();
    QRect visible = content->rect();
    QRect record(main.recordButton().mapTo(content, QPoint(0, 0)), main.recordButton().size());
    QRect drawer(main.drawerView().mapTo(content, QPoint(0, 0)), main.drawerView().size());
    EXPECT_TRUE(visible.contains(record)) << "the record button left the window";
    EXPECT_FALSE(visible.intersects(drawer)) << "the drawer shows while collapsed";
    EXPECT_EQ(record.top(), 10 - 0) << "the buttons moved away from the top edge";
}

} // namespace

namespace {

TEST_F(MainControllerTest, TheMetersAreDrawnOnlyWhileRecording) {
    SRMainController& main = controller();
    auto meterPixels = [&] {
        QWidget* content = main.window().contentView();
        QRect meters(main.leftMeter().mapTo(content, QPoint(0, 0)),
                     main.rightMeter().mapTo(
                         content, QPoint(main.rightMeter().width(), main.rightMeter().height())));
        return content->grab(meters).toImage();
    };
    QImage idle = meterPixels();
    enter(krec);
    runFor(0.15);
    QImage recording = meterPixels();
    EXPECT_NE(idle, recording) << "the shown meters look like the hidden ones";
    enter(kidl);
    EXPECT_EQ(meterPixels(), idle);
}

} // namespace
