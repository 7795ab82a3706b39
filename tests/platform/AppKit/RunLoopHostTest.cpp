#include "AppKitTestSupport.h"

#include "Carbon/EventLoopTimer.h"
#include "Foundation/RunLoop.h"

#include <QEventLoop>
#include <QMenu>
#include <QTimer>
#include <gtest/gtest.h>
#include <chrono>
#include <thread>

using namespace AppKit;
using Foundation::RunLoop;
using Foundation::RunLoopMode;

namespace {

class RunLoopHostTest : public testing::Test, protected AppFixtureBase {
protected:
    RunLoop& loop = RunLoop::main();
};

TEST_F(RunLoopHostTest, DefaultModeTimerWaitsUnderAModalRunAndFiresOnceAfter) {
    int fired = 0;
    auto timer = loop.scheduleTimer(0, false, RunLoopMode::Default, [&](auto&) { ++fired; });
    Window panel(Rect(0, 0, 200, 100), kTitledWindowMask, Window::Kind::Panel);
    int passesInModal = 0;
    std::vector<RunLoopMode> modes;
    std::function<void()> step = [&] {
        modes.push_back(loop.currentMode());
        if (++passesInModal < 5) {
            loop.performAfterDelay(this, 0, step, RunLoopMode::ModalPanel);
        } else {
            app->stopModalWithCode(7);
        }
    };
    loop.performAfterDelay(this, 0, step, RunLoopMode::ModalPanel);

    EXPECT_EQ(app->runModalForWindow(panel), 7);
    EXPECT_EQ(fired, 0) << "a default-mode timer fired under the modal run";
    EXPECT_EQ(modes, std::vector<RunLoopMode>(5, RunLoopMode::ModalPanel));
    EXPECT_EQ(loop.currentMode(), RunLoopMode::Default);
    EXPECT_TRUE(spinUntil([&] { return fired > 0; }));
    spinEvents();
    EXPECT_EQ(fired, 1);
}

TEST_F(RunLoopHostTest, WorkHandedOverFromAnotherThreadRunsOnTheMainThread) {
    bool ran = false;
    bool onMain = false;
    std::thread worker([&] {
        Foundation::performOnMainThread(
            [&] {
                ran = true;
                onMain = RunLoop::isMainThread();
            },
            false);
    });
    worker.join();
    EXPECT_TRUE(spinUntil([&] { return ran; }));
    EXPECT_TRUE(onMain);
}

TEST_F(RunLoopHostTest, WorkHandedOverWakesAnEventLoopAsleepInItsPoll) {
    // The main thread sleeps in the event loop with nothing due for seconds; the work handed
    // over must end that sleep itself, not wait for the next thing that happens to wake it.
    QEventLoop events;
    bool ran = false;
    bool timedOut = false;
    QTimer::singleShot(5000, &events, [&] {
        timedOut = true;
        events.quit();
    });
    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the loop is asleep by now
        Foundation::performOnMainThread(
            [&] {
                ran = true;
                events.quit();
            },
            false);
    });
    events.exec();
    worker.join();
    EXPECT_TRUE(ran);
    EXPECT_FALSE(timedOut) << "the handed-over work waited for an unrelated wake-up";
}

TEST_F(RunLoopHostTest, OpenMenuTracksEventsSoOnlyCommonModeTimersFire) {
    int defaultFired = 0;
    int commonFired = 0;
    Menu menu("Test");
    menu.addItem(std::make_unique<MenuItem>("Item", [](MenuItem&) {}));
    menu.qtMenu()->popup(QPoint(10, 10));
    spinEvents();
    ASSERT_EQ(loop.currentMode(), RunLoopMode::EventTracking);

    loop.scheduleTimer(0, false, RunLoopMode::Default, [&](auto&) { ++defaultFired; });
    loop.scheduleTimer(0, false, Foundation::kCommonModes, [&](auto&) { ++commonFired; });
    EXPECT_TRUE(spinUntil([&] { return commonFired > 0; }));
    EXPECT_EQ(defaultFired, 0);

    menu.qtMenu()->hide();
    EXPECT_TRUE(spinUntil([&] { return defaultFired > 0; }));
    EXPECT_EQ(loop.currentMode(), RunLoopMode::Default);
    EXPECT_EQ(defaultFired, 1);
}

TEST_F(RunLoopHostTest, RepeatingTimersOfDifferentCadencesKeepFiringThroughTheHost) {
    // The host leaves its Qt timer armed while the loop's next date follows the cadence it
    // fires at, and moves it when another timer comes due first: both must go on firing.
    int fast = 0;
    int slow = 0;
    QEventLoop wait;
    auto done = [&] { return fast >= 6 && slow >= 4; };
    auto count = [&](int& fired) {
        if (++fired, done()) {
            wait.quit();
        }
    };
    auto a = loop.scheduleTimer(0.02, true, RunLoopMode::Default, [&](auto&) { count(fast); });
    auto b = loop.scheduleTimer(0.033, true, RunLoopMode::Default, [&](auto&) { count(slow); });
    QTimer::singleShot(10000, &wait, &QEventLoop::quit); // the bound: they need 0.14 s
    wait.exec();
    EXPECT_TRUE(done()) << "fired " << fast << " and " << slow << " times in 10 s";
    a->invalidate();
    b->invalidate();
}

void countFiring(EventLoopTimerRef, void* userData) {
    ++*static_cast<int*>(userData);
}

TEST_F(RunLoopHostTest, EventLoopTimersFireInsideTheApplicationAlsoUnderAModalRun) {
    int fired = 0;
    EventLoopTimerRef timer = nullptr;
    ASSERT_EQ(InstallEventLoopTimer(GetMainEventLoop(), 0, 0, countFiring, &fired, &timer), 0);
    Window panel(Rect(0, 0, 200, 100), kTitledWindowMask, Window::Kind::Panel);
    std::function<void()> wait = [&] {
        if (fired > 0) {
            app->stopModalWithCode(1);
        } else {
            loop.performAfterDelay(this, 0, wait, RunLoopMode::ModalPanel);
        }
    };
    loop.performAfterDelay(this, 0, wait, RunLoopMode::ModalPanel);
    EXPECT_EQ(app->runModalForWindow(panel), 1);
    EXPECT_EQ(fired, 1);
    RemoveEventLoopTimer(timer);
}

} // namespace
