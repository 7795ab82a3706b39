#pragma once
// The repeat choices of the calendar's event window and the recurrence rule text they stand for:
// every n days; every n weeks on chosen weekdays; every n months on the start's day of the
// month or on its weekday in the month (the second Tuesday, the last Friday); every n years on
// the start's date; each for ever, until a day (included) or a number of times. A rule the
// choices cannot show is kept as its text. Main thread.

#include "Foundation/Date.h"

#include <optional>
#include <string>
#include <vector>

namespace Calendars {

struct RepeatChoice {
    enum class Frequency { Never, Daily, Weekly, Monthly, Yearly, Other };
    enum class MonthlyBy { DayOfMonth, Weekday };
    enum class Ending { Never, Until, Count };

    Frequency frequency = Frequency::Never;
    int interval = 1;
    std::vector<int> weekdays; // 0 Sunday .. 6 Saturday; empty: the start's weekday
    MonthlyBy monthlyBy = MonthlyBy::DayOfMonth;
    Ending ending = Ending::Never;
    Foundation::Date until; // the last day an occurrence may fall on (local)
    int count = 1;
    std::string other; // the text of a rule the choices cannot show

    bool operator==(const RepeatChoice&) const = default;
};

// The rule text for an event starting at start; empty for Never.
std::string ruleText(const RepeatChoice& choice, Foundation::Date start);
// The choices a rule text shows (Other when it holds parts they do not offer).
RepeatChoice repeatChoice(const std::string& rule);

} // namespace Calendars
