#pragma once
// The calendar as the sessions controller and its table use it: refreshing a session from its
// event, scheduling a session in the application's calendar, removing events, and whether the
// calendar agent must start at login. SRiCalSessionsCalendar gives the calendar bridge this
// face. Main thread.

#include <string>

class SRSession;

class SRSessionsCalendar {
public:
    virtual ~SRSessionsCalendar() = default;

    virtual void updateSessionFromiCal(SRSession& session) = 0;
    virtual void createSonarelCalendar() = 0;
    virtual void scheduleSession(SRSession& session) = 0;
    virtual void removeEventsWithPath(const std::string& path) = 0;
    // Removes the application's events that ended more than a day ago.
    virtual void removeOldEvents() = 0;
    virtual bool isCalendarAppRunning() const = 0;
    // Whether the calendar agent must start at login (some session is scheduled).
    virtual void setCalendarAgentNeeded(bool needed) = 0;
};
