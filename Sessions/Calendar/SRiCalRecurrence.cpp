// The session's schedule from its calendar events, and the next occurrence of an event's
// recurrence rule. The next occurrence is the one the calendar itself fires its alarm for: the
// calendar's walk of the rule from the event's start (on the local wall clock, only an instance
// in a daylight-saving gap moved), excluded dates skipped, taken from 60 s before Date::now()
// on.
#include "Calendar/SRiCalCommands.h"

#include "Utils/SRUtilsLists.h"

#include "Calendar/CalendarAlarms.h"

using Foundation::Date;
using OptionalDate = SRiCalCommands::OptionalDate;
using DateList = SRiCalCommands::DateList;
using Parts = std::vector<std::string>;
using WallClock = SRiCalCommands::WallClock;

namespace {

// An occurrence that began at most this long ago is still the next one.
constexpr double kLateTolerance = 60.0;

bool endsWith(const std::string& text, const char* suffix) {
    std::string s(suffix);
    return text.size() >= s.size() && text.compare(text.size() - s.size(), s.size(), s) == 0;
}

// The rule of one frequency with the parts that follow FREQ, as the calendar reads it.
OptionalDate nextOccurrence(const char* frequency, Date start, const Parts& parts,
                            const DateList& excludeDates, const WallClock& wallStart) {
    Calendars::CalendarEvent event;
    event.start = start;
    event.wallStart = wallStart;
    event.recurrence = std::string("FREQ=") + frequency;
    for (const std::string& part : parts) {
        if (!part.empty()) {
            event.recurrence += ";" + part;
        }
    }
    event.excludedDates = excludeDates;
    return Calendars::firstOccurrenceFrom(event, Date::now().addingTimeInterval(-kLateTolerance));
}

} // namespace

OptionalDate SRiCalCommands::determineNextStartDate(Date start, const OptionalString& rule,
                                                    const DateList& excludeDates,
                                                    const WallClock& wallStart) {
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
        return nextStartDateDaily(start, rest, excludeDates, wallStart);
    }
    if (endsWith(freq, "WEEKLY")) {
        return nextStartDateWeekly(start, rest, excludeDates, wallStart);
    }
    if (endsWith(freq, "MONTHLY")) {
        return nextStartDateMonthly(start, rest, excludeDates, wallStart);
    }
    if (endsWith(freq, "YEARLY")) {
        return nextStartDateYearly(start, rest, excludeDates, wallStart);
    }
    return std::nullopt;
}

OptionalDate SRiCalCommands::nextStartDateDaily(Date start, const Parts& parts,
                                                const DateList& excludeDates,
                                                const WallClock& wallStart) {
    return nextOccurrence("DAILY", start, parts, excludeDates, wallStart);
}

OptionalDate SRiCalCommands::nextStartDateWeekly(Date start, const Parts& parts,
                                                 const DateList& excludeDates,
                                                const WallClock& wallStart) {
    return nextOccurrence("WEEKLY", start, parts, excludeDates, wallStart);
}

OptionalDate SRiCalCommands::nextStartDateMonthly(Date start, const Parts& parts,
                                                  const DateList& excludeDates,
                                                const WallClock& wallStart) {
    return nextOccurrence("MONTHLY", start, parts, excludeDates, wallStart);
}

OptionalDate SRiCalCommands::nextStartDateYearly(Date start, const Parts& parts,
                                                 const DateList& excludeDates,
                                                const WallClock& wallStart) {
    return nextOccurrence("YEARLY", start, parts, excludeDates, wallStart);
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
        OptionalDate next = determineNextStartDate(*start, rule, excluded, getStartTime(event));
        if (!next) {
            continue;
        }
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
    if (session->startDate() && Date::now().timeIntervalSince(*session->startDate()) > 86400.0) {
        session->setScheduledDate(std::nullopt);
        session->setScheduledEndDate(std::nullopt);
        session->setStartDate(std::nullopt);
        session->setEndDate(std::nullopt);
        session->setRecurrence(std::nullopt);
        session->setExcludedDates(std::make_shared<DateList>());
    }
}
