#include "Carbon/EventLoopTimer.h"

#include "Carbon/MacTypes.h"
#include "FakeTimerHost.h"

#include <gtest/gtest.h>

namespace {

int gFired = 0;
void* gLastUserData = nullptr;
void onTimer(EventLoopTimerRef, void* userData) {
    ++gFired;
    gLastUserData = userData;
}

void removeItself(EventLoopTimerRef timer, void*) {
    ++gFired;
    RemoveEventLoopTimer(timer);
}

class EventLoopTimers : public ::testing::Test {
protected:
    void SetUp() override { gFired = 0; }
};

TEST_F(EventLoopTimers, HostRunsInstalledTimer) {
    FakeTimerHost host;
    EventLoopTimerRef timer = nullptr;
    int data = 0;
    ASSERT_EQ(InstallEventLoopTimer(GetMainEventLoop(), 0.1, 0.1, NewEventLoopTimerUPP(onTimer),
                                    &data, &timer),
              noErr);
    ASSERT_EQ(host.timers.size(), 1u);
    EXPECT_EQ(host.timers.begin()->second.first, 0.1);
    EXPECT_EQ(host.timers.begin()->second.period, 0.1);
    host.fireAll();
    host.fireAll();
    EXPECT_EQ(gFired, 2);
    EXPECT_EQ(gLastUserData, &data);
    EXPECT_EQ(RemoveEventLoopTimer(timer), noErr);
    EXPECT_TRUE(host.timers.empty());
    EXPECT_EQ(RemoveEventLoopTimer(timer), paramErr);
}

TEST_F(EventLoopTimers, TimersWaitForAHostAndMoveBetweenHosts) {
    EventLoopTimerRef timer = nullptr;
    ASSERT_EQ(InstallEventLoopTimer(GetMainEventLoop(), 0.5, 0, onTimer, nullptr, &timer), noErr);
    {
        FakeTimerHost first;
        EXPECT_EQ(first.timers.size(), 1u);
    }
    FakeTimerHost second;
    ASSERT_EQ(second.timers.size(), 1u);
    second.fireAll();
    EXPECT_EQ(gFired, 1);
    EXPECT_TRUE(second.timers.empty()); // fired once
    EXPECT_EQ(SetEventLoopTimerNextFireTime(timer, 0.2), noErr);
    ASSERT_EQ(second.timers.size(), 1u);
    EXPECT_EQ(second.timers.begin()->second.first, 0.2);
    EXPECT_EQ(RemoveEventLoopTimer(timer), noErr);
}

TEST_F(EventLoopTimers, ForeverWaitsUntilRescheduled) {
    FakeTimerHost host;
    EventLoopTimerRef timer = nullptr;
    ASSERT_EQ(InstallEventLoopTimer(GetMainEventLoop(), kEventDurationForever, 1.0, onTimer,
                                    nullptr, &timer),
              noErr);
    EXPECT_TRUE(host.timers.empty());
    EXPECT_EQ(SetEventLoopTimerNextFireTime(timer, 0.0), noErr);
    EXPECT_EQ(host.timers.size(), 1u);
    EXPECT_EQ(RemoveEventLoopTimer(timer), noErr);
}

TEST_F(EventLoopTimers, CallbackMayRemoveItsTimer) {
    FakeTimerHost host;
    EventLoopTimerRef timer = nullptr;
    ASSERT_EQ(InstallEventLoopTimer(GetMainEventLoop(), 0.1, 0.1, removeItself, nullptr, &timer),
              noErr);
    host.fireAll();
    host.fireAll();
    EXPECT_EQ(gFired, 1);
    EXPECT_TRUE(host.timers.empty());
}

TEST_F(EventLoopTimers, BadArgumentsAreRefused) {
    EventLoopTimerRef timer = reinterpret_cast<EventLoopTimerRef>(1);
    EXPECT_EQ(InstallEventLoopTimer(nullptr, 0.1, 0.1, onTimer, nullptr, &timer), paramErr);
    EXPECT_EQ(timer, nullptr);
    EXPECT_EQ(InstallEventLoopTimer(GetMainEventLoop(), 0.1, 0.1, nullptr, nullptr, &timer),
              paramErr);
    EXPECT_EQ(SetEventLoopTimerNextFireTime(nullptr, 1.0), paramErr);
}

} // namespace
