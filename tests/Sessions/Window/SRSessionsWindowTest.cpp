// The sessions window in the running application's environment, on the offscreen platform
// with the fake audio devices, in a temporary home: the window's actions change the session
// files on disk, record now and timed recording reach the recording controller, the share panel
// writes a package, the window keeps its frame and quitting asks while recording.
#include "Sessions/Window/SRSessionsAppDelegate.h"
#include "Sessions/Window/SRSessionsApplicationEnvironment.h"
#include "Sessions/Window/SRSessionsController.h"

#include "Foundation/FileManager.h"
#include "Foundation/Notification.h"
#include "Foundation/NotificationCenter.h"
#include "Recording/SRRecController.h"
#include "Recording/SRRecControllerNotifications.h"
#include "Sessions/Files/SRSessionFolders.h"
#include "Sessions/Views/SRSavePackageAccessoryWidget.h"
#include "Sessions/Views/SRTimedRecordingController.h"
#include "tests/platform/AppKit/AppKitTestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

namespace {

using AppKit::Rect;

constexpr const char* kAutosaveKey = "NSWindow Frame WSessionsWindow";
constexpr const char* kColumnsKey = "NSTableView Columns SonarelSessionsTable";

// The timed-recording dialog's window, answering OK at once.
class AcceptingDialogHost : public SRTimedRecordingHost {
public:
    int runModal(SRTimedRecordingController&) override {
        ++runs;
        return SRTimedRecordingController::kOK;
    }
    void stopModal(int) override {}
    int runs = 0;
};

// The application around the window: the log kept, the timed-recording dialog run, the
// defaults read; the toolbar and the menus are not there.
class WindowTestChrome : public SRSessionsChrome {
public:
    WindowTestChrome(Foundation::UserDefaults& defaults, SRTimedRecordingController& timed)
        : mDefaults(defaults), mTimed(timed) {}
    void logWarning(const std::string& t, const std::string& m) override { log.emplace_back(t, m); }
    void logError(const std::string& t, const std::string& m) override { log.emplace_back(t, m); }
    void setToolbarRecording(bool) override {}
    void toggleToolbarShown() override {}
    void customizeToolbar() override {}
    void updateSessionsMenus(const std::vector<std::string>&, const std::vector<std::string>&,
                             const std::vector<std::string>&) override {}
    std::optional<std::pair<Foundation::Date, Foundation::Date>>
    runTimedRecordingDialog() override {
        if (mTimed.runModal() != SRTimedRecordingController::kOK)
            return std::nullopt;
        return std::pair(mTimed.startDate(), mTimed.endDate());
    }
    bool sessionsWindowVisibleAtQuit() const override {
        return mDefaults.boolForKey(SRSessionsWindow::kWindowVisibleKey);
    }
    std::shared_ptr<SRSession> newDefaultSession() override {
        return SRSession::defaultSession(mDefaults);
    }
    std::vector<std::pair<std::string, std::string>> log;

private:
    Foundation::UserDefaults& mDefaults;
    SRTimedRecordingController& mTimed;
};

class SessionsWindowTest : public AppFixtureBase, public ::testing::Test {
protected:
    SessionsWindowTest() {
        defaults.removeObject(kAutosaveKey);
        defaults.removeObject(kColumnsKey);
        // The standard defaults outlive a test: each one counts its session IDs from 1.
        defaults.removeObject(SRSessionFiles::kNextSessionIDKey);
        defaults.removeObject(SRSessionsWindow::kWindowRectKey);
        defaults.setBool("SonarelFirstRun", false);
        SRSession::storeNewDefaultSessionIfAbsent(defaults);
        SRRecControllerOptions options;
        options.radioBackend = RSSDKController::Backend::InProcess;
        options.defaults = &defaults;
        rec = std::make_unique<SRRecController>(options);
        recorder = Foundation::NotificationCenter::defaultCenter().addObserver(
            "", nullptr, [this](const Foundation::Notification& n) { posted.push_back(n.name); });
        load();
    }
    ~SessionsWindowTest() override {
        rec->applicationWillTerminate();
        unload();
        rec.reset();
    }

    // The "Sessions" layout loaded as the application loads it.
    void load() {
        SRSessionsApplicationHooks hooks;
        hooks.recController = rec.get();
        hooks.defaults = &defaults;
        hooks.calendarRunning = [] { return false; };
        hooks.window.askStopAndQuit = [this] { return stopAndQuit; };
        env = std::make_unique<SRSessionsApplicationEnvironment>(std::move(hooks));
        controller = std::make_unique<SRSessionsController>(env->roles(chrome));
        env->setController(*controller);
        controller->awakeFromNib();
        delegate = std::make_unique<SRSessionsAppDelegate>(*controller);
        env->window()->window().orderFront();
    }
    void unload() {
        delegate.reset();
        controller.reset();
        env.reset();
    }

