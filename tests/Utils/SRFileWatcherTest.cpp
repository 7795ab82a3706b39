#include "Utils/SRFileWatcher.h"

#include "Foundation/Clock.h"
#include "tests/platform/Foundation/TempHome.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

constexpr double kStartUnix = 1'700'000'000.0;

// A watcher of a file in a temporary home, on the main run loop under a virtual clock that
// starts at kStartUnix.
class SRFileWatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous = Foundation::setProcessClock(clock);
        path = home.file("calendar.ics");
    }
    void TearDown() override { Foundation::setProcessClock(previous); }

    // Writes the file with the given modification time (seconds from kStartUnix).
    void touch(double secondsFromStart) const {
        home.writeText("calendar.ics", "BEGIN:VCALENDAR");
        timespec times[2];
        times[0].tv_sec = times[1].tv_sec = time_t(kStartUnix + secondsFromStart);
        times[0].tv_nsec = times[1].tv_nsec = 0;
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    // Lets the main run loop run for that many virtual seconds.
    void runFor(double seconds) const {
        Foundation::RunLoop::main().runMode(Foundation::RunLoopMode::Default,
                                            Foundation::Date::now().addingTimeInterval(seconds));
    }
    std::unique_ptr<SRFileWatcher> watch() {
        return std::make_unique<SRFileWatcher>(
            path, [this] { ++changes; }, 10.0);
    }

    TempHome home;
    std::shared_ptr<Foundation::VirtualClock> clock = std::make_shared<Foundation::VirtualClock>(
        Foundation::Date::fromUnixTime(kStartUnix).timeIntervalSinceReferenceDate());
    std::shared_ptr<Foundation::Clock> previous;
    std::string path;
    int changes = 0;
};

TEST_F(SRFileWatcherTest, OnlyModificationsAfterTheNewestSeenOneCallTheTarget) {
    touch(-60);
    auto watcher = watch();
    runFor(10.5);
    EXPECT_EQ(changes, 0) << "a file changed before the watcher was made";

    touch(15);
    runFor(10);
    EXPECT_EQ(changes, 1);
    runFor(10);
    EXPECT_EQ(changes, 1) << "the same date again";

    touch(5);
    runFor(10);
    EXPECT_EQ(changes, 1) << "a date that moves backwards";

    touch(40);
    runFor(10);
    EXPECT_EQ(changes, 2);
}

TEST_F(SRFileWatcherTest, AFileMadeAfterTheWatcherTriggersItOnce) {
    auto watcher = watch();
    runFor(25);
    EXPECT_EQ(changes, 0) << "a missing file is no change";
    touch(30);
    runFor(10);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(watcher->lastChanged(), Foundation::Date::fromUnixTime(kStartUnix + 30));
}

TEST_F(SRFileWatcherTest, PollsOnlyAtItsIntervalAndStopsWhenDestroyed) {
    auto watcher = watch();
    touch(1);
    runFor(9.5);
    EXPECT_EQ(changes, 0);
    runFor(1);
    EXPECT_EQ(changes, 1);
    watcher.reset();
    touch(100);
    runFor(100);
    EXPECT_EQ(changes, 1);
}

} // namespace
