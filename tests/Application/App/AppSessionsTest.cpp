// The sessions controller in the running application: made by start-up as the application's
// delegate, it loads the session files when launching finishes and records a session file
// handed to the application.
#include "AppFixture.h"

#include "Model/SRSession.h"
#include "SRRecControllerNotifications.h"
#include "Window/SRSessionsApplicationEnvironment.h"
#include "Window/SRSessionsController.h"

using AppSessionsTest = AppFixture;

TEST_F(AppSessionsTest, TheSessionsControllerIsTheDelegateAndRunsSessionFilesHandedToIt) {
    start();
    EXPECT_EQ(app->sessionsController(), nullptr);
    EXPECT_EQ(app->delegate(), nullptr);
    app->awakeFromNib();
    ASSERT_NE(app->sessionsController(), nullptr);
    ASSERT_NE(app->delegate(), nullptr);

    // A session file on disk before the launch finishes.
    auto stored = SRSession::defaultSession(defaults);
    ASSERT_NE(stored, nullptr);
    stored->setDesc(std::string("Morning"));
    SRSessionsApplicationEnvironment& sessions = *app->sessionsEnvironment();
    sessions.files().saveSession(*stored);
    ASSERT_TRUE(stored->sessionFilePath());
    EXPECT_TRUE(sessions.sessions().empty());

    app->finishLaunching();
    ASSERT_EQ(sessions.sessions().size(), 1u);
    EXPECT_EQ(sessions.sessions()[0]->sessionDesc(), "Morning");

    posted.clear();
    EXPECT_TRUE(app->delegate()->openFile(*app, *stored->sessionFilePath()));
    EXPECT_EQ(app->currentState(), krec);
    // Play-through ends before the recording starts.
    const auto order = postedOf({kSRRecorderStopPlayThru, kSR_State_Changed});
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order.front(), kSRRecorderStopPlayThru);
    EXPECT_EQ(order.back(), kSR_State_Changed);
    EXPECT_FALSE(app->delegate()->openFile(*app, home.file("nothing.snrl")));
}

TEST_F(AppSessionsTest, WithoutTheLibraryTheSessionsWindowStillLoads) {
    auto o = options();
    o.libraryStartup = [] { return OSStatus(-7000); };
    start(std::move(o));
    app->awakeFromNib();
    ASSERT_NE(app->sessionsController(), nullptr);
    // No recording controller: nothing can record, and quitting is never refused.
    EXPECT_EQ(app->delegate()->shouldTerminate(*app), AppKit::TerminateReply::Now);
}
