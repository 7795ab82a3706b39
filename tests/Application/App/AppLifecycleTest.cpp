// Start-up and quit in order, what they leave in the defaults, the modal-window stack with its
// notifications, and the option-key watch.
#include "AppFixture.h"
#include "Calendar/CalendarApp.h"
#include "Calendar/CalendarFile.h"

#include "Application/Dialogs/SRPrefsController.h"
#include "Sessions/Files/SRSessionFolders.h"
#include "Foundation/Folders.h"
#include "Foundation/LocalizedString.h"
#include "Foundation/RunLoop.h"
#include "Foundation/Value.h"
#include "Application/MainWindow/SRMainController.h"
#include "Application/MainWindow/SRMenuController.h"
#include "Application/Views/KVShapedButton.h"
#include "Application/SRErrorLogController.h"
#include "Application/SRHistoryController.h"
#include "Recording/SRRecControllerNotifications.h"
#include "SessionModel/SRSession.h"
#include "Utils/SRAppServices.h"
#include "Utils/SRProductInfo.h"

#include <QPushButton>

#include <algorithm>
#include <filesystem>
#include <functional>

using AppKit::Rect;
using AppKit::Window;
using Foundation::RunLoop;
using Foundation::RunLoopMode;

namespace {

// What init and the main nib make, each once; in what order matters only where one is handed
// to another, which the cases below name.
const std::vector<std::string> kInitObjects = {"Library",         "SRMacAudioSingleton",
                                               "SRRecController", "SRImageRepository",
                                               "DefaultSession",  "VersionQuery"};
const std::vector<std::string> kNibObjects = {
    "SRMenuController",      "VersionCheckTimer",   "SRMainController",    "SRSessionsController",
    "SREqualizerController", "SRHistoryController", "SRErrorLogController"};

std::ptrdiff_t positionOf(const std::vector<std::string>& made, const std::string& name) {
    return std::find(made.begin(), made.end(), name) - made.begin();
}

// Each of the names was made exactly once, whatever else was made around them.
void expectMadeOnce(const std::vector<std::string>& made, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        EXPECT_EQ(std::count(made.begin(), made.end(), name), 1) << name;
    }
}

// Both were made, the first before the second.
void expectMadeBefore(const std::vector<std::string>& made, const std::string& first,
                      const std::string& second) {
    ASSERT_LT(positionOf(made, first), std::ptrdiff_t(made.size())) << first << " was not made";
    ASSERT_LT(positionOf(made, second), std::ptrdiff_t(made.size())) << second << " was not made";
    EXPECT_LT(positionOf(made, first), positionOf(made, second)) << first << " after " << second;
}

using StartupTest = AppFixture;

TEST_F(StartupTest, InitThenNibMakeTheirObjectsAndSeedTheDefaultSession) {
    start();
    expectMadeOnce(created, kInitObjects);
    // Everything else needs the common library; the recording controller records from the
    // system-audio source it is handed.
    EXPECT_EQ(positionOf(created, "Library"), 0);
    expectMadeBefore(created, "SRMacAudioSingleton", "SRRecController");
    EXPECT_EQ(versionQuery.requests, std::vector<std::string>{"Sonarel Pro"});
    EXPECT_NE(app->recController(), nullptr);
    EXPECT_NE(app->macAudioSingleton(), nullptr);
    ASSERT_TRUE(defaults.dataForKey("DefaultSession"));
    EXPECT_NE(SRSession::defaultSession(defaults), nullptr);
    // Written to disk at once: a second reader of the file sees it.
    EXPECT_TRUE(Foundation::UserDefaults("sonarel-app-test").dataForKey("DefaultSession"));

    created.clear();
    app->awakeFromNib();
    expectMadeOnce(created, kNibObjects);
    // The controller window and the sessions window are handed the menus.
    expectMadeBefore(created, "SRMenuController", "SRMainController");
    expectMadeBefore(created, "SRMenuController", "SRSessionsController");
    // Nothing of init is made again.
    for (const std::string& name : kInitObjects) {
        EXPECT_EQ(std::count(created.begin(), created.end(), name), 0) << name;
    }
    app->finishLaunching();
    EXPECT_EQ(app->currentState(), kidl);
    EXPECT_EQ(count(AppKit::kApplicationDidFinishLaunchingNotification), 1);
}

