#pragma once
// Where the calendar's programs tell what they could not do (a calendar that cannot be read, an
// event left out, an alarm whose file could not be opened): a program started at login has no
// console anyone reads, so each message goes to the console, to the user's journal (syslog) and
// to the log file $XDG_STATE_HOME/sonarel/calendar.log (else ~/.local/state/...), which is kept
// below kMaxCalendarLogBytes by moving the full file aside to calendar.log.old. Main thread.

#include <cstddef>
#include <set>
#include <string>

namespace Calendars {

inline constexpr std::size_t kMaxCalendarLogBytes = 1u << 20;

std::string calendarLogPath();
void reportCalendarProblem(const std::string& message);

// Reports each message once while it keeps coming back: a message told in the previous round
// (a pass over the calendars, a reading of one) is not told again; one that stopped and
// returns is.
class CalendarProblemTeller {
public:
    void tell(const std::string& message);
    void endRound();

private:
    std::set<std::string> previous_, current_;
};

} // namespace Calendars
