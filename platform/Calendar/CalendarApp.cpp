#include "Calendar/CalendarApp.h"

#include "AppleScript/CompiledScripts.h"
#include "Calendar/CalendarAlarms.h"
#include "Calendar/CalendarLog.h"
#include "Carbon/LaunchServices.h"
#include "Foundation/Calendar.h"
#include "Foundation/FileManager.h"
#include "Foundation/Folders.h"

#include <algorithm>
#include <cmath>

namespace Calendars {

namespace FM = Foundation::FileManager;
using Descriptor = NSAppleEventDescriptor;
using Foundation::Date;
using Foundation::Dictionary;

namespace {

constexpr OSStatus kNoSuchObject = -1728;
constexpr OSStatus kParameterError = -50;
constexpr OSStatus kFileError = -36;

std::optional<std::string> textArgument(const Descriptor& args, std::size_t index) {
    std::optional<Descriptor> item = args.descriptorAtIndex(index);
    return item && item->descriptorType() == typeUnicodeText ? item->stringValue() : std::nullopt;
}

std::optional<Date> dateArgument(const std::optional<std::string>& text) {
    return text ? Foundation::Calendar::parse(*text, kDateTextFormat) : std::nullopt;
}

// Gives the event the start a date text names: its instant, and the wall-clock time as written,
// which the file keeps and a rule repeats (a time inside a daylight-saving gap records at the
// instant after the gap, but the following days keep the time the user asked for).
void setStart(CalendarEvent& event, Date start, const std::optional<std::string>& text) {
    event.start = start;
    event.wallStart = text ? Foundation::Calendar::parseComponents(*text, kDateTextFormat)
                           : std::nullopt;
}

Descriptor listOf(const std::vector<CalendarEvent>& events) {
    Descriptor list = Descriptor::listDescriptor();
    for (const CalendarEvent& event : events) {
        list.insertDescriptor(eventDescriptor(event), 0);
    }
    return list;
}

// Whether one of the event's open-file alarms opens the file named by the URL or path.
bool opensFile(const CalendarEvent& event, const std::string& urlOrPath) {
    std::string path = alarmTargetPath(urlOrPath);
    for (const OpenFileAlarm& alarm : event.alarms) {
        if (alarm.path == path) {
            return true;
        }
    }
    return false;
}

Date nextFullHour(Date now) {
    Foundation::DateComponents c = Foundation::Calendar::localComponents(now);
    c.minute = c.second = 0;
    c.fraction = 0;
    c.hour += 1;
    return Foundation::Calendar::dateFromLocalComponents(c).value_or(now);
}

} // namespace

std::string calendarsFolder() {
    return Foundation::Folders::applicationSupportFolder() + "/Calendars";
}

std::string calendarFilePath(const std::string& calendarName) {
    return calendarsFolder() + "/" + calendarName + ".ics";
}

namespace {

Descriptor dateListOf(const Foundation::DateComponents& c) {
    Descriptor list = Descriptor::listDescriptor();
    for (int value : {c.year, c.month, c.day, c.hour * 3600 + c.minute * 60 + c.second}) {
        list.insertDescriptor(Descriptor::descriptorWithInt32(value), 0);
    }
    return list;
}

} // namespace

Descriptor dateListDescriptor(Date date) {
    return dateListOf(Foundation::Calendar::localComponents(date));
}

Descriptor eventDescriptor(const CalendarEvent& event) {
    Descriptor list = Descriptor::listDescriptor();
    list.insertDescriptor(Descriptor::descriptorWithString(event.uid), 0);
    list.insertDescriptor(dateListOf(localStartTime(event)), 0);
    list.insertDescriptor(event.end ? dateListDescriptor(*event.end) : Descriptor::listDescriptor(),
                          0);
    list.insertDescriptor(Descriptor::descriptorWithString(event.recurrence), 0);
    list.insertDescriptor(
        Descriptor::descriptorWithString(event.alarms.empty() ? "" : event.alarms.front().path), 0);
    list.insertDescriptor(Descriptor::descriptorWithString(event.summary), 0);
    Descriptor excluded = Descriptor::listDescriptor();
    for (Date date : event.excludedDates) {
        excluded.insertDescriptor(dateListDescriptor(date), 0);
    }
    list.insertDescriptor(excluded, 0);
    // Beyond the seven items every reader knows: the start's zone (empty for floating), that
    // zone's VTIMEZONE when only the file defines it, and the start as written on that zone's
    // clock (a start in a daylight-saving gap lies later by the gap, but its rule repeats the
    // time written), so a reader repeats the rule there.
    list.insertDescriptor(Descriptor::descriptorWithString(event.timeZone), 0);
    list.insertDescriptor(Descriptor::descriptorWithString(definedZoneText(event)), 0);
    list.insertDescriptor(!event.timeZone.empty() && event.wallStart
                              ? dateListOf(*event.wallStart)
                              : Descriptor::listDescriptor(),
                          0);
    return list;
}

const std::vector<CalendarApp::HandlerEntry>& CalendarApp::handlers() {
    static const std::vector<HandlerEntry> table = {
        {"launchical", &CalendarApp::launchHandler},
        {"bringicaltofront", &CalendarApp::frontHandler},
        {"createsonarelcalendar", &CalendarApp::createCalendar},
        {"checkready", &CalendarApp::checkReady},
        {"geteventdescriptionswithpath", &CalendarApp::eventsWithPath},
        {"geteventdescriptionwithuid", &CalendarApp::eventWithUID},
        {"updateeventswithpath", &CalendarApp::updateWithPath},
        {"updateeventwithuid", &CalendarApp::updateWithUID},
        {"makenewevent", &CalendarApp::makeEvent},
        {"makeneweventextra", &CalendarApp::makeEventExtra},
        {"removeeventswithpath", &CalendarApp::removeWithPath},
        {"removeoldevents", &CalendarApp::removeOld},
        {"removeeventwithuid", &CalendarApp::removeWithUID},
        {"getuidwithpath", &CalendarApp::uidWithPath},
        {"changeevent", &CalendarApp::changeEvent},
        {"removeoccurrence", &CalendarApp::removeOccurrence},
    };
    return table;
}

std::vector<std::string> CalendarApp::handlerNames() {
    std::vector<std::string> names;
    for (const HandlerEntry& entry : handlers()) {
        names.emplace_back(entry.name);
    }
    return names;
}

CalendarApp::CalendarApp(std::string calendarName, Script script)
    : name_(std::move(calendarName)), script_(script) {
    if (script_ != Script::InProcess) {
        return;
    }
    for (const HandlerEntry& entry : handlers()) {
        std::string handler = entry.name;
        AppleScriptRegistry::registerHandler(
            kScriptName, handler, [this, handler](const Descriptor& args, Dictionary* errorInfo) {
                return perform(handler, args, errorInfo);
            });
    }
}

CalendarApp::~CalendarApp() {
    quit();
    if (script_ == Script::InProcess) {
        AppleScriptRegistry::unregisterScript(kScriptName);
    }
}

std::optional<Descriptor> CalendarApp::perform(const std::string& handler, const Descriptor& args,
                                               Dictionary* errorInfo) {
    auto entry = std::find_if(handlers().begin(), handlers().end(),
                              [&](const HandlerEntry& e) { return handler == e.name; });
    if (entry == handlers().end()) {
        return AppleScriptFail(errorInfo, errAEEventNotHandled,
                               "iCal doesn't understand the \"" + handler + "\" message.");
    }
    if (broken_) {
        return AppleScriptFail(errorInfo, procNotFound,
                               "iCal got an error: Application isn't running.");
    }
    if (!running_) {
        launch();
    }
    return (this->*(entry->member))(args, errorInfo);
}

void CalendarApp::launch() {
    if (!running_ && !broken_) {
        running_ = true;
        LaunchServices::registerRunningApplication(kApplicationName, calendarsFolder());
    }
}

void CalendarApp::quit() {
    if (running_) {
        running_ = false;
        LaunchServices::unregisterRunningApplication(kApplicationName);
    }
}

std::optional<CalendarDocument> CalendarApp::open(Dictionary* errorInfo) const {
    std::string path = calendarPath();
    if (!FM::fileExists(path)) {
        return CalendarDocument(name_);
    }
    Foundation::Error error;
    std::optional<CalendarDocument> calendar = CalendarDocument::read(path, &error);
    if (calendar && calendar->cutShort()) {
        // Its tail is lost: serving what is left would show the missing events as
        // unscheduled, and writing it would lose them for good.
        error.message = "The calendar file " + path + " is cut short.";
        calendar.reset();
    }
    if (!calendar) {
        AppleScriptFail(errorInfo, kFileError,
                        "The calendar \"" + name_ + "\" could not be read: " + error.message);
        return std::nullopt;
    }
    for (const std::string& problem : calendar->problems()) {
        teller_.tell("The calendar " + path + ": " + problem);
    }
    teller_.endRound();
    return calendar;
}

CalendarApp::Reply CalendarApp::save(const CalendarDocument& calendar, Dictionary* errorInfo,
                                     Descriptor reply) const {
    Foundation::Error error;
    if (!calendar.write(calendarPath(), &error)) {
        return AppleScriptFail(errorInfo, kFileError,
                               "The calendar \"" + name_ +
                                   "\" could not be saved: " + error.message);
    }
    if (onChange_) {
        onChange_();
    }
    return reply;
}

CalendarApp::Reply CalendarApp::launchHandler(const Descriptor&, Dictionary*) {
    return Descriptor::nullDescriptor();
}

CalendarApp::Reply CalendarApp::frontHandler(const Descriptor&, Dictionary*) {
    ++fronts_;
    if (onFront_) {
        onFront_();
    }
    return Descriptor::nullDescriptor();
}

CalendarApp::Reply CalendarApp::createCalendar(const Descriptor&, Dictionary* errorInfo) {
    if (FM::fileExists(calendarPath())) {
        std::optional<CalendarDocument> existing = open(errorInfo);
        return existing ? Reply(Descriptor::nullDescriptor()) : std::nullopt;
    }
    return save(CalendarDocument(name_), errorInfo, Descriptor::nullDescriptor());
}

CalendarApp::Reply CalendarApp::checkReady(const Descriptor&, Dictionary*) {
    ++checks_;
    if (notReadyChecks_ > 0) {
        --notReadyChecks_;
        return Descriptor::descriptorWithBoolean(false);
    }
    return Descriptor::descriptorWithBoolean(true);
}

CalendarApp::Reply CalendarApp::eventsWithPath(const Descriptor& args, Dictionary* errorInfo) {
    std::optional<std::string> url = textArgument(args, 1);
    if (!url) {
        return AppleScriptFail(errorInfo, errAECoercionFail, "Can't make the file URL text.");
    }
    std::optional<CalendarDocument> calendar = open(errorInfo);
    if (!calendar) {
        return std::nullopt;
    }
    std::vector<CalendarEvent> picked;
    for (CalendarEvent& event : calendar->events()) {
        if (opensFile(event, *url)) {
            picked.push_back(std::move(event));
        }
    }
    return listOf(picked);
}

CalendarApp::Reply CalendarApp::eventWithUID(const Descriptor& args, Dictionary* errorInfo) {
    std::optional<std::string> uid = textArgument(args, 1);
    std::optional<CalendarDocument> calendar = uid ? open(errorInfo) : std::nullopt;
    if (!calendar) {
        return uid ? std::nullopt
                   : AppleScriptFail(errorInfo, errAECoercionFail, "Can't make the UID text.");
    }
    std::optional<CalendarEvent> event = calendar->event(*uid);
    if (!event) {
        return AppleScriptFail(errorInfo, kNoSuchObject, "Can't get event \"" + *uid + "\".");
    }
    return eventDescriptor(*event);
}

CalendarApp::Reply CalendarApp::updateEvents(const std::function<bool(const CalendarEvent&)>& pick,
                                             const std::string& summary, const std::string& title,
                                             Dictionary* errorInfo) {
    std::optional<CalendarDocument> calendar = open(errorInfo);
    if (!calendar) {
        return std::nullopt;
    }
    std::int32_t updated = 0;
    for (CalendarEvent& event : calendar->events()) {
        if (pick(event)) {
            event.summary = summary;
            event.description = title;
            calendar->replaceEvent(event);
            ++updated;
        }
    }
    if (updated == 0) {
        return Descriptor::descriptorWithInt32(0);
    }
    return save(*calendar, errorInfo, Descriptor::descriptorWithInt32(updated));
}

CalendarApp::Reply CalendarApp::updateWithPath(const Descriptor& args, Dictionary* errorInfo) {
    std::optional<std::string> url = textArgument(args, 1);
    std::optional<std::string> summary = textArgument(args, 2);
    std::optional<std::string> title = textArgument(args, 3);
    if (!url || !summary || !title) {
        return AppleScriptFail(errorInfo, errAECoercionFail, "Can't make the arguments text.");
    }
    return updateEvents([&](const CalendarEvent& e) { return opensFile(e, *url); }, *summary,
                        *title, errorInfo);
}

CalendarApp::Reply CalendarApp::updateWithUID(const Descriptor& args, Dictionary* errorInfo) {
    std::optional<std::string> uid = textArgument(args, 1);
    std::optional<std::string> summary = textArgument(args, 2);
    std::optional<std::string> title = textArgument(args, 3);
    if (!uid || !summary || !title) {
        return AppleScriptFail(errorInfo, errAECoercionFail, "Can't make the arguments text.");
    }
    Reply reply = updateEvents([&](const CalendarEvent& e) { return e.uid == *uid; }, *summary,
                               *title, errorInfo);
    if (reply && reply->int32Value() == 0) {
        return AppleScriptFail(errorInfo, kNoSuchObject, "Can't get event \"" + *uid + "\".");
    }
    return reply;
}

CalendarApp::Reply CalendarApp::addEvent(CalendarEvent event, Dictionary* errorInfo) {
    std::optional<CalendarDocument> calendar = open(errorInfo);
    if (!calendar) {
        return std::nullopt;
    }
    event.uid = calendar->addEvent(event);
    std::optional<CalendarEvent> stored = calendar->event(event.uid);
    return save(*calendar, errorInfo, eventDescriptor(stored ? *stored : event));
}

CalendarApp::Reply CalendarApp::makeEvent(const Descriptor& args, Dictionary* errorInfo) {
    std::optional<std::string> title = textArgument(args, 1);
    std::optional<std::string> summary = textArgument(args, 2);
    std::optional<std::string> path = textArgument(args, 3);
    if (!title || !summary || !path || path->empty()) {
        return AppleScriptFail(errorInfo, errAECoercionFail, "Can't make the arguments text.");
    }
    CalendarEvent event;
    event.summary = *summary;
    event.description = *title;
    event.start = nextFullHour(Date::now());
    event.end = event.start.addingTimeInterval(kNewEventLength);
    event.alarms.push_back({-kAlarmLead, alarmTargetPath(*path)});
    return addEvent(std::move(event), errorInfo);
}

CalendarApp::Reply CalendarApp::makeEventExtra(const Descriptor& args, Dictionary* errorInfo) {
    std::optional<std::string> title = textArgument(args, 1);
    std::optional<std::string> summary = textArgument(args, 2);
    std::optional<std::string> path = textArgument(args, 3);
    std::optional<std::string> startText = textArgument(args, 4);
    std::optional<Date> start = dateArgument(startText);
    std::optional<Date> end = dateArgument(textArgument(args, 5));
    std::optional<Descriptor> excluded = args.descriptorAtIndex(6);
    std::optional<std::string> rule = textArgument(args, 7);
    if (!title || !summary || !path || path->empty() || !rule) {
        return AppleScriptFail(errorInfo, errAECoercionFail, "Can't make the arguments text.");
    }
    if (!start || !end || *end < *start) {
        return AppleScriptFail(errorInfo, kParameterError, "Invalid start or end date.");
    }
    CalendarEvent event;
    event.summary = *summary;
    event.description = *title;
    setStart(event, *start, startText);
    event.end = *end;
    for (std::size_t i = 1; excluded && i <= excluded->numberOfItems(); ++i) {
        std::optional<Date> date = dateArgument(excluded->descriptorAtIndex(i)->stringValue());
        if (!date || event.excludedDates.size() >= kMaxExcludedDates) {
            return AppleScriptFail(errorInfo, kParameterError, "Invalid excluded date.");
        }
        event.excludedDates.push_back(*date);
    }
    if (!rule->empty() && !isRecurrenceRule(*rule)) {
        return AppleScriptFail(errorInfo, kParameterError, "Invalid recurrence rule.");
    }
    event.recurrence = *rule;
    event.alarms.push_back({-kAlarmLead, alarmTargetPath(*path)});
    return addEvent(std::move(event), errorInfo);
}

CalendarApp::Reply CalendarApp::removeEvents(const std::function<bool(const CalendarEvent&)>& pick,
                                             const std::string* mustFindUID,
                                             Dictionary* errorInfo) {
    std::optional<CalendarDocument> calendar = open(errorInfo);
    if (!calendar) {
        return std::nullopt;
    }
    if (calendar->removeEvents(pick) == 0) {
        return mustFindUID ? AppleScriptFail(errorInfo, kNoSuchObject,
                                             "Can't get event \"" + *mustFindUID + "\".")
                           : Reply(Descriptor::nullDescriptor());
    }
    return save(*calendar, errorInfo, Descriptor::nullDescriptor());
}

CalendarApp::Reply CalendarApp::removeWithPath(const Descriptor& args, Dictionary* errorInfo) {
    std::optional<std::string> url = textArgument(args, 1);
    if (!url) {
        return AppleScriptFail(errorInfo, errAECoercionFail, "Can't make the file URL text.");
    }
    return removeEvents([&](const CalendarEvent& e) { return opensFile(e, *url); }, nullptr,
                        errorInfo);
}

CalendarApp::Reply CalendarApp::removeOld(const Descriptor& args, Dictionary* errorInfo) {
    std::optional<Descriptor> days = args.descriptorAtIndex(1);
    if (!days) {
        return AppleScriptFail(errorInfo, errAECoercionFail, "Can't make the days a number.");
    }
    // Old: every occurrence ended more than that many days ago (negative counts as 0).
    Date before = Date::now().addingTimeInterval(-std::max(0, days->int32Value()) * 86400.0);
    return removeEvents([&](const CalendarEvent& e) { return endedBefore(e, before); }, nullptr,
                        errorInfo);
}

CalendarApp::Reply CalendarApp::removeWithUID(const Descriptor& args, Dictionary* errorInfo) {
    std::optional<std::string> uid = textArgument(args, 1);
    if (!uid) {
        return AppleScriptFail(errorInfo, errAECoercionFail, "Can't make the UID text.");
    }
    return removeEvents([&](const CalendarEvent& e) { return e.uid == *uid; }, &*uid, errorInfo);
}

CalendarApp::Reply CalendarApp::uidWithPath(const Descriptor& args, Dictionary* errorInfo) {
    std::optional<std::string> path = textArgument(args, 1);
    if (!path) {
        return AppleScriptFail(errorInfo, errAECoercionFail, "Can't make the path text.");
    }
    std::optional<CalendarDocument> calendar = open(errorInfo);
    if (!calendar) {
        return std::nullopt;
    }
    for (const CalendarEvent& event : calendar->events()) {
        if (opensFile(event, *path)) {
            return eventDescriptor(event);
        }
    }
    return AppleScriptFail(errorInfo, kNoSuchObject, "Can't get the event of " + *path + ".");
}

CalendarApp::Reply CalendarApp::editEvent(const std::optional<std::string>& uid,
                                          const std::function<Reply(CalendarEvent&)>& change,
                                          Dictionary* errorInfo) {
    if (!uid) {
        return AppleScriptFail(errorInfo, errAECoercionFail, "Can't make the UID text.");
    }
    std::optional<CalendarDocument> calendar = open(errorInfo);
    if (!calendar) {
        return std::nullopt;
    }
    std::optional<CalendarEvent> event = calendar->event(*uid);
    if (!event) {
        return AppleScriptFail(errorInfo, kNoSuchObject, "Can't get event \"" + *uid + "\".");
    }
    if (Reply refused = change(*event); !refused) {
        return refused;
    }
    calendar->replaceEvent(*event);
    std::optional<CalendarEvent> stored = calendar->event(*uid);
    return save(*calendar, errorInfo, eventDescriptor(stored ? *stored : *event));
}

CalendarApp::Reply CalendarApp::changeEvent(const Descriptor& args, Dictionary* errorInfo) {
    std::optional<std::string> startText = textArgument(args, 2);
    std::optional<Date> start = dateArgument(startText);
    std::optional<Date> end = dateArgument(textArgument(args, 3));
    std::optional<std::string> rule = textArgument(args, 4);
    return editEvent(
        textArgument(args, 1),
        [&](CalendarEvent& event) -> Reply {
            if (!start || !end || *end < *start) {
                return AppleScriptFail(errorInfo, kParameterError, "Invalid start or end date.");
            }
            if (rule && !rule->empty() && !isRecurrenceRule(*rule)) {
                return AppleScriptFail(errorInfo, kParameterError, "Invalid recurrence rule.");
            }
            setStart(event, *start, startText);
            event.end = *end;
            event.recurrence = rule.value_or("");
            return Descriptor::nullDescriptor();
        },
        errorInfo);
}

CalendarApp::Reply CalendarApp::removeOccurrence(const Descriptor& args, Dictionary* errorInfo) {
    std::optional<Date> occurrence = dateArgument(textArgument(args, 2));
    return editEvent(
        textArgument(args, 1),
        [&](CalendarEvent& event) -> Reply {
            if (!occurrence || event.excludedDates.size() >= kMaxExcludedDates) {
                return AppleScriptFail(errorInfo, kParameterError, "Invalid occurrence date.");
            }
            event.excludedDates.push_back(*occurrence);
            return Descriptor::nullDescriptor();
        },
        errorInfo);
}

} // namespace Calendars