// Scripts reach the application once what they drive exists: the recording controller, the
// controller window they show and hide, and the error log a failed start of the server is
// told in.
TEST_F(StartupTest, TheScriptServerStartsAfterWhatItServes) {
    auto o = options();
    o.scriptServer = true;
    start(std::move(o));
    app->awakeFromNib();
    ASSERT_NE(app->scriptServer(), nullptr);
    for (const char* served : {"SRRecController", "SRMainController", "SRErrorLogController"}) {
        expectMadeBefore(created, served, "ScriptServer");
    }
}

TEST_F(StartupTest, MissingCaptureServiceIsWarnedInTheErrorLog) {
    start(); // no probe installed: the service counts as missing
    app->awakeFromNib();
    const auto& log = app->errorLogController()->model();
    ASSERT_EQ(log.count(), 1u);
    EXPECT_EQ(log.title(0),
              Foundation::localizedString("KEXT not Found.  Unable to Record from Mac Audio"));
    EXPECT_EQ(log.message(0).rfind(Foundation::localizedString(
                                       "Re-install Sonarel Pro in order to record from Mac Audio"),
                                   0),
              0u);
}

// The temporary-recordings folder cannot be made (a file is in the way): the recording
// controller says so before the error log exists, and the log shows it once it does, with the
// time it was said, before what came later.
TEST_F(StartupTest, AnErrorOfTheStartUpBeforeTheErrorLogExistsIsShownInIt) {
    const std::string caches = Foundation::Folders::cachesFolder();
    std::filesystem::create_directories(caches);
    std::FILE* blocker = std::fopen((caches + "/" + kSRBundleIdentifier).c_str(), "w");
    ASSERT_NE(blocker, nullptr);
    std::fclose(blocker);
    const Foundation::Date before = Foundation::Date::now();
    start();
    app->awakeFromNib();
    const auto& log = app->errorLogController()->model();
    std::vector<std::string> titles;
    for (std::size_t i = 0; i < log.count(); ++i) {
        titles.push_back(log.title(i));
    }
    const std::string title = Foundation::localizedString("Unable to Create Directory");
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.front(), title);
    EXPECT_NE(log.message(0).find(SRErrorLogModel::stampedMessage("", before).substr(0, 13)),
              std::string::npos);
    // The controller's entry came once, not again at the error log's making.
    EXPECT_EQ(std::count(titles.begin(), titles.end(), title), 1);
}

TEST_F(StartupTest, AnExistingDefaultSessionIsLeftAlone) {
    const Foundation::Bytes old{1, 2, 3};
    defaults.setObject("DefaultSession", old);
    start();
    EXPECT_EQ(defaults.dataForKey("DefaultSession"), old);
    EXPECT_EQ(std::count(created.begin(), created.end(), "DefaultSession"), 0);
}

TEST_F(StartupTest, LibraryFailureMakesNothingReportsItAndQuits) {
    auto o = options();
    o.libraryStartup = [] { return OSStatus(-7000); };
    start(std::move(o));
    EXPECT_EQ(created, std::vector<std::string>{"Library"});
    EXPECT_EQ(app->recController(), nullptr);
    EXPECT_EQ(app->macAudioSingleton(), nullptr);
    EXPECT_FALSE(defaults.objectForKey("DefaultSession"));
    app->awakeFromNib(); // still runs, on what exists
    EXPECT_EQ(std::count(created.begin(), created.end(), "VersionCheckTimer"), 0);
    EXPECT_TRUE(versionQuery.requests.empty());
    EXPECT_EQ(app->currentState(), kidl);
    EXPECT_EQ(app->getAmountRecorded(), 0u);

    EXPECT_EQ(app->runApplication(), 1);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("-7000"), std::string::npos);
    EXPECT_FALSE(app->isRunning());
}

class QuitTest : public AppFixture {
protected:
    // The application launched, with a recording of the default session running.
    void launchAndRecord() {
        start();
        app->awakeFromNib();
        app->finishLaunching();
        Foundation::NotificationCenter::defaultCenter().post(kSR_Record);
    }
    // The encoder thread finishes the file and hands it to the main loop: serves the loop until
    // the application has ended.
    void serveUntilTerminated() {
        for (int pass = 0; pass < 100 && !app->hasTerminated(); ++pass) {
            spinUntil([&] { return app->hasTerminated(); }, 2000);
        }
    }
};

