#include "Foundation/RunLoop.h"
#include "Carbon/RunLoopTimerHost.h"
#include "Foundation/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <poll.h>
#include <thread>

using namespace Foundation;

namespace {

class RunLoopFixture : public testing::Test {
protected:
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(1000.0);
    RunLoop loop{clock};
    std::vector<std::string> fired;

    Timer::Block record(std::string name) {
        return [this, name](Timer&) {
            fired.push_back(name + "@" + std::to_string(int(clock->now())));
        };
    }
    std::shared_ptr<Timer> at(double when, std::string name, ModeSet modes = RunLoopMode::Default,
                              double interval = 0) {
        auto t = Timer::make(Date(when), interval, interval > 0, record(std::move(name)));
        loop.addTimer(t, modes);
        return t;
    }
    void runFor(RunLoopMode mode, double seconds) {
        loop.runMode(mode, loop.now().addingTimeInterval(seconds));
    }
};

TEST_F(RunLoopFixture, OneShotFiresOnceAtItsDateThenIsInvalid) {
    auto t = at(1005, "once");
    runFor(RunLoopMode::Default, 4);
    EXPECT_TRUE(fired.empty());
    EXPECT_TRUE(t->isValid());
    runFor(RunLoopMode::Default, 10);
    EXPECT_EQ(fired, (std::vector<std::string>{"once@1005"}));
    EXPECT_FALSE(t->isValid());
}

TEST_F(RunLoopFixture, DueTimersFireInDateOrderAndPastDatesOnTheNextPass) {
    at(1003, "c");
    at(990, "past");
    at(1001, "a");
    at(1002, "b");
    clock->set(1010);
    loop.runDue();
    EXPECT_EQ(fired, (std::vector<std::string>{"past@1010", "a@1010", "b@1010", "c@1010"}));
}

TEST_F(RunLoopFixture, InvalidateIsIdempotentAndStopsFiring) {
    auto t = at(1001, "never");
    t->invalidate();
    t->invalidate();
    EXPECT_FALSE(t->isValid());
    runFor(RunLoopMode::Default, 5);
    EXPECT_TRUE(fired.empty());
}

// A timer the loop no longer fires must not keep what its block holds: the loop lets go of it
// at its next pass, however it ended.
TEST_F(RunLoopFixture, ALoopLetsGoOfATimerThatEndedAtItsNextPass) {
    struct Case {
        const char* name;
        double date;
        std::function<void(const std::shared_ptr<Timer>&)> end; // before the pass, or none
        bool repeats;
    };
    const Case cases[] = {
        {"invalidated on the loop's thread", 1001, [](const auto& t) { t->invalidate(); }, true},
        {"invalidated by another thread", 1001,
         [](const auto& t) { std::thread([t] { t->invalidate(); }).join(); }, true},
        {"one-shot that fired", 1000, nullptr, false},
        {"invalidated inside its own block", 1000, nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto held = std::make_shared<int>(0);
        std::weak_ptr<int> watch = held;
        {
            auto timer = Timer::make(Date(c.date), 10, c.repeats,
                                     [held, repeats = c.repeats](Timer& self) {
                                         if (repeats) {
                                             self.invalidate();
                                         }
                                     });
            loop.addTimer(timer, RunLoopMode::Default);
            if (c.end) {
                c.end(timer);
            }
        }
        held.reset();
        EXPECT_FALSE(watch.expired());
        loop.runDue();
        EXPECT_TRUE(watch.expired());
    }
}

TEST_F(RunLoopFixture, RepeatingTimerThatMissedPeriodsFiresOnceAndKeepsItsPhase) {
    auto t = at(1001, "tick", RunLoopMode::Default, 1.0);
    clock->set(1004.5); // 1001, 1002, 1003 and 1004 were missed
    loop.runDue();
    EXPECT_EQ(fired, (std::vector<std::string>{"tick@1004"}));
    EXPECT_DOUBLE_EQ(t->fireDate().timeIntervalSinceReferenceDate(), 1005.0);
    clock->set(1005.0);
    loop.runDue();
    EXPECT_EQ(fired.size(), 2u);
}

TEST_F(RunLoopFixture, DefaultModeTimerWaitsUnderModalPanelAndFiresOnceAfter) {
    auto version = at(1005, "versionCheck", RunLoopMode::Default, 5.0);
    auto level = at(1001, "levels", kCommonModes, 1.0);
    runFor(RunLoopMode::ModalPanel, 20.5); // up to 1020.5
    EXPECT_EQ(std::count(fired.begin(), fired.end(), "versionCheck@1005"), 0);
    EXPECT_EQ(fired.size(), 20u); // the common-mode timer kept firing
    fired.clear();
    runFor(RunLoopMode::Default, 0.1);
    EXPECT_EQ(fired, (std::vector<std::string>{"versionCheck@1020"}));
    EXPECT_DOUBLE_EQ(version->fireDate().timeIntervalSinceReferenceDate(), 1025.0);
}

TEST_F(RunLoopFixture, EventTrackingServesOnlyItsTimers) {
    at(1001, "tracking", RunLoopMode::EventTracking);
    at(1001, "default", RunLoopMode::Default);
    at(1001, "modal", RunLoopMode::ModalPanel);
    runFor(RunLoopMode::EventTracking, 2);
    EXPECT_EQ(fired, (std::vector<std::string>{"tracking@1001"}));
}

TEST_F(RunLoopFixture, NestedRunInsideATimerDoesNotRefireIt) {
    int outer = 0;
    auto t = Timer::make(Date(1001), 1.0, true, [&](Timer&) {
        ++outer;
        if (outer == 1) {
            at(1003, "inner", kCommonModes);
            runFor(RunLoopMode::ModalPanel, 5); // a modal panel opened by the timer
        }
    });
    loop.addTimer(t, kCommonModes);
    runFor(RunLoopMode::Default, 0.5);
    clock->set(1001);
    loop.runDue();
    EXPECT_EQ(outer, 1);
    EXPECT_EQ(fired, (std::vector<std::string>{"inner@1003"}));
    EXPECT_EQ(loop.currentMode(), RunLoopMode::Default);
}

TEST_F(RunLoopFixture, DelayedPerformsRunUnlessCancelledByTarget) {
    int session = 0, other = 0;
    std::vector<std::string> ran;
    loop.performAfterDelay(&session, 5, [&] { ran.push_back("session"); });
    loop.performAfterDelay(&other, 5, [&] { ran.push_back("other"); });
    loop.performAfterDelay(&session, 6, [&] { ran.push_back("session2"); });
    loop.cancelPerforms(&session);
    runFor(RunLoopMode::Default, 10);
    EXPECT_EQ(ran, (std::vector<std::string>{"other"}));
}

TEST_F(RunLoopFixture, StopEndsTheInnermostRun) {
    bool innerStopped = false, outerStopped = false;
    loop.performAfterDelay(nullptr, 1, [&] {
        loop.performAfterDelay(
            nullptr, 1, [&] { loop.stop(); }, kCommonModes);
        innerStopped = loop.runMode(RunLoopMode::ModalPanel, Date::distantFuture());
        loop.stop();
    });
    outerStopped = loop.runMode(RunLoopMode::Default, Date::distantFuture());
    EXPECT_TRUE(innerStopped);
    EXPECT_TRUE(outerStopped);
}

TEST_F(RunLoopFixture, HostInterfaceReportsNextDateAndWakes) {
    int wakes = 0;
    loop.setWakeCallback([&] { ++wakes; });
    EXPECT_EQ(loop.nextFireDate(), Date::distantFuture());
    at(1007, "default");
    at(1003, "modal", RunLoopMode::ModalPanel);
    EXPECT_EQ(loop.nextFireDate(), Date(1007));
    loop.enterMode(RunLoopMode::ModalPanel);
    EXPECT_EQ(loop.nextFireDate(), Date(1003));
    clock->set(1010);
    loop.runDue();
    loop.leaveMode();
    EXPECT_EQ(fired, (std::vector<std::string>{"modal@1010"}));

    int before = wakes;
    std::thread other([&] { loop.perform([&] { fired.push_back("handed"); }, false); });
    other.join();
    EXPECT_GT(wakes, before);
    EXPECT_EQ(loop.nextFireDate(), Date::distantPast());
    pollfd p{loop.wakeUpDescriptor(), POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 1);
    loop.runDue();
    EXPECT_EQ(poll(&p, 1, 0), 0);
    // Handed-over work runs first in a pass, then the due timers.
    EXPECT_EQ(fired, (std::vector<std::string>{"modal@1010", "handed", "default@1010"}));
}

TEST_F(RunLoopFixture, AHostWakesOnceForTimersThatMayWaitForEachOther) {
    at(1010, "a", RunLoopMode::Default, 10);
    at(1010.5, "b", RunLoopMode::Default, 10);
    at(1011.2, "c", RunLoopMode::Default, 100);
    EXPECT_EQ(loop.nextFireDate(), Date(1010));
    // a may wait 1 s, b too; c is further than a's tenth of its interval.
    EXPECT_EQ(loop.nextCoalescedFireDate(), Date(1010.5));
    clock->set(1010.5);
    loop.runDue();
    EXPECT_EQ(fired, (std::vector<std::string>{"a@1010", "b@1010"}));
    EXPECT_EQ(loop.nextFireDate(), Date(1011.2));
    // c may wait 10 s, so it is served with a and b, which kept their phase.
    EXPECT_EQ(loop.nextCoalescedFireDate(), Date(1020.5));
    // Work that does not repeat waits for nothing, and nothing waits past its date.
    at(1012, "once");
    EXPECT_EQ(loop.nextCoalescedFireDate(), Date(1012));
    clock->set(1012);
    loop.runDue();
    EXPECT_EQ(fired, (std::vector<std::string>{"a@1010", "b@1010", "c@1012", "once@1012"}));
}

TEST_F(RunLoopFixture, ATimerGivenATolerancePutsItsFiringsIntoAnotherTimersWakeUps) {
    // A refresh every 10 s that may come a whole interval late, and a timer every 10 s that comes
    // 6 s after it: the refresh waits for it, at every period, and keeps its own phase.
    auto refresh = Timer::make(Date(1010), 10, true, record("refresh"));
    refresh->setTolerance(10);
    loop.addTimer(refresh, RunLoopMode::Default);
    at(1016, "idle", RunLoopMode::Default, 10);
    for (double due : {1016.0, 1026.0}) {
        EXPECT_EQ(loop.nextCoalescedFireDate(), Date(due));
        clock->set(due);
        loop.runDue();
    }
    EXPECT_EQ(fired, (std::vector<std::string>{"refresh@1016", "idle@1016", "refresh@1026",
                                               "idle@1026"}));
    EXPECT_EQ(refresh->fireDate(), Date(1030));
    // Past its tolerance it waits for nothing: alone, it fires on its own date.
    auto alone = Timer::make(Date(1040), 10, true, record("alone"));
    alone->setTolerance(3);
    RunLoop other{clock};
    other.addTimer(alone, RunLoopMode::Default);
    auto late = Timer::make(Date(1044), 10, true, record("late"));
    other.addTimer(late, RunLoopMode::Default);
    EXPECT_EQ(other.nextCoalescedFireDate(), Date(1040));
    alone->invalidate();
    late->invalidate();
    refresh->invalidate();
}

TEST(RunLoopMain, PerformOnMainThreadWithWaitFromAnotherThread) {
    auto clock = std::make_shared<VirtualClock>(0);
    RunLoop& main = RunLoop::main();
    main.setClock(clock);
    ASSERT_TRUE(RunLoop::isMainThread());
    std::vector<std::string> order;
    bool ranOnMain = false;
    Thread worker([&] {
        performOnMainThread(
            [&] {
                ranOnMain = RunLoop::isMainThread();
                order.push_back("block");
            },
            true);
        order.push_back("after wait"); // the block has run when the wait returns
        performOnMainThread([&] { main.stop(); }, false);
    });
    // A modal run serves handed-over work too.
    EXPECT_TRUE(main.runMode(RunLoopMode::ModalPanel, Date::distantFuture()));
    worker.join();
    EXPECT_TRUE(ranOnMain);
    EXPECT_EQ(order, (std::vector<std::string>{"block", "after wait"}));
    main.setClock(nullptr);
}

TEST(RunLoopHandOver, AfterTheRunTheLastHandedOverWorkIsServedButNoTimer) {
    RunLoop loop; // the process clock: the worker's hand-over really comes later
    bool timerFired = false;
    auto timer =
        loop.scheduleTimer(0, false, RunLoopMode::Default, [&](Timer&) { timerFired = true; });
    std::atomic<bool> handedBack{false};
    std::vector<std::string> served;
    Thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        loop.perform([&] { served.push_back("first"); }, false);
        loop.perform([&] { served.push_back("last"); }, false);
        handedBack.store(true);
    });
    loop.serveHandedOver(loop.now().addingTimeInterval(10), [&] { return handedBack.load(); });
    worker.join();
    EXPECT_EQ(served, (std::vector<std::string>{"first", "last"}));
    EXPECT_FALSE(timerFired) << "a timer fired after the run had ended";
    timer->invalidate();
}

