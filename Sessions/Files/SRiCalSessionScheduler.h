#pragma once
// Schedules imported sessions through the calendar bridge. Main thread.

#include "Sessions/Calendar/SRiCalCommands.h"
#include "SRSessionFiles.h"

class SRiCalSessionScheduler : public SRSessionScheduler {
public:
    // The bridge is not owned and must outlive the scheduler.
    explicit SRiCalSessionScheduler(SRiCalCommands& commands) : mCommands(commands) {}
    void scheduleSession(SRSession& session) override { mCommands.scheduleSession(session); }

private:
    SRiCalCommands& mCommands;
};