TEST_F(QuitTest, QuitClearsFirstRunAndTheWindowsStoreTheirState) {
    start();
    app->awakeFromNib();
    app->finishLaunching();
    EXPECT_FALSE(defaults.objectForKey("SonarelFirstRun"));
    app->terminate();
    EXPECT_TRUE(app->hasTerminated());
    auto firstRun = defaults.objectForKey("SonarelFirstRun");
    ASSERT_TRUE(firstRun);
    EXPECT_EQ(*firstRun, Foundation::Value(false));
    EXPECT_TRUE(defaults.objectForKey("SRErrorLogVisible"));
    EXPECT_TRUE(defaults.objectForKey("SRHistoryVisible"));
    EXPECT_EQ(count(AppKit::kApplicationWillTerminateNotification), 1);
}

TEST_F(QuitTest, QuitWhileRecordingDeliversTheFileFirst) {
    launchAndRecord();
    ASSERT_EQ(app->currentState(), krec);
    // The sessions controller asks first; "Stop and Quit" has the recording controller save
    // the file and end the application itself.
    bool asked = false;
    whenModal([&](QWidget* modal) {
        for (auto* button : modal->findChildren<QPushButton*>())
            if (button->text() == "Stop and Quit") {
                asked = true;
                button->click();
            }
    });
    // The default session lets the user name the file.
    const std::string chosen = home.path() + "/Chosen take.aiff";
    SavePanelWatch savePanel(chosen);
    app->terminate();
    EXPECT_TRUE(asked);
    serveUntilTerminated();
    EXPECT_TRUE(app->hasTerminated());
    EXPECT_EQ(app->currentState(), kidl);
    EXPECT_EQ(count("SR_Recording_Stopped"), 1);
    // A recording long enough to keep is saved where the user chose.
    if (savePanel.chosen()) {
        EXPECT_TRUE(std::filesystem::is_regular_file(chosen))
            << "the file is not where it was saved";
    }
}

// An interrupt or terminate signal comes with nobody there to answer: the recording is stopped,
// delivered, and the application ends without a question.
TEST_F(QuitTest, QuitOnASignalWhileRecordingDeliversWithoutAsking) {
    launchAndRecord();
    ASSERT_EQ(app->currentState(), krec);
    bool asked = false;
    whenModal([&](QWidget* modal) {
        asked = true;
        for (auto* button : modal->findChildren<QPushButton*>())
            if (button->text() == "Cancel")
                button->click();
    });
    app->quitOnSignal();
    serveUntilTerminated();
    EXPECT_FALSE(asked);
    EXPECT_TRUE(app->hasTerminated());
    EXPECT_EQ(app->currentState(), kidl);
    EXPECT_EQ(count("SR_Recording_Stopped"), 1);
}

TEST_F(QuitTest, QuitOnASignalWhileIdleQuitsAtOnce) {
    start();
    app->awakeFromNib();
    app->finishLaunching();
    app->quitOnSignal();
    EXPECT_TRUE(app->hasTerminated());
}

// At quit, with the calendar application running, its events that ended long ago go; a session
// scheduled ahead keeps its event.
TEST_F(QuitTest, QuitWithTheCalendarRunningRemovesItsOldEvents) {
    start();
    app->awakeFromNib();
    app->finishLaunching();
    Calendars::CalendarApp calendar;
    Calendars::CalendarDocument document(Calendars::kSessionsCalendarName);
    for (double hours : {-49.0, 20.0}) {
        Calendars::CalendarEvent event;
        event.summary = hours < 0 ? "ended" : "ahead";
        event.start = Foundation::Date::now().addingTimeInterval(hours * 3600);
        event.end = event.start.addingTimeInterval(3600);
        event.alarms = {{-300, home.file("Sonarel_1.snrl")}};
        document.addEvent(event);
    }
    ASSERT_TRUE(document.write(calendar.calendarPath()));
    calendar.launch();
    app->terminate();
    auto after = Calendars::CalendarDocument::read(calendar.calendarPath());
    ASSERT_TRUE(after);
    const auto events = after->events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].summary, "ahead");
    calendar.quit();
}

using AppServicesTest = AppFixture;

