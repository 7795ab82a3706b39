#include "Carbon/CFString.h"
#include "Carbon/Clocks.h"
#include "Carbon/Gestalt.h"
#include "Carbon/MacMemory.h"
#include "Carbon/Multiprocessing.h"
#include "Carbon/Signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>

namespace {

TEST(Gestalt, AnswersAndTestOverrides) {
    SInt32 version = 0;
    EXPECT_EQ(Gestalt(gestaltSystemVersion, &version), 0);
    EXPECT_GE(version, 0x1000);
    Carbon::GestaltTesting::SetAnswer(gestaltSystemVersion, 0x0922);
    EXPECT_EQ(Gestalt(gestaltSystemVersion, &version), 0);
    EXPECT_EQ(version, 0x0922);
    Carbon::GestaltTesting::SetAnswer(gestaltSystemVersion, 5, OSErr(-5551));
    EXPECT_EQ(Gestalt(gestaltSystemVersion, &version), -5551);
    EXPECT_EQ(version, 0);
    Carbon::GestaltTesting::ResetAnswers();
    EXPECT_EQ(Gestalt(FourCharCodeOf("none"), &version), OSErr(gestaltUndefSelectorErr));
}

class FixedClock final : public Carbon::ClockSource {
public:
    std::uint64_t monotonicNanoseconds() override { return now; }
    std::int64_t utcSeconds() override { return 0; }
    std::int64_t localOffsetSeconds(std::int64_t) override { return 3600; }
    void sleepUntil(std::uint64_t deadline) override { now = deadline; }
    std::uint64_t now = 0;
};

TEST(Clocks, TicksAndDatesComeFromTheSource) {
    FixedClock clock;
    Carbon::SetClockSource(&clock);
    clock.now = 2500000000ull; // 2.5 s
    EXPECT_EQ(TickCount(), 150u);
    EXPECT_EQ(MicrosecondsCount(), 2500000u);
    AbsoluteTime deadline = AddDurationToAbsolute(-1500, UpTime()); // 1.5 ms
    EXPECT_EQ(MPDelayUntil(&deadline), noErr);
    EXPECT_EQ(clock.now, 2501500000ull);
    UInt32 seconds = 0;
    GetDateTime(&seconds);
    EXPECT_EQ(seconds, kSecondsFrom1904To1970 + 3600u);
    Carbon::SetClockSource(nullptr);
    EXPECT_GT(TickCount(), 0u);
}

TEST(MacMemory, LockedHandleCannotGrowAndNilHandleIsReported) {
    Handle h = NewHandle(16);
    ASSERT_NE(h, nullptr);
    HLock(h);
    EXPECT_TRUE(HGetState(h) & kHandleLockedMask);
    char* data = *h;
    SetHandleSize(h, 8);
    EXPECT_EQ(MemError(), noErr);
    EXPECT_EQ(*h, data); // a locked block does not move
    SetHandleSize(h, 32);
    EXPECT_EQ(MemError(), memFullErr);
    EXPECT_EQ(GetHandleSize(h), 8);
    HUnlock(h);
    DisposeHandle(h);
    EXPECT_EQ(GetHandleSize(nullptr), 0);
    EXPECT_EQ(MemError(), nilHandleErr);
    EXPECT_EQ(NewPtr(-4), nullptr);
    EXPECT_EQ(MemError(), memFullErr);
}

TEST(Signals, NamesMapToThisSystemsNumbers) {
    EXPECT_STREQ(Carbon::kPlatformSignalNames[9], "BUS");
    EXPECT_STREQ(Carbon::kPlatformSignalNames[16], "STOP");
    EXPECT_EQ(Carbon::SignalNumberByName("BUS"), SIGBUS);
    EXPECT_EQ(Carbon::SignalNumberByName("EMT"), 0);
    // Signals that cannot be caught, or that this system lacks, are skipped without an error.
    EXPECT_EQ(Carbon::InstallSignalHandlerByName("KILL", SIG_IGN), 0);
    EXPECT_EQ(Carbon::InstallSignalHandlerByName("STOP", SIG_IGN), 0);
    EXPECT_EQ(Carbon::InstallSignalHandlerByName("INFO", SIG_IGN), 0);
    EXPECT_EQ(Carbon::InstallSignalHandlerByName("USR2", SIG_IGN), 0);
    EXPECT_EQ(std::raise(SIGUSR2), 0); // ignored, the test goes on
    EXPECT_EQ(Carbon::InstallSignalHandlerByName("USR2", SIG_DFL), 0);
}

} // namespace
