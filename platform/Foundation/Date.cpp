#include "Foundation/Date.h"

#include "Foundation/Clock.h"

#include <cmath>
#include <ctime>
#include <limits>

namespace Foundation {

Date Date::now() {
    return Date(processClock()->now());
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
    time_t t = time_t(std::floor(unixTime()));
    tm parts{};
    gmtime_r(&t, &parts);
    char text[64];
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &parts);
    return text;
}

} // namespace Foundation