// What the engine asks of the application services reaches the sessions: their save folders
// are made again when they went missing.
TEST_F(AppServicesTest, TheSessionsMakeTheirSaveFoldersWhenAsked) {
    start();
    app->awakeFromNib();
    const std::string folder = SRSessionFolders::sessionsFolder();
    std::filesystem::remove_all(folder);
    ASSERT_FALSE(std::filesystem::is_directory(folder));
    SRAppServices::shared().checkSaveDir();
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST_F(QuitTest, WithoutTheLibraryQuitLeavesFirstRunAlone) {
    auto o = options();
    o.libraryStartup = [] { return OSStatus(-7004); };
    start(std::move(o));
    app->terminate();
    EXPECT_FALSE(defaults.objectForKey("SonarelFirstRun"));
}

// ---- the modal-window stack ----

class ModalStackTest : public AppFixture {
protected:
    ModalStackTest() {
        start();
        outerWindow = std::make_unique<Window>(Rect(0, 0, 200, 100), AppKit::kTitledWindowMask,
                                               Window::Kind::Panel);
        innerWindow = std::make_unique<Window>(Rect(0, 0, 100, 50), AppKit::kTitledWindowMask,
                                               Window::Kind::Panel);
        outer = outerWindow.get();
        inner = innerWindow.get();
    }
    ~ModalStackTest() override {
        innerWindow.reset();
        outerWindow.reset();
    }
    void inModal(std::function<void()> block) {
        RunLoop::main().performAfterDelay(this, 0, std::move(block), RunLoopMode::ModalPanel);
    }
    std::vector<std::string> modalNotes() const {
        return postedOf({kSRAppBeginModal, kSRAppEndModal});
    }
    std::unique_ptr<Window> outerWindow;
    std::unique_ptr<Window> innerWindow;
    Window* outer = nullptr;
    Window* inner = nullptr;
};

TEST_F(ModalStackTest, NestedRunsStackInOrderAndStoppingTheInnerEndsItAlone) {
    std::vector<std::vector<Window*>> stacks;
    std::vector<std::string> notesAfterInner;
    inModal([&] {
        inModal([&] {
            stacks.push_back(app->modalStack().windows());
            app->stopModalWithCode(2);
        });
        EXPECT_EQ(app->runModalForWindow(*inner), 2);
        stacks.push_back(app->modalStack().windows());
        notesAfterInner = modalNotes();
        app->stopModalWithCode(1);
    });
    EXPECT_EQ(app->runModalForWindow(*outer), 1);
    EXPECT_EQ(stacks, (std::vector<std::vector<Window*>>{{outer, inner}, {outer}}));
    EXPECT_EQ(notesAfterInner,
              (std::vector<std::string>{kSRAppBeginModal, kSRAppBeginModal, kSRAppEndModal}));
    EXPECT_TRUE(app->modalStack().windows().empty());
}

TEST_F(ModalStackTest, StopWithoutAModalRunPostsEndAndEndsNothing) {
    app->stopModalWithCode(5);
    app->abortModal();
    EXPECT_EQ(modalNotes(), (std::vector<std::string>{kSRAppEndModal, kSRAppEndModal}));
    EXPECT_TRUE(app->modalStack().windows().empty());
}

TEST_F(ModalStackTest, PreferencesAreMadeOnceAndRunModally) {
    app->awakeFromNib();
    created.clear();
    for (int i = 0; i < 2; ++i) {
        inModal([&] {
            EXPECT_EQ(app->modalStack().windows().size(), 1u);
            app->prefsController()->cancel();
        });
        Foundation::NotificationCenter::defaultCenter().post(kSRShowPreferences);
    }
    EXPECT_EQ(created, std::vector<std::string>{"SRPrefsController"});
    EXPECT_EQ(modalNotes(), (std::vector<std::string>{kSRAppBeginModal, kSRAppEndModal,
                                                      kSRAppBeginModal, kSRAppEndModal}));
}

struct EndCase {
    const char* name;
    std::function<void(SonarelApp&, Window&)> end;
};

class ModalEndTest : public ModalStackTest, public testing::WithParamInterface<EndCase> {};

// However a modal run ends, the menus that went off for it hear that it ended, once, and the
// dock menu's items work again.
TEST_P(ModalEndTest, EveryEndOfARunIsAnnouncedOnce) {
    app->awakeFromNib();
    posted.clear();
    auto& dock = app->menuController()->dockMenu();
    ASSERT_GT(dock.numberOfItems(), 0);
    // As the user finds them: validated when the menu opens.
    auto enabledItems = [&] {
        dock.update();
        int n = 0;
        for (const auto& item : dock.items()) {
            n += item->isEnabled() ? 1 : 0;
        }
        return n;
    };
    const int before = enabledItems();
    int during = -1;
    inModal([&] {
        during = enabledItems();
        GetParam().end(*app, *outer);
    });
    app->runModalForWindow(*outer);
    EXPECT_LT(during, before);
    EXPECT_EQ(enabledItems(), before);
    EXPECT_EQ(modalNotes(), (std::vector<std::string>{kSRAppBeginModal, kSRAppEndModal}));
    EXPECT_TRUE(app->modalStack().windows().empty());
    EXPECT_EQ(app->modalWindow(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, ModalEndTest,
    testing::Values(EndCase{"Stop", [](SonarelApp& a, Window&) { a.stopModalWithCode(1); }},
                    EndCase{"Abort", [](SonarelApp& a, Window&) { a.abortModal(); }},
                    EndCase{"WindowClosed", [](SonarelApp&, Window& w) { w.close(); }},
                    EndCase{"Quit", [](SonarelApp& a, Window&) { a.terminate(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the option key ----

class RecordButton : public SRControllerWindow {
public:
    void showTimedRecordingButton() override { faces.push_back("timed"); }
    void showNormalRecordingButton() override { faces.push_back("normal"); }
    void showController() override { faces.push_back("show"); }
    void hideController() override { faces.push_back("hide"); }
    std::vector<std::string> faces;
};

class OptionKeyTest : public AppFixture {
protected:
    OptionKeyTest() {
        auto o = options();
        o.keyModifiers = [this] { return modifiers; };
        start(std::move(o));
        app->setMainController(&button);
    }
    unsigned modifiers = 0;
    RecordButton button;
};

TEST_F(OptionKeyTest, PollRunsOnlyInTheBackgroundInTheDefaultMode) {
    EXPECT_EQ(app->optionKeyWatch().pollTimer(), nullptr);
    Foundation::NotificationCenter::defaultCenter().post(
        AppKit::kApplicationDidResignActiveNotification);
    auto timer = app->optionKeyWatch().pollTimer();
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->repeats());
    EXPECT_DOUBLE_EQ(timer->timeInterval(), 0.2);
    app->appBecameBackground(); // a second resign keeps the one poll
    EXPECT_EQ(app->optionKeyWatch().pollTimer(), timer);
    Foundation::NotificationCenter::defaultCenter().post(
        AppKit::kApplicationDidBecomeActiveNotification);
    EXPECT_EQ(app->optionKeyWatch().pollTimer(), nullptr);
    EXPECT_FALSE(timer->isValid());
}

// Without a controller window of its own, the one start-up makes follows the key.
TEST_F(StartupTest, TheControllerWindowMadeAtStartFollowsTheOptionKey) {
    unsigned modifiers = 0;
    auto o = options();
    o.keyModifiers = [&modifiers] { return modifiers; };
    start(std::move(o));
    app->awakeFromNib();
    ASSERT_NE(app->mainWindowController(), nullptr);
    auto recordImage = [&] { return app->mainWindowController()->recordButton().image()->name(); };
    const std::string normal = recordImage();
    app->appBecameBackground();
    modifiers = AppKit::kOptionKey;
    app->optionKeyChecker();
    EXPECT_EQ(recordImage(), app->getImage("Timed Rec Lit")->name());
    modifiers = 0;
    app->optionKeyChecker();
    EXPECT_EQ(recordImage(), normal);
}

TEST_F(OptionKeyTest, PollTellsOnlyChanges) {
    app->appBecameBackground();
    modifiers = AppKit::kOptionKey;
    app->optionKeyWatch().pollTimer()->fire();
    app->optionKeyWatch().pollTimer()->fire(); // held unchanged
    modifiers = AppKit::kShiftKey;
    app->optionKeyWatch().pollTimer()->fire();
    EXPECT_EQ(button.faces, (std::vector<std::string>{"timed", "normal"}));
}

TEST_F(OptionKeyTest, ModifierEventsSwitchTheFace) {
    using Type = AppKit::ApplicationEvent::Type;
    app->sendEvent({Type::FlagsChanged, AppKit::kOptionKey});
    app->sendEvent({Type::KeyDown, AppKit::kOptionKey}); // not a modifier change
    app->sendEvent({Type::FlagsChanged, 0});
    EXPECT_EQ(button.faces, (std::vector<std::string>{"timed", "normal"}));
}

TEST_F(OptionKeyTest, KeyWindowItemIsEnabledOnlyWithAKeyWindow) {
    AppKit::MenuItem close("Close", {}, "Ctrl+W");
    close.setTag(100);
    AppKit::MenuItem other("About");
    EXPECT_FALSE(app->validateMenuItem(close));
    EXPECT_TRUE(app->validateMenuItem(other));
    Window window{Rect(0, 0, 100, 100), AppKit::kTitledWindowMask};
    window.makeKeyAndOrderFront();
    spinUntil([] { return Window::keyWindow() != nullptr; });
    if (Window::keyWindow() == nullptr) {
        GTEST_SKIP() << "the platform gives no key window";
    }
    EXPECT_TRUE(app->validateMenuItem(close));
}

} // namespace
