#pragma once
// A point in time as seconds since 2001-01-01 00:00:00 UTC (the reference date).

#include <compare>
#include <string>

namespace Foundation {

class Date {
public:
    static constexpr double kUnixToReference = 978307200.0; // 1970-01-01 to 2001-01-01

    constexpr Date() = default;
    constexpr explicit Date(double secondsSinceReference) : seconds_(secondsSinceReference) {}

    // The process clock's time (Clock.h), so a test's virtual clock governs it too.
    static Date now();
    static constexpr Date fromUnixTime(double unixSeconds) {
        return Date(unixSeconds - kUnixToReference);
    }
    static Date distantFuture();
    static Date distantPast();

    constexpr double timeIntervalSinceReferenceDate() const { return seconds_; }
    constexpr double unixTime() const { return seconds_ + kUnixToReference; }
    constexpr double timeIntervalSince(Date other) const { return seconds_ - other.seconds_; }
    constexpr Date addingTimeInterval(double seconds) const { return Date(seconds_ + seconds); }

    // "2001-01-01 00:00:00 +0000": the date in UTC.
    std::string description() const;

    constexpr auto operator<=>(const Date&) const = default;

private:
    double seconds_ = 0.0;
};

} // namespace Foundation
