// The session's schedule from its calendar events, and the next occurrence of an event's
// recurrence rule. The next occurrence is the one the calendar itself fires its alarm for: the
// calendar's walk of the rule from the event's start (on the local wall clock, only an instance
// in a daylight-saving gap moved), excluded dates skipped, taken from 60 s before Date::now()
// on.
#include "SRiCalCommands.h"

#include "Utils/SRAppServices.h"
#include "Utils/SRUtilsLists.h"

#include "Calendar/CalendarAlarms.h"
#include "Foundation/LocalizedString.h"

using Foundation::Date;
using OptionalDate = SRiCalCommands::OptionalDate;
using OptionalString = SRiCalCommands::OptionalString;
using DateList = SRiCalCommands::DateList;
using Parts = std::vector<std::string>;
using WallClock = SRiCalCommands::WallClock;
using StartZone = SRiCalCommands::StartZone;

namespace {

// An occurrence that began at most this long ago is still the next one.
constexpr double kLateTolerance = 60.0;

bool endsWith(const std::string& text, const char* suffix) {
    std::string s(suffix);
    return text.size() >= s.size() && text.compare(text.size() - s.size(), s.size(), s) == 0;
}

// The frequencies the recorder evaluates, told by the end of the rule's first part.
constexpr const char* kFrequencies[] = {"DAILY", "WEEKLY", "MONTHLY", "YEARLY"};

const char* frequencyOf(const std::string& firstPart) {
    for (const char* frequency : kFrequencies) {
        if (endsWith(firstPart, frequency)) {
            return frequency;
        }
    }
    return nullptr;
}

// The rule text of one frequency with the parts that follow FREQ, as the calendar reads it.
std::string calendarRule(const char* frequency, const Parts& parts) {
    std::string rule = std::string("FREQ=") + frequency;
    for (const std::string& part : parts) {
        if (!part.empty()) {
            rule += ";" + part;
        }
    }
    return rule;
}

OptionalDate nextOccurrence(const char* frequency, Date start, const Parts& parts,
                            const DateList& excludeDates, const WallClock& wallStart,
                            const StartZone& startZone) {
    Calendars::CalendarEvent event;
    event.start = start;
    event.wallStart = wallStart;
    if (!startZone.tzid.empty()) {
        // The rule repeats the start's time on its own zone's clock: as written there, or else
        // read from its instant.
        event.timeZone = startZone.tzid;
        event.definedZone = Calendars::zoneFromDefinition(startZone.tzid, startZone.definition);
        event.wallStart = startZone.wallStart;
    }
    event.recurrence = calendarRule(frequency, parts);
    event.excludedDates = excludeDates;
    return Calendars::firstOccurrenceFrom(event, Date::now().addingTimeInterval(-kLateTolerance));
}

// An event of the session that gives it no next start.
struct EventSchedule {
    OptionalString rule;
    DateList excluded;
    OptionalString uid;
    OptionalString title;
};

// A session none of whose events gives a next start holds the schedule of the last such event,
// so that its own schedule, evaluated when the calendar does not answer, is the calendar's and
// not an older one. A rule the recorder cannot evaluate is told when the session takes it.
void keepUnschedulingRule(SRSession& session, const EventSchedule& event) {
    OptionalString rule = event.rule && !event.rule->empty() ? event.rule : std::nullopt;
    if (!SRiCalCommands::canEvaluateRule(rule) && rule != session.recurrence()) {
        using Foundation::localizedString;
        SRAppServices::shared().logError(
            localizedString("Unsupported Repeat Rule"),
            event.title.value_or(session.sessionDesc().value_or("")) + " (" +
                localizedString("event") + " " + event.uid.value_or("") +
                "): " + localizedString("unsupported repeat rule") + " " + *rule + ". " +
                localizedString("The session is not scheduled."));
    }
    session.setRecurrence(rule);
    session.setExcludedDates(std::make_shared<DateList>(event.excluded));
}

} // namespace

OptionalDate SRiCalCommands::determineNextStartDate(Date start, const OptionalString& rule,
                                                    const DateList& excludeDates,
                                                    const WallClock& wallStart,
                                                    const StartZone& startZone) {
    if (!rule) {
        return start;
    }
    std::vector<std::string> parts = SRUtils::splitString(*rule, ";");
    if (parts.empty()) {
        return start;
    }
    const std::string& freq = parts.front();
    Parts rest(parts.begin() + 1, parts.end());
    if (endsWith(freq, "DAILY")) {
        return nextStartDateDaily(start, rest, excludeDates, wallStart, startZone);
    }
    if (endsWith(freq, "WEEKLY")) {
        return nextStartDateWeekly(start, rest, excludeDates, wallStart, startZone);
    }
    if (endsWith(freq, "MONTHLY")) {
        return nextStartDateMonthly(start, rest, excludeDates, wallStart, startZone);
    }
    if (endsWith(freq, "YEARLY")) {
        return nextStartDateYearly(start, rest, excludeDates, wallStart, startZone);
    }
    return std::nullopt;
}