    // The window's action with the tag, as its contextual menu runs it.
    void act(int tag) {
        for (QAction* action : env->window()->contextualMenu()->actions())
            if (!action->isSeparator() && action->data().toInt() == tag) {
                env->window()->validateMenu();
                ASSERT_TRUE(action->isEnabled()) << tag;
                action->trigger();
                return;
            }
        FAIL() << "no item " << tag;
    }
    void select(std::size_t row) { env->window()->tableWidget().selectRow(row); }
    std::shared_ptr<SRSession> addStored(const std::string& name) {
        auto session = SRSession::defaultSession(defaults);
        session->setDesc(name);
        env->files().saveSession(*session);
        env->files().sessions().push_back(session);
        env->sheets().reloadTable();
        return session;
    }
    // A stored session that records the default input: no system-audio service runs here, and
    // a start that captures nothing is refused.
    std::shared_ptr<SRSession> addRecordable(const std::string& name) {
        auto session = addStored(name);
        session->setRecFromMacAudio(false);
        session->setRecFromMicAudio(true);
        return session;
    }
    // The session stored in the file, read back from disk.
    static std::shared_ptr<SRSession> readBack(const std::string& path) {
        const auto bytes = Foundation::FileManager::readFile(path, 1 << 20);
        return bytes ? SRSession::sessionWithData(*bytes) : nullptr;
    }
    static std::string sessionFile(const char* name) {
        return SRSessionFolders::sessionsFolder() + "/" + name;
    }
    SRSessionEditor& editor() { return *env->sheets().editor(); }
    bool editorShowing() {
        return env->sheets().editor() &&
               app->attachedSheet(env->window()->window()) == &editor().panel();
    }
    void editDescription(const std::string& text, QPushButton* button) {
        ASSERT_TRUE(editorShowing());
        QLineEdit* field = editor().window().descriptionField();
        field->setText(QString::fromStdString(text));
        emit field->editingFinished();
        button->click();
        EXPECT_FALSE(editorShowing());
    }
    int count(const std::string& name) const {
        return int(std::count(posted.begin(), posted.end(), name));
    }

