#include "AppKitTestSupport.h"

#include "Foundation/Notification.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "Foundation/Value.h"

#include <QApplication>
#include <QKeyEvent>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>

using namespace AppKit;

namespace {

class Recorder {
public:
    explicit Recorder(std::vector<std::string> names) {
        for (const auto& name : names) {
            tokens_.push_back(Foundation::NotificationCenter::defaultCenter().addObserver(
                name, nullptr,
                [this](const Foundation::Notification& n) { posted.push_back(n.name); }));
        }
    }
    std::vector<std::string> posted;

private:
    std::vector<Foundation::ObserverToken> tokens_;
};

class ScriptedDelegate : public ApplicationDelegate {
public:
    TerminateReply reply = TerminateReply::Now;
    std::vector<std::string> opened;
    bool openFile(Application&, const std::string& path) override {
        opened.push_back(path);
        return true;
    }
    TerminateReply shouldTerminate(Application&) override { return reply; }
};

class ApplicationTest : public testing::Test, protected AppFixtureBase {
protected:
    Recorder recorder{
        {kApplicationDidFinishLaunchingNotification, kApplicationWillTerminateNotification,
         kApplicationDidBecomeActiveNotification, kApplicationDidResignActiveNotification}};
    ScriptedDelegate delegate;
};

TEST_F(ApplicationTest, LaunchingPostsOnceAndHandsFileArgumentsToTheDelegateAsAbsolutePaths) {
    std::filesystem::current_path(home.path());
    arguments = TestArguments({"sonarel", "-psn_0_1", "take.snrl", "/abs/other.snrl"});
    makeApplication();
    app->setDelegate(&delegate);
    app->finishLaunching();
    app->finishLaunching();
    EXPECT_EQ(recorder.posted,
              std::vector<std::string>{kApplicationDidFinishLaunchingNotification});
    EXPECT_EQ(delegate.opened,
              (std::vector<std::string>{home.path() + "/take.snrl", "/abs/other.snrl"}));
    EXPECT_TRUE(app->isRunning());
}

struct TerminateCase {
    const char* name;
    TerminateReply reply;
    int laterAnswer; // -1: no later answer, 0 no, 1 yes
    bool terminates;
};

class TerminateTest : public ApplicationTest, public testing::WithParamInterface<TerminateCase> {};

TEST_P(TerminateTest, TheDelegateDecides) {
    app->setDelegate(&delegate);
    delegate.reply = GetParam().reply;
    app->terminate();
    if (GetParam().laterAnswer >= 0) {
        EXPECT_FALSE(app->hasTerminated()) << "terminated before the answer came";
        app->replyToApplicationShouldTerminate(GetParam().laterAnswer == 1);
    }
    EXPECT_EQ(app->hasTerminated(), GetParam().terminates);
    std::vector<std::string> expected;
    if (GetParam().terminates) {
        expected.push_back(kApplicationWillTerminateNotification);
    }
    EXPECT_EQ(recorder.posted, expected);
}

INSTANTIATE_TEST_SUITE_P(Replies, TerminateTest,
                         testing::Values(TerminateCase{"Now", TerminateReply::Now, -1, true},
                                         TerminateCase{"Cancel", TerminateReply::Cancel, -1, false},
                                         TerminateCase{"LaterYes", TerminateReply::Later, 1, true},
                                         TerminateCase{"LaterNo", TerminateReply::Later, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ApplicationTest, TerminatingWritesTheUserDefaultsToDisk) {
    Foundation::UserDefaults::setStandardIdentifier("appkit-test");
    auto& defaults = Foundation::UserDefaults::standard();
    defaults.setObject("SonarelFirstRun", false);
    app->terminate();
    Foundation::UserDefaults reread("appkit-test");
    ASSERT_TRUE(reread.objectForKey("SonarelFirstRun").has_value()) << reread.path();
    EXPECT_FALSE(reread.boolForKey("SonarelFirstRun"));
}

TEST_F(ApplicationTest, ActivationChangesArePostedOncePerChange) {
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(app->isActive());
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(app->isActive());
    EXPECT_EQ(recorder.posted, (std::vector<std::string>{kApplicationDidBecomeActiveNotification,
                                                         kApplicationDidResignActiveNotification}));
}

class EventRecordingApplication : public Application {
public:
    using Application::Application;
    std::vector<unsigned> flags;
    void sendEvent(const ApplicationEvent& event) override {
        if (event.type == ApplicationEvent::Type::FlagsChanged) {
            flags.push_back(event.modifiers);
        }
    }
};

TEST_F(ApplicationTest, TheApplicationSeesTheOptionKeyGoDownAndUp) {
    app.reset();
    EventRecordingApplication recording(arguments.argc, arguments.pointers.data());
    Window window(Rect(0, 0, 100, 100), kTitledWindowMask);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Alt, Qt::NoModifier);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier);
    QCoreApplication::sendEvent(window.widget(), &down);
    QCoreApplication::sendEvent(window.widget(), &up);
    EXPECT_EQ(recording.flags, (std::vector<unsigned>{kOptionKey, 0}));
}

TEST_F(ApplicationTest, WithoutATrayTheDockMenuIsKeptAndTheApplicationRunsOn) {
    Menu dock("Dock");
    app->setDockMenu(&dock);
    EXPECT_FALSE(app->hasTrayIcon());
    EXPECT_EQ(app->dockMenu(), &dock);
}

TEST_F(ApplicationTest, MainMenuKeyEquivalentsReachEveryWindow) {
    Window before(Rect(0, 0, 100, 100), kTitledWindowMask);
    auto menu = std::make_unique<Menu>("Main");
    int quits = 0;
    MenuItem* quit = menu->addItem(std::make_unique<MenuItem>(
        "Quit", [&](MenuItem&) { ++quits; }, "Ctrl+Q"));
    app->setMainMenu(std::move(menu));
    Window after(Rect(0, 0, 100, 100), kTitledWindowMask);
    EXPECT_TRUE(before.widget()->actions().contains(quit->qtAction()));
    EXPECT_TRUE(after.widget()->actions().contains(quit->qtAction()));
    quit->qtAction()->trigger();
    EXPECT_EQ(quits, 1);
}

TEST_F(ApplicationTest, SigtermQuitsAsTheQuitMenuWould) {
    app->terminateOnSignals();
    ::raise(SIGTERM);
    EXPECT_TRUE(spinUntil([&] { return app->hasTerminated(); }));
    EXPECT_EQ(recorder.posted, std::vector<std::string>{kApplicationWillTerminateNotification});
}

} // namespace
