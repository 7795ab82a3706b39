#include "AppKitTestSupport.h"

#include "Foundation/NotificationCenter.h"
#include "Foundation/RunLoop.h"

#include <gtest/gtest.h>

using namespace AppKit;
using Foundation::RunLoop;
using Foundation::RunLoopMode;

namespace {

class ModalRunTest : public testing::Test, protected AppFixtureBase {
protected:
    // Runs block at the next pass of the innermost modal run.
    void inModal(std::function<void()> block) {
        RunLoop::main().performAfterDelay(this, 0, std::move(block), RunLoopMode::ModalPanel);
    }
    Window outer{Rect(0, 0, 200, 100), kTitledWindowMask, Window::Kind::Panel};
    Window inner{Rect(0, 0, 100, 50), kTitledWindowMask, Window::Kind::Panel};
};

TEST_F(ModalRunTest, NestedRunsStopInnermostFirstAndReturnTheirCodes) {
    int innerCode = 0;
    std::vector<Window*> seen;
    inModal([&] {
        seen.push_back(app->modalWindow());
        inModal([&] {
            seen.push_back(app->modalWindow());
            EXPECT_EQ(app->modalDepth(), 2);
            app->stopModalWithCode(2);
        });
        innerCode = app->runModalForWindow(inner);
        seen.push_back(app->modalWindow());
        app->stopModalWithCode(1);
    });
    EXPECT_EQ(app->runModalForWindow(outer), 1);
    EXPECT_EQ(innerCode, 2);
    EXPECT_EQ(seen, (std::vector<Window*>{&outer, &inner, &outer}));
    EXPECT_EQ(app->modalWindow(), nullptr);
    EXPECT_EQ(app->modalDepth(), 0);
}

TEST_F(ModalRunTest, AbortAnswersTheAbortCode) {
    inModal([&] { app->abortModal(); });
    EXPECT_EQ(app->runModalForWindow(outer), kModalResponseAbort);
}

TEST_F(ModalRunTest, StoppingWithNoModalRunDoesNothing) {
    app->stopModalWithCode(3);
    app->abortModal();
    EXPECT_EQ(app->modalDepth(), 0);
    inModal([&] { app->stopModalWithCode(4); });
    EXPECT_EQ(app->runModalForWindow(outer), 4);
}

struct GoneCase {
    const char* name;
    void (*dismiss)(Window&);
};

class ModalWindowGoneTest : public ModalRunTest, public testing::WithParamInterface<GoneCase> {};

TEST_P(ModalWindowGoneTest, AModalWindowThatGoesAwayEndsItsRun) {
    inModal([&] { GetParam().dismiss(outer); });
    EXPECT_EQ(app->runModalForWindow(outer), kModalResponseAbort);
    EXPECT_FALSE(outer.isVisible());
    EXPECT_EQ(app->modalDepth(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ModalWindowGoneTest,
    testing::Values(GoneCase{"PerformClose", [](Window& w) { w.performClose(); }},
                    GoneCase{"OrderOut", [](Window& w) { w.orderOut(); }},
                    GoneCase{"CloseButton", [](Window& w) { w.widget()->close(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModalRunTest, TheModalWindowIsShownKeyAndApplicationModal) {
    bool visible = false;
    bool key = false;
    Qt::WindowModality modality = Qt::NonModal;
    inModal([&] {
        visible = outer.isVisible();
        key = outer.isKeyWindow();
        modality = outer.widget()->windowModality();
        app->stopModal();
    });
    EXPECT_EQ(app->runModalForWindow(outer), kModalResponseStop);
    EXPECT_TRUE(visible);
    EXPECT_TRUE(key);
    EXPECT_EQ(modality, Qt::ApplicationModal);
}

TEST_F(ModalRunTest, TerminatingEndsTheModalRunAndPostsWillTerminate) {
    int willTerminate = 0;
    auto token = Foundation::NotificationCenter::defaultCenter().addObserver(
        kApplicationWillTerminateNotification, nullptr, [&](const auto&) { ++willTerminate; });
    inModal([&] { app->terminate(); });
    app->runModalForWindow(outer);
    EXPECT_TRUE(app->hasTerminated());
    EXPECT_EQ(willTerminate, 1);
}

// An application whose abort keeps its own record of modal windows and ends nothing when that
// record is empty.
class RecordKeepingApplication : public Application {
public:
    using Application::Application;
    void abortModal() override { ++aborts; }
    int aborts = 0;
};

TEST_F(ModalRunTest, TerminatingEndsARunThatTheApplicationsOwnAbortLeavesRunning) {
    app.reset();
    RecordKeepingApplication keeping(arguments.argc, arguments.pointers.data());
    Window window(Rect(0, 0, 200, 100), kTitledWindowMask, Window::Kind::Panel);
    RunLoop::main().performAfterDelay(
        this, 0, [&] { keeping.terminate(); }, RunLoopMode::ModalPanel);
    keeping.runModalForWindow(window);
    EXPECT_TRUE(keeping.hasTerminated());
    EXPECT_EQ(keeping.aborts, 1)
        << "the application was not asked to abort, or asked again and again";
}

} // namespace
