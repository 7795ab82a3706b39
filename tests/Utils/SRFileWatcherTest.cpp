#include "Utils/SRFileWatcher.h"

#include "Foundation/Clock.h"
#include "tests/platform/Foundation/TempHome.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <cstdio>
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

// A notified watcher on the real clock: each change of the file is told soon after it is made,
// whether the file is written in place, replaced by a rename or made with its folder later;
// changes of other files beside it are not told, and nothing is told once it is destroyed.
class SRFileWatcherNotifiedTest : public ::testing::Test {
protected:
    // Runs the main loop until the count of changes reaches wanted or 5 s have passed.
    bool waitForChanges(int wanted) {
        const auto deadline = Foundation::Date::now().addingTimeInterval(5);
        while (changes < wanted && Foundation::Date::now() < deadline) {
            Foundation::RunLoop::main().runMode(
                Foundation::RunLoopMode::Default,
                Foundation::Date::now().addingTimeInterval(0.02));
        }
        return changes >= wanted;
    }
    // Runs the main loop for a while, for a change that must not be told.
    void settle() {
        const auto until = Foundation::Date::now().addingTimeInterval(0.3);
        while (Foundation::Date::now() < until) {
            Foundation::RunLoop::main().runMode(
                Foundation::RunLoopMode::Default,
                Foundation::Date::now().addingTimeInterval(0.02));
        }
    }
    // Sets the file's modification time seconds ahead of now, so each change has a later one.
    void stamp(const std::string& file, double ahead) {
        timespec times[2];
        times[0].tv_sec = times[1].tv_sec = time_t(Foundation::Date::now().unixTime() + ahead);
        times[0].tv_nsec = times[1].tv_nsec = 0;
        ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    }

    TempHome home;
    int changes = 0;
};

TEST_F(SRFileWatcherNotifiedTest, TellsEachChangeOfItsFileAndNoOther) {
    const std::string path = home.file("Calendars/sessions.ics");
    auto watcher = SRFileWatcher::notified(path, [this] { ++changes; }, 10.0);
    ASSERT_TRUE(watcher->isNotified());

    home.writeText("Calendars/sessions.ics", "BEGIN:VCALENDAR"); // the folder made with it
    stamp(path, 10);
    EXPECT_TRUE(waitForChanges(1)) << "a file made with its folder after the watcher";

    home.writeText("Calendars/other.ics", "BEGIN:VCALENDAR");
    stamp(home.file("Calendars/other.ics"), 20);
    settle();
    EXPECT_EQ(changes, 1) << "another file in the folder";

    home.writeText("Calendars/sessions.ics.new", "BEGIN:VCALENDAR\r\nEND:VCALENDAR");
    stamp(home.file("Calendars/sessions.ics.new"), 30);
    ASSERT_EQ(std::rename(home.file("Calendars/sessions.ics.new").c_str(), path.c_str()), 0);
    EXPECT_TRUE(waitForChanges(2)) << "a replacement by rename";

    home.writeText("Calendars/sessions.ics", "BEGIN:VCALENDAR\r\n");
    stamp(path, 40);
    EXPECT_TRUE(waitForChanges(3)) << "a write in place";

    watcher.reset();
    home.writeText("Calendars/sessions.ics", "BEGIN:VCALENDAR\r\n\r\n");
    stamp(path, 50);
    settle();
    EXPECT_EQ(changes, 3) << "after the watcher was destroyed";
}

} // namespace