TEST(RunLoopHandOver, AHandOverThatNeverComesEndsAtItsDate) {
    RunLoop loop;
    const Date until = loop.now().addingTimeInterval(0.2);
    loop.serveHandedOver(until, [] { return false; });
    EXPECT_GE(loop.now(), until);
}

TEST(RunLoopMain, PerformWithWaitOnTheMainThreadRunsAtOnce) {
    bool ran = false;
    performOnMainThread([&] { ran = true; }, true);
    EXPECT_TRUE(ran);
}

TEST_F(RunLoopFixture, CarbonTimersFireInEveryModeAndCanBeRescheduled) {
    Carbon::RunLoopTimerHost host(loop);
    int idle = 0, once = 0;
    auto idleId = host.addTimer(0.1, 0.1, [&] { ++idle; });
    auto onceId = host.addTimer(1, 0, [&] { ++once; });
    EXPECT_NE(idleId, 0u);
    runFor(RunLoopMode::ModalPanel, 1.05);
    EXPECT_EQ(idle, 10);
    EXPECT_EQ(once, 1);
    host.rescheduleTimer(onceId, 2);
    runFor(RunLoopMode::EventTracking, 2.5);
    EXPECT_EQ(once, 2);
    host.removeTimer(idleId);
    int idleBefore = idle;
    runFor(RunLoopMode::Default, 3);
    EXPECT_EQ(idle, idleBefore);
    host.rescheduleTimer(onceId, kEventDurationForever);
    runFor(RunLoopMode::Default, 100);
    EXPECT_EQ(once, 2);
}

} // namespace

namespace {

TEST(RunLoopTimerHost, CallbacksMayRemoveOrRescheduleTheirOwnTimer) {
    auto clock = std::make_shared<VirtualClock>(0);
    RunLoop loop(clock);
    Carbon::RunLoopTimerHost host(loop);
    std::vector<std::string> fired;
    std::uint64_t selfRemoving = 0, selfMoving = 0;
    selfRemoving = host.addTimer(1, 1, [&] {
        fired.push_back("remove@" + std::to_string(int(clock->now())));
        host.removeTimer(selfRemoving);
    });
    selfMoving = host.addTimer(2, 0, [&] {
        fired.push_back("move@" + std::to_string(int(clock->now())));
        if (clock->now() < 5) {
            host.rescheduleTimer(selfMoving, 3);
        }
    });
    loop.runMode(RunLoopMode::Default, Date(20));
    EXPECT_EQ(fired, (std::vector<std::string>{"remove@1", "move@2", "move@5"}));
}

} // namespace
