#pragma once
// Helpers of the calendar tests: a pinned time zone, a virtual process clock, and local dates.

#include "Foundation/Calendar.h"
#include "Foundation/Clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

namespace caltest {

// TZ set for the object's life, restored afterwards.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        const char* old = std::getenv("TZ");
        if (old) {
            saved_ = old;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (saved_) {
            setenv("TZ", saved_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    std::optional<std::string> saved_;
};

// The process clock replaced by a virtual one at a given date.
class ScopedVirtualClock {
public:
    explicit ScopedVirtualClock(Foundation::Date at)
        : clock_(std::make_shared<Foundation::VirtualClock>(at.timeIntervalSinceReferenceDate())) {
        previous_ = Foundation::setProcessClock(clock_);
    }
    ~ScopedVirtualClock() { Foundation::setProcessClock(previous_); }
    void set(Foundation::Date at) { clock_->set(at.timeIntervalSinceReferenceDate()); }
    Foundation::VirtualClock& clock() { return *clock_; }

private:
    std::shared_ptr<Foundation::VirtualClock> clock_;
    std::shared_ptr<Foundation::Clock> previous_;
};

inline Foundation::Date local(int year, int month, int day, int hour = 0, int minute = 0,
                              int second = 0) {
    Foundation::DateComponents c;
    c.year = year;
    c.month = month;
    c.day = day;
    c.hour = hour;
    c.minute = minute;
    c.second = second;
    std::optional<Foundation::Date> date = Foundation::Calendar::dateFromLocalComponents(c);
    EXPECT_TRUE(date.has_value());
    return date.value_or(Foundation::Date());
}

inline std::string localText(Foundation::Date date) {
    return Foundation::Calendar::format(date, "%Y-%m-%d %H:%M:%S %Z");
}

} // namespace caltest
