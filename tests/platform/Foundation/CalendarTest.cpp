#include "Foundation/Calendar.h"
#include "Foundation/Log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace Foundation;

namespace {

// Pins the local time zone for one test.
class PinnedZone : public testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        saved_ = tz ? std::optional<std::string>(tz) : std::nullopt;
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
    }
    void TearDown() override {
        if (saved_) {
            setenv("TZ", saved_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    static Date local(int y, int mo, int d, int h, int mi, int s = 0) {
        return *Calendar::dateFromLocalComponents(DateComponents{y, mo, d, h, mi, s, 0, 0});
    }

private:
    std::optional<std::string> saved_;
};

TEST_F(PinnedZone, ComponentsOfTheReferenceDate) {
    DateComponents c = Calendar::localComponents(Date(0.0)); // 2001-01-01 00:00 UTC
    EXPECT_EQ(c.year, 2001);
    EXPECT_EQ(c.month, 1);
    EXPECT_EQ(c.day, 1);
    EXPECT_EQ(c.hour, 1);    // CET
    EXPECT_EQ(c.weekday, 2); // a Monday
    EXPECT_EQ(local(2001, 1, 1, 1, 0), Date(0.0));
}

TEST_F(PinnedZone, DayArithmeticKeepsTheWallClockAcrossDaylightSaving) {
    Date before = local(2024, 3, 30, 10, 0); // the day before clocks go forward
    Date after = Calendar::addingLocal(before, 0, 0, 1);
    EXPECT_EQ(after.timeIntervalSince(before), 23 * 3600.0);
    EXPECT_EQ(Calendar::localComponents(after).hour, 10);
    Date autumn = Calendar::addingLocal(local(2024, 10, 26, 22, 30), 0, 0, 1);
    EXPECT_EQ(Calendar::localComponents(autumn).hour, 22);
    EXPECT_EQ(Calendar::localComponents(autumn).minute, 30);
}

TEST_F(PinnedZone, TheRepeatedAutumnHourIsItsFirstOccurrenceWhateverCameBefore) {
    // 2026-10-25 02:30 happens twice in Berlin: 00:30 UTC (summer time), then 01:30 UTC.
    const double first = 1792888200; // 2026-10-25 00:30:00 UTC
    local(2026, 1, 10, 12, 0);       // a winter conversion first
    EXPECT_EQ(local(2026, 10, 25, 2, 30).unixTime(), first);
    local(2026, 7, 10, 12, 0); // a summer one
    EXPECT_EQ(local(2026, 10, 25, 2, 30).unixTime(), first);
    EXPECT_EQ(local(2026, 10, 25, 3, 30).unixTime(), first + 2 * 3600);
    EXPECT_EQ(local(2026, 10, 25, 1, 30).unixTime(), first - 3600);
}

TEST_F(PinnedZone, MonthArithmeticClampsTheDay) {
    Date jan31 = local(2024, 1, 31, 8, 0);
    DateComponents c = Calendar::localComponents(Calendar::addingLocal(jan31, 0, 1, 0));
    EXPECT_EQ((std::pair{c.month, c.day}), (std::pair{2, 29}));
    c = Calendar::localComponents(Calendar::addingLocal(jan31, 1, -2, 0));
    EXPECT_EQ((std::tuple{c.year, c.month, c.day}), (std::tuple{2024, 11, 30}));
}

TEST_F(PinnedZone, FormatAndParseUseTheCLocale) {
    Date d = local(2024, 7, 4, 15, 5, 9);
    EXPECT_EQ(Calendar::format(d, "%Y-%m-%d %I:%M:%S %p"), "2024-07-04 03:05:09 PM");
    EXPECT_EQ(Calendar::format(d, "%A %B"), "Thursday July");
    EXPECT_EQ(Calendar::parse("2024-07-04 03:05:09 PM", "%Y-%m-%d %I:%M:%S %p"), d);
    EXPECT_FALSE(Calendar::parse("2024-07-04 trailing", "%Y-%m-%d"));
    EXPECT_FALSE(Calendar::parse("not a date", "%Y-%m-%d"));
}

TEST_F(PinnedZone, ConsoleLineHasDateProgramPidAndMessage) {
    Date d = local(2024, 7, 4, 15, 5, 9).addingTimeInterval(0.25);
    EXPECT_EQ(consoleLine(d, "sonarel-pro", 4242, "Dump Errors:"),
              "2024-07-04 15:05:09.250 sonarel-pro[4242] Dump Errors:\n");
}

TEST(Date, ReferenceDateAndDescription) {
    EXPECT_DOUBLE_EQ(Date::fromUnixTime(978307200.0).timeIntervalSinceReferenceDate(), 0.0);
    EXPECT_EQ(Date(86400.5).description(), "2001-01-02 00:00:00 +0000");
    EXPECT_LT(Date::distantPast(), Date(0.0));
    EXPECT_GT(Date::distantFuture(), Date(1e12));
}

} // namespace
