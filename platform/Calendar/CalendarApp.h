#pragma once
// The calendar application's model: its calendars are iCalendar files in the user's calendars
// folder ("~/Library/Calendars" maps onto $XDG_DATA_HOME/Calendars), and its handlers work on
// one of them, the application's own calendar. The calendar program (sonarel-ical) serves
// them to scripts; played in-process it also installs them as the "icalscripts" compiled
// script itself, and while it runs it is listed among the running applications as "iCal"; a
// handler called while it is quit starts it first, as telling an application does. One at a
// time; main thread.
//
// The handlers: "launchical", "bringicaltofront", "createsonarelcalendar", "checkready" (int),
// "geteventdescriptionswithpath" (file URL), "geteventdescriptionwithuid" (UID),
// "updateeventswithpath" (URL, summary, title), "updateeventwithuid" (UID, summary, title),
// "makenewevent" (title, summary, alarm path), "makeneweventextra" (title, summary, alarm path,
// start text, end text, list of excluded-date texts, rule text), "removeeventswithpath" (URL),
// "removeoldevents" (days), "removeeventwithuid" (UID), "getuidwithpath" (path); and for the
// user's own edits "changeevent" (UID, start text, end text, rule text) and
// "removeoccurrence" (UID, occurrence date text), each answering the changed event's
// description. The summary
// becomes the event's name (item 6 of a description) and the title its notes. Events are found
// by the file their open-file alarm opens; a change bumps the event's SEQUENCE.
//
// Event description list: {UID, start, end, rule, alarm file, summary, excluded dates}, each
// date a list {year, month, day, seconds since local midnight}.

#include "AppleScript/AppleEventDescriptor.h"
#include "Calendar/CalendarFile.h"
#include "Calendar/CalendarLog.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Calendars {

inline constexpr const char* kApplicationName = "iCal";
inline constexpr const char* kScriptName = "icalscripts";
inline constexpr const char* kSessionsCalendarName = "Sonarel Pro Recording Sessions";
// The form of dates sent to the handlers (C locale).
inline constexpr const char* kDateTextFormat = "%A, %B %d, %Y %I:%M:%S %p";
// A new event without dates of its own starts at the next full hour and lasts an hour. Its
// alarm opens the file this long before the start: time for the agent's 10 s pass and the
// recorder's start, which then waits for the start on its own timer.
inline constexpr double kNewEventLength = 3600;
inline constexpr double kAlarmLead = 30;

// Computed from the environment at each call.
std::string calendarsFolder();                                 // $XDG_DATA_HOME/Calendars
std::string calendarFilePath(const std::string& calendarName); // <folder>/<name>.ics

// The date list of a date: {year, month, day, seconds since local midnight}.
NSAppleEventDescriptor dateListDescriptor(Foundation::Date date);
// The event description list of an event.
NSAppleEventDescriptor eventDescriptor(const CalendarEvent& event);

class CalendarApp {
public:
    enum class Script { InProcess, Served };
    // The application for the calendar of that name; InProcess installs its handlers as the
    // "icalscripts" script of this process. The application does not run yet.
    explicit CalendarApp(std::string calendarName = kSessionsCalendarName,
                         Script script = Script::InProcess);
    ~CalendarApp();
    CalendarApp(const CalendarApp&) = delete;
    CalendarApp& operator=(const CalendarApp&) = delete;

    void launch();
    void quit();
    bool isRunning() const { return running_; }
    // "checkready" answers not ready for the next n questions (a slow start).
    void setNotReadyForChecks(unsigned n) { notReadyChecks_ = n; }
    // While set, the application cannot be started: every handler fails.
    void setBroken(bool broken) { broken_ = broken; }