    Foundation::UserDefaults& defaults = Foundation::UserDefaults::standard();
    std::unique_ptr<SRRecController> rec;
    SRTimedRecordingController timed;
    AcceptingDialogHost timedHost;
    WindowTestChrome chrome{defaults, timed};
    bool stopAndQuit = false;
    std::vector<std::string> posted;
    Foundation::ObserverToken recorder;
    std::unique_ptr<SRSessionsApplicationEnvironment> env;
    std::unique_ptr<SRSessionsController> controller;
    std::unique_ptr<SRSessionsAppDelegate> delegate;
};

TEST_F(SessionsWindowTest, NewEditAndDeleteChangeTheSessionFilesOnDisk) {
    // New opens the editor on a session already stored in its own file; OK stores the edit.
    act(SRSessionsTable::kNewTag);
    const std::string first = sessionFile("Sonarel_1.snrl");
    ASSERT_TRUE(Foundation::FileManager::fileExists(first));
    EXPECT_EQ(Foundation::FileManager::typeAndCreator(first),
              (Foundation::TypeAndCreator{SRSessionFiles::kSessionFileType,
                                          SRSessionFiles::kSessionFileCreator}));
    ASSERT_EQ(env->files().sessions().size(), 1u);
    EXPECT_TRUE(env->files().sessions()[0]->busy());
    editDescription("Morning", editor().window().okButton());
    ASSERT_NE(readBack(first), nullptr);
    EXPECT_EQ(readBack(first)->sessionDesc(), "Morning");
    EXPECT_FALSE(env->files().sessions()[0]->busy());

    // Cancelling a new session deletes its file again.
    act(SRSessionsTable::kNewTag);
    const std::string second = sessionFile("Sonarel_2.snrl");
    EXPECT_TRUE(Foundation::FileManager::fileExists(second));
    editor().window().cancelButton()->click();
    EXPECT_FALSE(Foundation::FileManager::fileExists(second));
    ASSERT_EQ(env->files().sessions().size(), 1u);

    // Cancelling an edit leaves the file and the listed session as they were.
    select(0);
    act(SRSessionsTable::kEditTag);
    editDescription("Evening", editor().window().cancelButton());
    EXPECT_EQ(readBack(first)->sessionDesc(), "Morning");
    EXPECT_EQ(env->files().sessions()[0]->sessionDesc(), "Morning");

    // Clone writes a third file; delete removes the selected ones.
    select(0);
    act(SRSessionsTable::kCloneTag);
    ASSERT_EQ(env->files().sessions().size(), 2u);
    const std::string third = sessionFile("Sonarel_3.snrl");
    ASSERT_NE(readBack(third), nullptr);
    EXPECT_EQ(readBack(third)->sessionDesc(), "Morning copy");
    select(0);
    act(SRSessionsTable::kDeleteTag);
    EXPECT_FALSE(Foundation::FileManager::fileExists(first));
    EXPECT_TRUE(Foundation::FileManager::fileExists(third));
    EXPECT_EQ(env->files().sessions().size(), 1u);
    EXPECT_EQ(env->window()->tableWidget().tableView()->model()->rowCount(), 1);
}

TEST_F(SessionsWindowTest, RecordNowHandsTheSessionToTheRecordingController) {
    addRecordable("Morning");
    select(0);
    posted.clear();
    act(SRSessionsTable::kRecordNowTag);
    EXPECT_EQ(rec->currentState(), krec);
    EXPECT_GE(count(kSR_State_Changed), 1);
    EXPECT_EQ(rec->currentSession(), env->files().sessions()[0]);
    // While recording, record now and timed recording are disabled.
    EXPECT_FALSE(controller->validateMenuItem(SRSessionsTable::kRecordNowTag));
    EXPECT_FALSE(controller->validateMenuItem(SRSessionsTable::kTimedRecordingTag));
}

TEST_F(SessionsWindowTest, TimedRecordingArmsACopyOnceAndStoresNothing) {
    timed.setHost(&timedHost);
    const auto listed = addStored("Morning");
    select(0);
    act(SRSessionsTable::kTimedRecordingTag);
    EXPECT_EQ(timedHost.runs, 1);
    EXPECT_EQ(rec->currentState(), kpen);
    const auto armed = rec->currentSession();
    ASSERT_NE(armed, nullptr);
    EXPECT_NE(armed, listed);
    EXPECT_EQ(armed->sessionID(), SRSessionFiles::kTimedRecordingSessionID);
    EXPECT_TRUE(armed->startDate() && armed->endDate());
    EXPECT_FALSE(listed->startDate());
    EXPECT_EQ(env->files().sessions().size(), 1u);
    EXPECT_FALSE(Foundation::FileManager::fileExists(sessionFile("Sonarel_F4240.snrl")));
    timed.setHost(nullptr);
}

TEST_F(SessionsWindowTest, TheSharePanelWritesAPackageWithTheTickedProcessor) {
    home.writeText("pre.txt", "say hello");
    auto session = addStored("Morning");
    session->setPreProcessor(home.file("pre.txt"));
    select(0);
    act(SRSessionsTable::kShareTag);
    AppKit::SavePanel* panel = env->sheets().sharePanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(app->attachedSheet(env->window()->window()), &panel->window());
    QCheckBox* pre = env->sheets().accessoryWidget()->preprocessorCheckbox();
    QCheckBox* post = env->sheets().accessoryWidget()->postprocessorCheckbox();
    EXPECT_TRUE(pre->isEnabled());
    EXPECT_FALSE(post->isEnabled()); // no post-processor to share
    pre->setChecked(true);

    const std::string path = home.file("Morning.snps");
    chooseFile(panel->dialog(), path);
    static_cast<QDialog*>(panel->dialog())->accept();
    ASSERT_TRUE(Foundation::FileManager::fileExists(path));
    EXPECT_EQ(Foundation::FileManager::typeAndCreator(path),
              (Foundation::TypeAndCreator{SRSessionFiles::kPackageFileType,
                                          SRSessionFiles::kSessionFileCreator}));
    const auto package = SRPackagedSession::packageWithContentsOfFile(path);
    ASSERT_NE(package, nullptr);
    EXPECT_EQ(package->sessionDesc(), "Morning");
    EXPECT_NE(package->preProcFile(), nullptr);
    EXPECT_EQ(package->postProcFile(), nullptr);
}

TEST_F(SessionsWindowTest, APackageWithAProcessorOpensAfterTheTrustSheet) {
    home.writeText("pre.txt", "say hello");
    auto shared = SRSession::defaultSession(defaults);
    shared->setDesc(std::string("Shared"));
    shared->setPreProcessor(home.file("pre.txt"));
    auto package = SRPackagedSession::initWithSession(*shared);
    ASSERT_NE(package, nullptr);
    package->setIncludePreprocessor(true);
    const std::string path = home.file("Shared.snps");
    env->files().savePackagedSession(*package, path);

    // The sheet asks first; nothing is imported before the answer.
    EXPECT_TRUE(delegate->openFile(*app, path));
    AppKit::Window* sheet = app->attachedSheet(env->window()->window());
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(env->files().sessions().empty());
    auto click = [](AppKit::Window* window, const char* title) {
        for (auto* button : window->widget()->findChildren<QPushButton*>())
            if (button->text() == title) {
                button->click();
                return true;
            }
        return false;
    };
    ASSERT_TRUE(click(sheet, "OK"));
    ASSERT_EQ(env->files().sessions().size(), 1u);
    const auto imported = env->files().sessions()[0];
    EXPECT_EQ(imported->sessionDesc(), "Shared");
    ASSERT_TRUE(imported->sessionFilePath());
    EXPECT_NE(readBack(*imported->sessionFilePath()), nullptr);
    ASSERT_TRUE(imported->preProcessor());
    EXPECT_EQ(imported->preProcessor()->rfind(SRSessionFolders::processorsFolder(), 0), 0u);
    EXPECT_TRUE(Foundation::FileManager::fileExists(*imported->preProcessor()));
    // The import is told on a sheet of its own.
    AppKit::Window* told = app->attachedSheet(env->window()->window());
    ASSERT_NE(told, nullptr);
    EXPECT_TRUE(click(told, "OK"));
}

TEST_F(SessionsWindowTest, TheTableKeepsItsColumnWidths) {
    auto header = [this] { return env->window()->tableWidget().tableView()->horizontalHeader(); };
    header()->resizeSection(1, 321);
    unload();
    load();
    EXPECT_EQ(header()->sectionSize(1), 321);
}

// Where the window opens for a frame stored at the last quit.
struct FrameCase {
    const char* name;
    Rect saved;
    bool firstRun; // a first run has no frame kept under the autosave name either
    bool restored; // else centred
};

class WindowFrameTest : public SessionsWindowTest,
                        public ::testing::WithParamInterface<FrameCase> {};

TEST_P(WindowFrameTest, TheStoredFrameIsRestoredWhenItLiesOnAScreen) {
    const FrameCase& c = GetParam();
    env->window()->window().setFrame(c.saved, false);
    controller->onQuit();
    EXPECT_EQ(defaults.stringForKey(SRSessionsWindow::kWindowRectKey),
              AppKit::stringFromRect(env->window()->window().frame()));
    EXPECT_EQ(defaults.boolForKey(SRSessionsWindow::kWindowVisibleKey), true);
    const Rect stored = env->window()->window().frame();
    unload();
    defaults.setBool("SonarelFirstRun", c.firstRun);
    if (c.firstRun)
        defaults.removeObject(kAutosaveKey);
    load();
    const Rect frame = env->window()->window().frame();
    if (c.restored) {
        EXPECT_EQ(frame, stored);
    } else {
        EXPECT_TRUE(SRSessionsWindow::frameIsOnScreen(frame));
        EXPECT_NE(frame.origin, stored.origin);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, WindowFrameTest,
    ::testing::Values(FrameCase{"OnScreen", Rect(40, 50, 400, 300), false, true},
                      FrameCase{"OffEveryScreen", Rect(-5000, -5000, 400, 300), false, false},
                      FrameCase{"FirstRun", Rect(40, 50, 400, 300), true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The answer to quitting, by the recorder's state and the user's choice.
struct QuitCase {
    const char* name;
    bool recording;
    bool userStops;
    AppKit::TerminateReply reply;
    bool stillRecording;
};

class QuitAnswerTest : public SessionsWindowTest, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(QuitAnswerTest, OnlyARecordingAsksAndStopAndQuitStopsIt) {
    const QuitCase& c = GetParam();
    if (c.recording) {
        addRecordable("Morning");
        select(0);
        act(SRSessionsTable::kRecordNowTag);
        ASSERT_EQ(rec->currentState(), krec);
    }
    stopAndQuit = c.userStops;
    EXPECT_EQ(delegate->shouldTerminate(*app), c.reply);
    EXPECT_EQ(rec->currentState() == krec, c.stillRecording);
}

INSTANTIATE_TEST_SUITE_P(Answers, QuitAnswerTest,
                         ::testing::Values(QuitCase{"Idle", false, false,
                                                    AppKit::TerminateReply::Now, false},
                                           QuitCase{"RecordingCancel", true, false,
                                                    AppKit::TerminateReply::Cancel, true},
                                           QuitCase{"RecordingStopAndQuit", true, true,
                                                    AppKit::TerminateReply::Cancel, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
