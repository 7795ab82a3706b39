#pragma once
// The calendar application's script interface. The calendar program serves one command per
// handler of the calendar application (the command's term is the handler's name, its direct
// parameter the handler's argument list, its result the handler's answer). The recorder
// carries the "icalscripts" compiled script, whose handlers tell the calendar application
// those commands over its script socket; telling it while it does not run starts it through
// Launch Services, as telling an application does. Main thread.

#include "AppleScript/ScriptTarget.h"
#include "Calendar/CalendarApp.h"

namespace Calendars {

inline constexpr AEEventClass kCalendarSuite = FourCharCodeOf("SNic");

// The calendar application's vocabulary: a command per handler name.
const ScriptVocabulary& calendarVocabulary();

// What the calendar program offers its script server: the handlers of its application.
class CalendarScriptTarget : public ScriptTarget {
public:
    explicit CalendarScriptTarget(CalendarApp& app) : app_(app) {}
    const ScriptVocabulary& scriptVocabulary() const override { return calendarVocabulary(); }
    ScriptReply getProperty(FourCharCode property) override;
    ScriptReply setProperty(FourCharCode property, const NSAppleEventDescriptor& value) override;
    ScriptReply handleCommand(AEEventClass eventClass, AEEventID eventID,
                              const std::optional<NSAppleEventDescriptor>& direct) override;

private:
    CalendarApp& app_;
};

// Installs the "icalscripts" compiled script in this process. "checkready" answers false at
// once (starting the calendar) while the calendar application does not answer, so that the
// caller's readiness wait keeps the user informed; every other handler waits for it.
void installCalendarScript();

} // namespace Calendars
