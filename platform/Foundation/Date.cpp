#include "Foundation/Date.h"

#include "Foundation/Clock.h"
#include "Foundation/NumberConversion.h"

#include <cmath>
#include <ctime>
#include <limits>

namespace Foundation {

Date Date::now() {
    return Date(processClockNow());
}

Date Date::distantFuture() {
    return Date(std::numeric_limits<double>::infinity());
}

Date Date::distantPast() {
    return Date(-std::numeric_limits<double>::infinity());
}

std::string Date::description() const {
    if (!std::isfinite(seconds_)) {
        return seconds_ > 0 ? "distant future" : "distant past";
    }
    auto t = checkedNumber<time_t>(std::floor(unixTime()));
    tm parts{};
    if (!t || !gmtime_r(&*t, &parts)) {
        return "unknown date";
    }
    char text[64];
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &parts);
    return text;
}

} // namespace Foundation
