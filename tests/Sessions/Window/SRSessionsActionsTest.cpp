// The sessions window's actions and the controller's notifications on the real session files
// in a temporary home, under a virtual clock; the window, the recorder, the calendar and the
// application around them are fakes that record what they were asked.
#include "Sessions/Window/SRSessionsController.h"

#include "SessionModel/SRSession.h"
#include "Utils/SRFileWatcher.h"
#include "Sessions/Window/SRSessionsNotifications.h"

#include "AppKit/ApplicationNotifications.h"
#include "FakeSessionsRoles.h"
#include "Sessions/Files/SRSessionFolders.h"
#include "Foundation/Clock.h"
#include "Foundation/FileManager.h"
#include "Recording/SRRecControllerNotifications.h"
#include "tests/platform/Foundation/TempHome.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

class SessionsActionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous = Foundation::setProcessClock(clock);
        env.chrome.defaultSession = std::make_shared<SRSession>();
        env.chrome.defaultSession->setDesc(std::string("Default"));
    }
    void TearDown() override { Foundation::setProcessClock(previous); }

    // A loaded session with a session file of its own, after the launch read the folder.
    std::shared_ptr<SRSession> addSession(const std::string& name) {
        auto session = std::make_shared<SRSession>();
        session->setDesc(name);
        return env.add(session);
    }
    bool exists(const std::string& path) const {
        return Foundation::FileManager::fileExists(path, false);
    }
    static std::optional<std::string> storedDesc(const std::string& path) {
        return FakeSessionsParts::storedDesc(path);
    }
    // The files in the sessions folder, beside its processors folder.
    static std::size_t sessionFiles() {
        std::error_code ec;
        std::size_t n = 0;
        for (const auto& entry :
             std::filesystem::directory_iterator(SRSessionFolders::sessionsFolder(), ec))
            n += entry.is_regular_file() ? 1 : 0;
        return n;
    }

    TempHome home;
    std::shared_ptr<Foundation::VirtualClock> clock =
        std::make_shared<Foundation::VirtualClock>(0.0);
    std::shared_ptr<Foundation::Clock> previous;
    FakeSessionsParts env;
    SRSessionsController controller{env.roles()};
};

// The editor sheet ends with OK or Cancel, on a session just added or on one that existed.
struct SheetCase {
    const char* name;
    bool newSession;
    bool okay;
};

class EditorSheetTest : public SessionsActionsTest,
                        public ::testing::WithParamInterface<SheetCase> {};

TEST_P(EditorSheetTest, OkSavesAndCancelUndoes) {
    const SheetCase& c = GetParam();
    addSession("Alpha");
    std::shared_ptr<SRSession> edited;
    if (c.newSession) {
        controller.addSession();
        ASSERT_EQ(env.list().size(), 2u);
        edited = env.list().back();
        EXPECT_EQ(edited->sessionDesc(), "New Session");
        // Written at once, to a file of its own under an ID the files gave it.
        EXPECT_NE(edited->sessionID(), 0u);
        ASSERT_TRUE(edited->sessionFilePath());
        EXPECT_NE(edited->sessionFilePath(), env.list()[0]->sessionFilePath());
        EXPECT_EQ(storedDesc(*edited->sessionFilePath()), "New Session");
        EXPECT_TRUE(controller.editingNewSession());
    } else {
        env.view.selection = {0};
        edited = env.list()[0];
        controller.editSession();
    }
    const std::string path = *edited->sessionFilePath();
    ASSERT_EQ(env.view.editorSession, edited);
    EXPECT_TRUE(edited->busy());
    EXPECT_EQ(env.recording.stopPlayThru, 1);
    // Edits go into the session itself while the sheet is up.
    edited->setDesc(std::string("Edited"));
    const std::optional<std::string> storedBefore = storedDesc(path);
    EXPECT_NE(storedBefore, "Edited");

    env.view.pendingEditor(c.okay);
    EXPECT_EQ(controller.editingSession(), nullptr);
    EXPECT_FALSE(controller.editingNewSession());
    if (c.okay) {
        // The file holds the edit.
        EXPECT_EQ(storedDesc(path), "Edited");
        EXPECT_NE(std::find(env.list().begin(), env.list().end(), edited), env.list().end());
        EXPECT_TRUE(exists(path));
    } else if (c.newSession) {
        EXPECT_EQ(env.list().size(), 1u);
        EXPECT_FALSE(exists(path));
    } else {
        // The backup, with the settings from before the edit, takes the session's place.
        ASSERT_EQ(env.list().size(), 1u);
        EXPECT_NE(env.list()[0], edited);
        EXPECT_EQ(env.list()[0]->sessionDesc(), "Alpha");
        EXPECT_EQ(env.list()[0]->sessionFilePath(), path);
        EXPECT_TRUE(exists(path));
        EXPECT_EQ(storedDesc(path), "Alpha"); // the edit never reached the file
    }
    for (const auto& session : env.list())
        EXPECT_FALSE(session->busy());
    EXPECT_FALSE(edited->busy());
    // The submenus follow what the sheet left.
    ASSERT_FALSE(env.chrome.menuTitles.empty());
    EXPECT_EQ(env.chrome.menuTitles.back().size(), env.list().size());
}