    // Runs one handler by name (starting the application first when it is quit); none with
    // *errorInfo filled when it fails or there is no such handler.
    std::optional<NSAppleEventDescriptor> perform(const std::string& handler,
                                                  const NSAppleEventDescriptor& arguments,
                                                  Foundation::Dictionary* errorInfo);
    // The handler names, in the order of the list above.
    static std::vector<std::string> handlerNames();
    // Told when "bringicaltofront" asks for the application's window, and after every change
    // of the calendar file made by a handler.
    void setFrontAction(std::function<void()> action) { onFront_ = std::move(action); }
    void setChangeAction(std::function<void()> action) { onChange_ = std::move(action); }

    std::string calendarPath() const { return calendarFilePath(name_); }
    unsigned checkCount() const { return checks_; }
    unsigned frontCount() const { return fronts_; }

private:
    using Reply = std::optional<NSAppleEventDescriptor>;
    using Member = Reply (CalendarApp::*)(const NSAppleEventDescriptor&, Foundation::Dictionary*);
    struct HandlerEntry {
        const char* name;
        Member member;
    };
    static const std::vector<HandlerEntry>& handlers();

    Reply launchHandler(const NSAppleEventDescriptor&, Foundation::Dictionary*);
    Reply frontHandler(const NSAppleEventDescriptor&, Foundation::Dictionary*);
    Reply createCalendar(const NSAppleEventDescriptor&, Foundation::Dictionary*);
    Reply checkReady(const NSAppleEventDescriptor&, Foundation::Dictionary*);
    Reply eventsWithPath(const NSAppleEventDescriptor&, Foundation::Dictionary*);
    Reply eventWithUID(const NSAppleEventDescriptor&, Foundation::Dictionary*);
    Reply updateWithPath(const NSAppleEventDescriptor&, Foundation::Dictionary*);
    Reply updateWithUID(const NSAppleEventDescriptor&, Foundation::Dictionary*);
    Reply makeEvent(const NSAppleEventDescriptor&, Foundation::Dictionary*);
    Reply makeEventExtra(const NSAppleEventDescriptor&, Foundation::Dictionary*);
    Reply removeWithPath(const NSAppleEventDescriptor&, Foundation::Dictionary*);
    Reply removeOld(const NSAppleEventDescriptor&, Foundation::Dictionary*);
    Reply removeWithUID(const NSAppleEventDescriptor&, Foundation::Dictionary*);
    Reply uidWithPath(const NSAppleEventDescriptor&, Foundation::Dictionary*);
    Reply changeEvent(const NSAppleEventDescriptor&, Foundation::Dictionary*);
    Reply removeOccurrence(const NSAppleEventDescriptor&, Foundation::Dictionary*);
    // Changes the event of that UID with change; its new description.
    Reply editEvent(const std::optional<std::string>& uid,
                    const std::function<Reply(CalendarEvent&)>& change,
                    Foundation::Dictionary* errorInfo);

    // The calendar (an empty one when its file is missing); none with *errorInfo filled when
    // the file cannot be read.
    std::optional<CalendarDocument> open(Foundation::Dictionary* errorInfo) const;
    Reply save(const CalendarDocument& calendar, Foundation::Dictionary* errorInfo,
               NSAppleEventDescriptor reply) const;
    Reply addEvent(CalendarEvent event, Foundation::Dictionary* errorInfo);
    Reply updateEvents(const std::function<bool(const CalendarEvent&)>& pick,
                       const std::string& summary, const std::string& title,
                       Foundation::Dictionary* errorInfo);
    // Removes the picked events; none found is an error only when a UID was asked for.
    Reply removeEvents(const std::function<bool(const CalendarEvent&)>& pick,
                       const std::string* mustFindUID, Foundation::Dictionary* errorInfo);

    std::string name_;
    Script script_;
    std::function<void()> onFront_;
    std::function<void()> onChange_;
    bool running_ = false;
    bool broken_ = false;
    unsigned notReadyChecks_ = 0;
    unsigned checks_ = 0;
    unsigned fronts_ = 0;
    mutable CalendarProblemTeller teller_; // events left out of the calendar when it is read
};

} // namespace Calendars
