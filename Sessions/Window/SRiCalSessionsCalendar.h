#pragma once
// The calendar bridge as the sessions controller and the session files use it: the bridge's
// commands on the application's calendar, the import's scheduling, whether the calendar
// application runs, and the calendar agent's start at login. Main thread.

#include "SRSessionsCalendar.h"

#include "Sessions/Calendar/SRiCalCommands.h"
#include "Sessions/Files/SRiCalSessionScheduler.h"

#include <functional>

class SRiCalSessionsCalendar final : public SRSessionsCalendar {
public:
    // Whether the calendar application runs; missing: a running application named "iCal".
    explicit SRiCalSessionsCalendar(std::function<bool()> calendarRunning = {})
        : mCalendarRunning(std::move(calendarRunning)) {}

    void updateSessionFromiCal(SRSession& session) override;
    void createSonarelCalendar() override { mCommands.createSonarelCalendar(); }
    void scheduleSession(SRSession& session) override { mCommands.scheduleSession(session); }
    void removeEventsWithPath(const std::string& path) override;
    void removeOldEvents() override { mCommands.removeOldEvents(1); }
    bool isCalendarAppRunning() const override;
    void setCalendarAgentNeeded(bool needed) override;

    SRiCalCommands& commands() { return mCommands; }
    // The scheduling of imported sessions, for the session files.
    SRSessionScheduler& scheduler() { return mScheduler; }

private:
    std::function<bool()> mCalendarRunning;
    SRiCalCommands mCommands;
    SRiCalSessionScheduler mScheduler{mCommands};
};