INSTANTIATE_TEST_SUITE_P(Sheets, EditorSheetTest,
                         ::testing::Values(SheetCase{"NewOk", true, true},
                                           SheetCase{"NewCancel", true, false},
                                           SheetCase{"ExistingOk", false, true},
                                           SheetCase{"ExistingCancel", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionsActionsTest, ABusySessionOrASecondEditOpensNoSheet) {
    addSession("Alpha")->setBusy(true);
    addSession("Bravo");
    env.view.selection = {0};
    controller.editSession();
    EXPECT_EQ(env.view.editorSession, nullptr);

    env.view.selection = {1};
    controller.editSession();
    ASSERT_EQ(env.view.editorSession, env.list()[1]);
    env.view.editorSession.reset();
    // Bravo is busy under the open sheet; nothing else is edited meanwhile.
    env.list()[0]->setBusy(false);
    env.view.selection = {0};
    controller.editSession();
    EXPECT_EQ(env.view.editorSession, nullptr);

    env.view.selection.clear();
    controller.editSession();
    EXPECT_EQ(env.view.editorSession, nullptr);
}

TEST_F(SessionsActionsTest, AnAddedSessionThatCannotBeEditedIsNotTakenForNewLater) {
    addSession("Alpha");
    env.view.selection = {0};
    controller.editSession(); // Alpha's sheet is up
    controller.addSession();  // the new session cannot be edited meanwhile
    EXPECT_FALSE(controller.editingNewSession());
    const std::string alpha = *env.list()[0]->sessionFilePath();
    env.view.pendingEditor(false);
    // Cancelling Alpha's edit restores it and leaves its file.
    EXPECT_TRUE(exists(alpha));
    ASSERT_EQ(env.list().size(), 2u);
    EXPECT_TRUE(std::any_of(env.list().begin(), env.list().end(),
                            [](const auto& s) { return s->sessionDesc() == "Alpha"; }));
}

// Record now and timed recording act on the selected session.
TEST_F(SessionsActionsTest, RecordNowAndTimedRecordingUseTheSelectedSession) {
    addSession("Alpha");
    controller.startSessionNow();
    controller.timedRecording();
    EXPECT_TRUE(env.recording.recorded.empty());
    EXPECT_EQ(env.chrome.dialogRuns, 0);

    env.view.selection = {0};
    controller.startSessionNow();
    ASSERT_EQ(env.recording.recorded.size(), 1u);
    EXPECT_EQ(env.recording.recorded[0].first, env.list()[0]);
    EXPECT_TRUE(env.recording.recorded[0].second);

    env.chrome.dialogAnswer = std::pair(Foundation::Date(60), Foundation::Date(600));
    controller.timedRecording();
    ASSERT_EQ(env.recording.recorded.size(), 2u);
    const auto& timed = env.recording.recorded[1].first;
    // A copy records once between the chosen dates; the listed session is left as it was.
    EXPECT_NE(timed, env.list()[0]);
    EXPECT_FALSE(env.recording.recorded[1].second);
    EXPECT_EQ(timed->sessionID(), 1000000u);
    EXPECT_EQ(timed->startDate(), Foundation::Date(60));
    EXPECT_EQ(timed->endDate(), Foundation::Date(600));
    EXPECT_FALSE(env.list()[0]->startDate());
    EXPECT_EQ(env.list().size(), 1u);
    // Nothing is written: the listed session's file as it was, and no file for the copy.
    EXPECT_EQ(storedDesc(*env.list()[0]->sessionFilePath()), "Alpha");
    EXPECT_EQ(sessionFiles(), 1u);
}

TEST_F(SessionsActionsTest, ThePackageIsMadeFromTheRowSelectedWhenThePanelCloses) {
    addSession("Alpha");
    addSession("Bravo");
    controller.shareSession();
    EXPECT_FALSE(env.view.pendingShare);

    env.view.selection = {0};
    controller.shareSession();
    ASSERT_TRUE(env.view.pendingShare);
    EXPECT_EQ(env.view.sharedSession, env.list()[0].get());
    env.view.selection = {1};
    env.view.pendingShare(1, "/tmp/out.snps");
    ASSERT_EQ(env.view.shareEnds.size(), 1u);
    EXPECT_EQ(env.view.shareEnds[0],
              std::pair(1, static_cast<const SRSession*>(env.list()[1].get())));
}

TEST_F(SessionsActionsTest, TheSubmenusListEverySessionWithItsSourceIcon) {
    auto both = addSession("Both");
    both->setRecFromMacAudio(true);
    both->setRecFromMicAudio(true);
    auto mac = addSession("Mac");
    mac->setRecFromMacAudio(true);
    mac->setRecFromMicAudio(false);
    auto input = addSession("Input");
    input->setRecFromMacAudio(false);
    input->setRecFromMicAudio(true);
    controller.updateSessionsMenus();
    ASSERT_EQ(env.chrome.menuTitles.size(), 1u);
    EXPECT_EQ(env.chrome.menuTitles[0], (std::vector<std::string>{"Both", "Mac", "Input"}));
    EXPECT_EQ(env.chrome.menuPaths[0][1], *mac->sessionFilePath());
    EXPECT_EQ(env.chrome.menuIcons[0],
              (std::vector<std::string>{"Both Audio Active Small", "Mac Audio Active Small",
                                        "Input Audio Active Small"}));

    // Cloning and deleting rebuild them.
    env.view.selection = {0};
    controller.duplicateSession();
    EXPECT_EQ(env.chrome.menuTitles.back().size(), 4u);
    controller.removeSession();
    EXPECT_EQ(env.chrome.menuTitles.back().size(), 3u);
}

TEST_F(SessionsActionsTest, ASessionEntryIsEnabledOnlyForAnIdleListedSession) {
    auto alpha = addSession("Alpha");
    const auto path = alpha->sessionFilePath();
    EXPECT_TRUE(controller.validateMenuItem(SRSessionsTable::kSessionEntryTag, path));
    EXPECT_FALSE(
        controller.validateMenuItem(SRSessionsTable::kSessionEntryTag, home.file("missing.snrl")));
    controller.recordingStarted();
    EXPECT_FALSE(controller.validateMenuItem(SRSessionsTable::kSessionEntryTag, path));
}

// Each notification the controller observes, and what it does.
struct ObserverCase {
    const char* name;
    const char* notification;
    std::function<int(FakeSessionsParts&)> effect;
};

class ObserverTest : public SessionsActionsTest,
                     public ::testing::WithParamInterface<ObserverCase> {};

TEST_P(ObserverTest, TheNotificationReachesItsHandler) {
    const ObserverCase& c = GetParam();
    // A session file of an earlier run, for the launch to read.
    SRSessionFiles earlier(env.defaults, env.view, nullptr);
    SRSession stored;
    earlier.saveSession(stored);
    EXPECT_EQ(c.effect(env), 0);
    Foundation::NotificationCenter::defaultCenter().post(c.notification);
    EXPECT_EQ(c.effect(env), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Notifications, ObserverTest,
    ::testing::Values(ObserverCase{"FinishedLaunching", AppKit::kApplicationDidFinishLaunchingNotification,
                                   [](FakeSessionsParts& e) { return int(e.list().size()); }},
                      ObserverCase{"RecordingStopped", kSR_Recording_Stopped,
                                   [](FakeSessionsParts& e) { return e.view.reloads; }},
                      ObserverCase{"WillTerminate", AppKit::kApplicationWillTerminateNotification,
                                   [](FakeSessionsParts& e) { return e.view.windowStores; }},
                      ObserverCase{"ShowSessions", kSR_Show_Sessions,
                                   [](FakeSessionsParts& e) { return e.view.windowShows; }},
                      ObserverCase{"RequestTimedRecording", kSR_Request_Timed_Recording,
                                   [](FakeSessionsParts& e) { return e.chrome.dialogRuns; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionsActionsTest, TheDeleteButtonWorksFromASecondAfterActivationUntilDeactivation) {
    auto runFor = [](double seconds) {
        Foundation::RunLoop::main().runMode(Foundation::RunLoopMode::Default,
                                            Foundation::Date::now().addingTimeInterval(seconds));
    };
    auto& center = Foundation::NotificationCenter::defaultCenter();
    center.post(AppKit::kApplicationDidBecomeActiveNotification);
    runFor(0.9);
    EXPECT_FALSE(env.view.deleteButtonEnabled);
    runFor(0.2);
    EXPECT_TRUE(env.view.deleteButtonEnabled);
    center.post(AppKit::kApplicationDidResignActiveNotification);
    EXPECT_FALSE(env.view.deleteButtonEnabled);
    // A deactivation within the second cancels the pending enabling.
    center.post(AppKit::kApplicationDidBecomeActiveNotification);
    center.post(AppKit::kApplicationDidResignActiveNotification);
    runFor(2.0);
    EXPECT_FALSE(env.view.deleteButtonEnabled);
}

TEST_F(SessionsActionsTest, RecordingStartedIsFollowed) {
    Foundation::NotificationCenter::defaultCenter().post(kSR_Recording_Started);
    EXPECT_TRUE(controller.recordingAudio());
    Foundation::NotificationCenter::defaultCenter().post(kSR_Recording_Stopped);
    EXPECT_FALSE(controller.recordingAudio());
}

// The temporary recordings belong to the recording controllers of the running copies: a quit
// leaves another copy's recording where it is being written.
TEST_F(SessionsActionsTest, QuitStoresTheWindowAndLeavesTheTemporaryRecordings) {
    const std::string temporary =
        SRRecController::temporaryRecordingsFolder() + "/Recording-Other1";
    ASSERT_TRUE(Foundation::FileManager::createDirectory(temporary, true));
    home.writeText("probe", "x");
    ASSERT_TRUE(
        Foundation::FileManager::copyItem(home.file("probe"), temporary + "/Sonarel_Temp.aiff"));
    controller.onQuit();
    EXPECT_EQ(env.view.windowStores, 1);
    EXPECT_TRUE(exists(temporary + "/Sonarel_Temp.aiff"));
}

TEST_F(SessionsActionsTest, LoadingTheWindowPlacesItMakesTheFoldersAndWatchesTheCalendar) {
    const std::vector<std::string> folders = {
        SRSessionFolders::saveFolder(), SRSessionFolders::supportFolder(),
        SRSessionFolders::sessionsFolder(), SRSessionFolders::processorsFolder()};
    for (const auto& folder : folders)
        EXPECT_FALSE(exists(folder)) << folder;
    controller.awakeFromNib();
    EXPECT_EQ(env.view.placements, 1);
    for (const auto& folder : folders)
        EXPECT_TRUE(Foundation::FileManager::isDirectory(folder)) << folder;
    ASSERT_NE(controller.fileWatcher(), nullptr);
    EXPECT_EQ(controller.fileWatcher()->path(), SRSessionsController::calendarPath());
    controller.showSessions();
    EXPECT_EQ(env.view.windowShows, 1);
    controller.toggleToolbarShown();
    controller.customizeToolbar();
    EXPECT_EQ(env.chrome.toolbarToggles, 1);
    EXPECT_EQ(env.chrome.toolbarCustomizations, 1);
}

} // namespace
