// The sessions window's actions and the controller's notifications, against the recording
// fake of its environment, in a temporary home under a virtual clock.
#include "Sessions/Window/SRSessionsController.h"

#include "SessionModel/SRSession.h"
#include "Utils/SRFileWatcher.h"
#include "Sessions/Window/SRSessionsNotifications.h"

#include "FakeSessionsEnvironment.h"
#include "Foundation/Clock.h"
#include "Foundation/FileManager.h"
#include "Recording/SRRecControllerNotifications.h"
#include "tests/platform/Foundation/TempHome.h"

#include <gtest/gtest.h>

namespace {

class SessionsActionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous = Foundation::setProcessClock(clock);
        env.defaultSession = std::make_shared<SRSession>();
        env.defaultSession->setDesc(std::string("Default"));
    }
    void TearDown() override { Foundation::setProcessClock(previous); }

    // A session with a file of its own in the temporary home.
    std::shared_ptr<SRSession> addSession(const std::string& name) {
        auto session = std::make_shared<SRSession>();
        session->setDesc(name);
        home.writeText(name + ".snrl", "contents");
        session->setSessionFilePath(home.file(name + ".snrl"));
        env.list.push_back(session);
        return session;
    }
    bool exists(const std::string& path) const {
        return Foundation::FileManager::fileExists(path, false);
    }

    TempHome home;
    std::shared_ptr<Foundation::VirtualClock> clock =
        std::make_shared<Foundation::VirtualClock>(0.0);
    std::shared_ptr<Foundation::Clock> previous;
    FakeEnvironment env;
    SRSessionsController controller{env};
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
        ASSERT_EQ(env.list.size(), 2u);
        edited = env.list.back();
        EXPECT_EQ(edited->sessionDesc(), "New Session");
        EXPECT_EQ(edited->sessionID(), 0u); // the fake saves nothing; the ID is its to give
        EXPECT_EQ(env.saved.back(), edited.get());
        EXPECT_TRUE(controller.editingNewSession());
        // The fake stores nothing: give the new session its file as the files would.
        home.writeText("New.snrl", "contents");
        edited->setSessionFilePath(home.file("New.snrl"));
    } else {
        env.selection = {0};
        edited = env.list[0];
        controller.editSession();
    }
    const std::string path = *edited->sessionFilePath();
    ASSERT_EQ(env.editorSession, edited);
    EXPECT_TRUE(edited->busy());
    EXPECT_EQ(env.stopPlayThru, 1);
    // Edits go into the session itself while the sheet is up.
    edited->setDesc(std::string("Edited"));
    const std::size_t savesBefore = env.saved.size();

    env.pendingEditor(c.okay);
    EXPECT_EQ(controller.editingSession(), nullptr);
    EXPECT_FALSE(controller.editingNewSession());
    if (c.okay) {
        ASSERT_EQ(env.saved.size(), savesBefore + 1);
        EXPECT_EQ(env.saved.back(), edited.get());
        EXPECT_NE(std::find(env.list.begin(), env.list.end(), edited), env.list.end());
        EXPECT_TRUE(exists(path));
    } else if (c.newSession) {
        EXPECT_EQ(env.list.size(), 1u);
        EXPECT_FALSE(exists(path));
    } else {
        // The backup, with the settings from before the edit, takes the session's place.
        ASSERT_EQ(env.list.size(), 1u);
        EXPECT_NE(env.list[0], edited);
        EXPECT_EQ(env.list[0]->sessionDesc(), "Alpha");
        EXPECT_EQ(env.list[0]->sessionFilePath(), path);
        EXPECT_TRUE(exists(path));
    }
    for (const auto& session : env.list)
        EXPECT_FALSE(session->busy());
    EXPECT_FALSE(edited->busy());
    // The submenus follow what the sheet left.
    ASSERT_FALSE(env.menuTitles.empty());
    EXPECT_EQ(env.menuTitles.back().size(), env.list.size());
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
    env.selection = {0};
    controller.editSession();
    EXPECT_EQ(env.editorSession, nullptr);

    env.selection = {1};
    controller.editSession();
    ASSERT_EQ(env.editorSession, env.list[1]);
    env.editorSession.reset();
    // Bravo is busy under the open sheet; nothing else is edited meanwhile.
    env.list[0]->setBusy(false);
    env.selection = {0};
    controller.editSession();
    EXPECT_EQ(env.editorSession, nullptr);

    env.selection.clear();
    controller.editSession();
    EXPECT_EQ(env.editorSession, nullptr);
}

TEST_F(SessionsActionsTest, AnAddedSessionThatCannotBeEditedIsNotTakenForNewLater) {
    addSession("Alpha");
    env.selection = {0};
    controller.editSession(); // Alpha's sheet is up
    controller.addSession();  // the new session cannot be edited meanwhile
    EXPECT_FALSE(controller.editingNewSession());
    const std::string alpha = *env.list[0]->sessionFilePath();
    env.pendingEditor(false);
    // Cancelling Alpha's edit restores it and leaves its file.
    EXPECT_TRUE(exists(alpha));
    ASSERT_EQ(env.list.size(), 2u);
    EXPECT_TRUE(std::any_of(env.list.begin(), env.list.end(),
                            [](const auto& s) { return s->sessionDesc() == "Alpha"; }));
}