bool SRiCalCommands::canEvaluateRule(const OptionalString& rule) {
    if (!rule) {
        return true;
    }
    std::vector<std::string> parts = SRUtils::splitString(*rule, ";");
    if (parts.empty()) {
        return true;
    }
    const char* frequency = frequencyOf(parts.front());
    return frequency != nullptr && Calendars::isRecurrenceRule(calendarRule(
                                       frequency, Parts(parts.begin() + 1, parts.end())));
}

OptionalDate SRiCalCommands::nextStartDateDaily(Date start, const Parts& parts,
                                                const DateList& excludeDates,
                                                const WallClock& wallStart,
                                        const StartZone& startZone) {
    return nextOccurrence("DAILY", start, parts, excludeDates, wallStart, startZone);
}

OptionalDate SRiCalCommands::nextStartDateWeekly(Date start, const Parts& parts,
                                                 const DateList& excludeDates,
                                                const WallClock& wallStart,
                                        const StartZone& startZone) {
    return nextOccurrence("WEEKLY", start, parts, excludeDates, wallStart, startZone);
}

OptionalDate SRiCalCommands::nextStartDateMonthly(Date start, const Parts& parts,
                                                  const DateList& excludeDates,
                                                const WallClock& wallStart,
                                        const StartZone& startZone) {
    return nextOccurrence("MONTHLY", start, parts, excludeDates, wallStart, startZone);
}

OptionalDate SRiCalCommands::nextStartDateYearly(Date start, const Parts& parts,
                                                 const DateList& excludeDates,
                                                const WallClock& wallStart,
                                        const StartZone& startZone) {
    return nextOccurrence("YEARLY", start, parts, excludeDates, wallStart, startZone);
}

void SRiCalCommands::updateSessionFromiCal(SRSession* session) {
    if (!session || !session->eventID()) {
        return;
    }
    std::optional<Descriptor> events = getEventsWithPath(session->sessionFilePath());
    session->setStartDate(std::nullopt);
    if (!events) {
        return;
    }
    std::optional<EventSchedule> unscheduling;
    std::size_t count = events->descriptorType() == typeAEList ? events->numberOfItems() : 0;
    for (std::size_t i = 1; i <= count; ++i) {
        std::optional<Descriptor> event = getEvent(events, i);
        OptionalDate start = getStartDate(event);
        if (!start) {
            session->setStartDate(std::nullopt);
            session->setEndDate(std::nullopt);
            session->setEventID(std::nullopt);
            continue;
        }
        OptionalDate end = getEndDate(event);
        session->setScheduledDate(start);
        session->setScheduledEndDate(end);
        OptionalString rule = getRecurrence(event);
        DateList excluded = getExcludedDates(event);
        OptionalDate next = determineNextStartDate(*start, rule, excluded, getStartTime(event),
                                                   getStartZone(event));
        if (!next) {
            unscheduling = EventSchedule{rule, excluded, getUID(event), getDescription(event)};
            continue;
        }
        // Only the events of this refresh compete here (the start was cleared above): the
        // earliest next occurrence among them wins, so a moved event's new start holds.
        const OptionalDate& current = session->startDate();
        if (current && *current >= Date::now() && !(*next < *current)) {
            continue;
        }
        double length = end ? end->timeIntervalSince(*start) : 0.0;
        session->setEndDate(next->addingTimeInterval(length));
        session->setStartDate(next);
        if (rule) {
            session->setRecurrence(rule->empty() ? std::nullopt : rule);
        }
        if (OptionalString description = getDescription(event)) {
            session->setDesc(description);
        }
        if (OptionalString uid = getUID(event)) {
            session->setEventID(uid);
        }
        session->setExcludedDates(std::make_shared<DateList>(std::move(excluded)));
    }
    if (count == 0) {
        session->setStartDate(std::nullopt);
        session->setEndDate(std::nullopt);
        session->setEventID(std::nullopt);
    }
    if (!session->startDate() && unscheduling) {
        keepUnschedulingRule(*session, *unscheduling);
    }
    if (session->startDate() && Date::now().timeIntervalSince(*session->startDate()) > 86400.0) {
        session->setScheduledDate(std::nullopt);
        session->setScheduledEndDate(std::nullopt);
        session->setStartDate(std::nullopt);
        session->setEndDate(std::nullopt);
        session->setRecurrence(std::nullopt);
        session->setExcludedDates(std::make_shared<DateList>());
    }
}
