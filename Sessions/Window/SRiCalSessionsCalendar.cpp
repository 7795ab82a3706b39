#include "SRiCalSessionsCalendar.h"

#include "Sessions/Calendar/SRCalendarAgentLogin.h"
#include "Utils/SRUtilsApplications.h"

#include "Calendar/CalendarApp.h"

void SRiCalSessionsCalendar::updateSessionFromiCal(SRSession& session) {
    mCommands.updateSessionFromiCal(&session);
}

void SRiCalSessionsCalendar::removeEventsWithPath(const std::string& path) {
    mCommands.removeEventsWithPath(path);
}

bool SRiCalSessionsCalendar::isCalendarAppRunning() const {
    return mCalendarRunning ? mCalendarRunning()
                            : SRUtils::isApplicationRunning(Calendars::kApplicationName);
}

void SRiCalSessionsCalendar::setCalendarAgentNeeded(bool needed) {
    if (needed)
        SRCalendarAgentLogin::install();
    else
        SRCalendarAgentLogin::remove();
}