// Record now and timed recording act on the selected session.
TEST_F(SessionsActionsTest, RecordNowAndTimedRecordingUseTheSelectedSession) {
    addSession("Alpha");
    controller.startSessionNow();
    controller.timedRecording();
    EXPECT_TRUE(env.recorded.empty());
    EXPECT_EQ(env.dialogRuns, 0);

    env.selection = {0};
    controller.startSessionNow();
    ASSERT_EQ(env.recorded.size(), 1u);
    EXPECT_EQ(env.recorded[0].first, env.list[0]);
    EXPECT_TRUE(env.recorded[0].second);

    env.dialogAnswer = std::pair(Foundation::Date(60), Foundation::Date(600));
    controller.timedRecording();
    ASSERT_EQ(env.recorded.size(), 2u);
    const auto& timed = env.recorded[1].first;
    // A copy records once between the chosen dates; the listed session is left as it was.
    EXPECT_NE(timed, env.list[0]);
    EXPECT_FALSE(env.recorded[1].second);
    EXPECT_EQ(timed->sessionID(), 1000000u);
    EXPECT_EQ(timed->startDate(), Foundation::Date(60));
    EXPECT_EQ(timed->endDate(), Foundation::Date(600));
    EXPECT_FALSE(env.list[0]->startDate());
    EXPECT_EQ(env.list.size(), 1u);
    EXPECT_TRUE(env.saved.empty());
}

TEST_F(SessionsActionsTest, ThePackageIsMadeFromTheRowSelectedWhenThePanelCloses) {
    addSession("Alpha");
    addSession("Bravo");
    controller.shareSession();
    EXPECT_FALSE(env.pendingShare);

    env.selection = {0};
    controller.shareSession();
    ASSERT_TRUE(env.pendingShare);
    EXPECT_EQ(env.sharedSession, env.list[0].get());
    env.selection = {1};
    env.pendingShare(1, "/tmp/out.snps");
    ASSERT_EQ(env.shareEnds.size(), 1u);
    EXPECT_EQ(env.shareEnds[0], std::pair(1, static_cast<const SRSession*>(env.list[1].get())));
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
    ASSERT_EQ(env.menuTitles.size(), 1u);
    EXPECT_EQ(env.menuTitles[0], (std::vector<std::string>{"Both", "Mac", "Input"}));
    EXPECT_EQ(env.menuPaths[0][1], *mac->sessionFilePath());
    EXPECT_EQ(env.menuIcons[0],
              (std::vector<std::string>{"Both Audio Active Small", "Mac Audio Active Small",
                                        "Input Audio Active Small"}));

    // Cloning and deleting rebuild them.
    env.selection = {0};
    controller.duplicateSession();
    EXPECT_EQ(env.menuTitles.back().size(), 4u);
    controller.removeSession();
    EXPECT_EQ(env.menuTitles.back().size(), 3u);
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
    std::function<int(const FakeEnvironment&)> effect;
};

class ObserverTest : public SessionsActionsTest,
                     public ::testing::WithParamInterface<ObserverCase> {};

TEST_P(ObserverTest, TheNotificationReachesItsHandler) {
    const ObserverCase& c = GetParam();
    EXPECT_EQ(c.effect(env), 0);
    Foundation::NotificationCenter::defaultCenter().post(c.notification);
    EXPECT_EQ(c.effect(env), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Notifications, ObserverTest,
    ::testing::Values(ObserverCase{"FinishedLaunching", kSRApplicationDidFinishLaunching,
                                   [](const FakeEnvironment& e) { return e.loads; }},
                      ObserverCase{"RecordingStopped", kSR_Recording_Stopped,
                                   [](const FakeEnvironment& e) { return e.reloads; }},
                      ObserverCase{"WillTerminate", AppKit::kApplicationWillTerminateNotification,
                                   [](const FakeEnvironment& e) { return e.windowStores; }},
                      ObserverCase{"ShowSessions", kSR_Show_Sessions,
                                   [](const FakeEnvironment& e) { return e.windowShows; }},
                      ObserverCase{"RequestTimedRecording", kSR_Request_Timed_Recording,
                                   [](const FakeEnvironment& e) { return e.dialogRuns; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionsActionsTest, TheDeleteButtonWorksFromASecondAfterActivationUntilDeactivation) {
    auto runFor = [](double seconds) {
        Foundation::RunLoop::main().runMode(Foundation::RunLoopMode::Default,
                                            Foundation::Date::now().addingTimeInterval(seconds));
    };
    auto& center = Foundation::NotificationCenter::defaultCenter();
    center.post(AppKit::kApplicationDidBecomeActiveNotification);
    runFor(0.9);
    EXPECT_FALSE(env.deleteButtonEnabled);
    runFor(0.2);
    EXPECT_TRUE(env.deleteButtonEnabled);
    center.post(AppKit::kApplicationDidResignActiveNotification);
    EXPECT_FALSE(env.deleteButtonEnabled);
    // A deactivation within the second cancels the pending enabling.
    center.post(AppKit::kApplicationDidBecomeActiveNotification);
    center.post(AppKit::kApplicationDidResignActiveNotification);
    runFor(2.0);
    EXPECT_FALSE(env.deleteButtonEnabled);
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
    EXPECT_EQ(env.windowStores, 1);
    EXPECT_TRUE(exists(temporary + "/Sonarel_Temp.aiff"));
}

TEST_F(SessionsActionsTest, LoadingTheWindowPlacesItMakesTheFoldersAndWatchesTheCalendar) {
    controller.awakeFromNib();
    EXPECT_EQ(env.placements, 1);
    EXPECT_EQ(env.foldersMade, 1);
    ASSERT_NE(controller.fileWatcher(), nullptr);
    EXPECT_EQ(controller.fileWatcher()->path(), SRSessionsController::calendarPath());
    controller.showSessions();
    EXPECT_EQ(env.windowShows, 1);
    controller.toggleToolbarShown();
    controller.customizeToolbar();
    EXPECT_EQ(env.toolbarToggles, 1);
    EXPECT_EQ(env.toolbarCustomizations, 1);
}

} // namespace
