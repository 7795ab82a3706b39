#include "Calendar/CalendarAlarms.h"

#include "Calendar/CalendarApp.h"
#include "Calendar/CalendarLog.h"
#include "Calendar/CalendarRecurrence.h"
#include "Calendar/CalendarTime.h"
#include "Carbon/LaunchServices.h"
#include "Foundation/FileManager.h"
#include "Foundation/Folders.h"
#include "Foundation/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Calendars {

namespace FM = Foundation::FileManager;
using Foundation::Date;

namespace {

bool isExcluded(const CalendarEvent& event, Date date) {
    return std::find(event.excludedDates.begin(), event.excludedDates.end(), date) !=
           event.excludedDates.end();
}

double lengthOf(const CalendarEvent& event) {
    return event.end ? std::max(0.0, event.end->timeIntervalSince(event.start)) : 0.0;
}

// The start's wall-clock time in its own zone, which the rule repeats.
icaltimetype wallStartOf(const CalendarEvent& event, const icaltimezone* zone) {
    return event.wallStart ? floatingTimeOf(*event.wallStart) : wallClockIn(event.start, zone);
}

const icaltimezone* zoneOf(const CalendarEvent& event) {
    return event.definedZone ? event.definedZone->zone() : zoneNamed(event.timeZone);
}

long long wallOf(Date date, const icaltimezone* zone) {
    return wallSecondsOf(wallClockIn(date, zone));
}

// The rule expanded on the wall clock of the start's zone, each instance then read in that
// zone. From (a rule without COUNT begins there) and upTo bound the periods walked.
template <typename Visit>
bool walkExpanded(const CalendarEvent& event, const RecurrenceRule& rule,
                  const icaltimezone* zone, Visit visit, std::optional<Date> from,
                  std::optional<Date> upTo) {
    RuleWalk walk;
    walk.start = wallSecondsOf(wallStartOf(event, zone));
    if (zone && rule.until && rule.untilIsUTC) {
        walk.untilOnWall = wallOf(Date::fromUnixTime(double(*rule.until)), zone);
    }
    if (from) {
        walk.from = wallOf(*from, zone);
    }
    if (upTo) {
        walk.upTo = wallOf(upTo->addingTimeInterval(86400), zone);
    }
    const RuleWalkEnd end = walkRecurrence(rule, walk, [&](WallSeconds t) {
        // A wall-clock time a day before from is an instant before it, whatever the zone does.
        if (walk.from && t < *walk.from - 86400) {
            return true;
        }
        const Date date = dateFromWallClock(floatingTimeAt(t), zone);
        return isExcluded(event, date) || visit(date);
    });
    return end != RuleWalkEnd::Steps;
}

// Whether a rule repeating within a day falls on no day at all: the day its months, month days
// and weekdays name never comes within the expansion's horizon (an ordinal weekday, which such
// a rule cannot have, names none). libical looks for that day an hour or a minute at a time,
// for seconds or minutes on end; the daily expansion of the same parts answers at once.
bool fallsOnNoDay(const CalendarEvent& event, const icaltimezone* zone, std::optional<Date> from) {
    std::string dayParts;
    std::size_t start = 0;
    while (start <= event.recurrence.size()) {
        std::size_t semi = event.recurrence.find(';', start);
        const std::string part = event.recurrence.substr(
            start, semi == std::string::npos ? std::string::npos : semi - start);
        for (const char* name : {"BYMONTH=", "BYMONTHDAY=", "BYDAY="}) {
            if (part.rfind(name, 0) == 0) {
                if (std::string(name) == "BYDAY=" &&
                    part.find_first_of("0123456789") != std::string::npos) {
                    return true;
                }
                dayParts += ";" + part;
            }
        }
        if (semi == std::string::npos) {
            break;
        }
        start = semi + 1;
    }
    std::optional<RecurrenceRule> days =
        dayParts.empty() ? std::nullopt : readRecurrenceRule("FREQ=DAILY" + dayParts);
    if (!days) {
        return false;
    }
    RuleWalk walk;
    walk.start = wallSecondsOf(wallStartOf(event, zone));
    walk.start -= ((walk.start % 86400) + 86400) % 86400; // the start's whole day
    if (from) {
        walk.from = wallOf(*from, zone);
    }
    bool found = false;
    const RuleWalkEnd end = walkRecurrence(*days, walk, [&](WallSeconds t) {
        found = !walk.from || t >= *walk.from - 86400;
        return !found;
    });
    return !found && end != RuleWalkEnd::Steps;
}

// Walks the occurrence starts in order until visit answers false or the rule ends; false when
// the walk stopped at the step bound. The rule is walked on the wall clock of the start's zone
// and each instance is then read in that zone, so an instance in a daylight-saving gap is moved
// alone and an excluded date matches the instance of its wall-clock time. A rule without COUNT
// starts its walk at from (when given) instead of at the event's first start, so old repeating
// events cost no more than new ones; upTo (when given) ends the walk once the rule's periods lie
// beyond it. The rules the own expansion reads take it; libical walks the others.
template <typename Visit>
bool walkOccurrences(const CalendarEvent& event, Visit visit,
                     std::optional<Date> from = std::nullopt,
                     std::optional<Date> upTo = std::nullopt) {
    if (event.recurrence.empty()) {
        if (!isExcluded(event, event.start)) {
            visit(event.start);
        }
        return true;
    }
    const icaltimezone* zone = zoneOf(event);
    if (std::optional<RecurrenceRule> expanded = readRecurrenceRule(event.recurrence)) {
        return walkExpanded(event, *expanded, zone, visit, from, upTo);
    }
    struct icalrecurrencetype rule = icalrecurrencetype_from_string(event.recurrence.c_str());
    if (rule.freq == ICAL_NO_RECURRENCE) {
        return true;
    }
    if (repeatsWithinADay(event) && fallsOnNoDay(event, zone, from)) {
        return true;
    }
    // With a zoned start a UTC UNTIL bounds instants; on the wall clock the rule is walked on it
    // is its reading in the start's zone. (A floating start should have a floating UNTIL; a UTC
    // one is read as written, as libical reads it.)
    if (zone && !icaltime_is_null_time(rule.until) && icaltime_is_utc(rule.until)) {
        rule.until = wallClockIn(dateFromTime(rule.until, nullptr, nullptr), zone);
    }
    icalrecur_iterator* it = icalrecur_iterator_new(rule, wallStartOf(event, zone));
    if (!it) {
        return true;
    }
    // A day early: callers compare dates themselves, and a gap or a repeated hour never moves
    // an instance by more than that.
    Date early = from ? from->addingTimeInterval(-86401) : event.start;
    if (from && rule.count == 0 && early > event.start) {
        icalrecur_iterator_set_start(it, wallClockIn(early, zone));
    }
    bool complete = false;
    for (std::size_t step = 0; step < kMaxOccurrenceSteps; ++step) {
        icaltimetype t = icalrecur_iterator_next(it);
        if (icaltime_is_null_time(t)) {
            complete = true;
            break;
        }
        Date date = dateFromWallClock(t, zone);
        if (!isExcluded(event, date) && !visit(date)) {
            complete = true;
            break;
        }
    }
    icalrecur_iterator_free(it);
    return complete;
}

} // namespace

std::vector<Date> occurrencesBetween(const CalendarEvent& event, Date after, Date upTo,
                                     std::size_t limit) {
    std::vector<Date> found;
    walkOccurrences(
        event,
        [&](Date date) {
            if (date > upTo || found.size() >= limit) {
                return false;
            }
            if (date > after) {
                found.push_back(date);
            }
            return true;
        },
        after, upTo);
    return found;
}

std::optional<Date> firstOccurrenceFrom(const CalendarEvent& event, Date from) {
    std::optional<Date> found;
    walkOccurrences(
        event,
        [&](Date date) {
            if (date >= from) {
                found = date;
                return false;
            }
            return true;
        },
        from);
    return found;
}

bool endedBefore(const CalendarEvent& event, Date date) {
    if (!event.recurrence.empty()) {
        struct icalrecurrencetype rule = icalrecurrencetype_from_string(event.recurrence.c_str());
        if (rule.freq != ICAL_NO_RECURRENCE && rule.count == 0) {
            // No occurrence starts after UNTIL; without UNTIL the rule never ends.
            return !icaltime_is_null_time(rule.until) &&
                   dateFromTime(rule.until, nullptr, nullptr)
                           .addingTimeInterval(lengthOf(event) + 86400) < date;
        }
    }
    double length = lengthOf(event);
    bool ended = true;
    bool complete = walkOccurrences(event, [&](Date start) {
        ended = start.addingTimeInterval(length) < date;
        return ended;
    });
    return complete && ended;
}

bool repeatsWithinADay(const CalendarEvent& event) {
    if (event.recurrence.empty()) {
        return false;
    }
    const icalrecurrencetype_frequency freq =
        icalrecurrencetype_from_string(event.recurrence.c_str()).freq;
    return freq == ICAL_SECONDLY_RECURRENCE || freq == ICAL_MINUTELY_RECURRENCE ||
           freq == ICAL_HOURLY_RECURRENCE;
}

std::vector<DueAlarm> dueAlarms(const CalendarEvent& event, Date after, Date upTo) {
    if (repeatsWithinADay(event)) {
        // The recorder records no rule repeating within a day, and says so when the first
        // alarm opens its file; the later ones would only open it again every few minutes.
        CalendarEvent once = event;
        once.recurrence.clear();
        return dueAlarms(once, after, upTo);
    }
    std::vector<DueAlarm> due;
    for (const OpenFileAlarm& alarm : event.alarms) {
        if (!std::isfinite(alarm.offset)) {
            continue;
        }
        // An occurrence at s has its alarm at s + offset.
        for (Date start : occurrencesBetween(event, after.addingTimeInterval(-alarm.offset),
                                             upTo.addingTimeInterval(-alarm.offset), 64)) {
            due.push_back({alarm.path, event.uid, start.addingTimeInterval(alarm.offset), start});
        }
    }
    std::sort(due.begin(), due.end(),
              [](const DueAlarm& a, const DueAlarm& b) { return a.alarmDate < b.alarmDate; });
    return due;
}

bool openWithRecorder(const std::string& path) {
    const std::string url = LaunchServices::fileURLFromPath(path);
    if (std::optional<std::string> handler = LaunchServices::defaultApplicationForURL(url)) {
        return LaunchServices::openURLs({url}, *handler).has_value();
    }
    std::optional<std::string> recorder = LaunchServices::applicationProgram(kRecorderName);
    return recorder && LaunchServices::launchProgram(*recorder, {path});
}

AlarmAgent::AlarmAgent(Options options) : options_(std::move(options)) {
    if (options_.calendarsFolder.empty()) {
        options_.calendarsFolder = calendarsFolder();
    }
    if (!options_.opener) {
        options_.opener = &openWithRecorder;
    }
}

std::string AlarmAgent::statePath() const {
    return options_.statePath.empty()
               ? Foundation::Folders::cachesFolder() + "/sonarel-calendar-agent/last-pass"
               : options_.statePath;
}

namespace {

std::optional<Date> readLastPass(const std::string& path) {
    std::optional<std::string> read = readCalendarText(path, 64);
    if (!read) {
        return std::nullopt;
    }
    const std::string& text = *read;
    char* end = nullptr;
    double seconds = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || !std::isfinite(seconds)) {
        return std::nullopt;
    }
    return Date(seconds);
}

void writeLastPass(const std::string& path, Date date) {
    std::size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
        FM::createDirectory(path.substr(0, slash), true);
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.3f\n", date.timeIntervalSinceReferenceDate());
    std::string s(text);
    FM::writeFileAtomically(path, Foundation::Bytes(s.begin(), s.end()));
}

} // namespace

std::size_t AlarmAgent::runOnce(Date now, std::optional<Date> since) {
    std::optional<Date> last = since ? since : readLastPass(statePath());
    writeLastPass(statePath(), now);
    if (!last || *last >= now) {
        return 0;
    }
    Date after = std::max(*last, now.addingTimeInterval(-kAlarmCatchUp));
    std::vector<DueAlarm> due;
    std::vector<std::string> names =
        FM::contentsOfDirectory(options_.calendarsFolder).value_or(std::vector<std::string>{});
    std::sort(names.begin(), names.end());
    std::size_t files = 0;
    for (const std::string& name : names) {
        if (name.size() < 5 || name.compare(name.size() - 4, 4, ".ics") != 0) {
            continue;
        }
        if (++files > kMaxCalendarFiles) {
            teller_.tell("The calendars after the first " + std::to_string(kMaxCalendarFiles) +
                         " of " + options_.calendarsFolder + " (in name order) are not read; " +
                         name + " is the first of them");
            break;
        }
        Foundation::Error error;
        const std::string path = options_.calendarsFolder + "/" + name;
        std::optional<CalendarDocument> calendar = CalendarDocument::read(path, &error);
        if (!calendar) {
            teller_.tell("The calendar " + path + " was skipped: " + error.message);
            continue;
        }
        for (const std::string& problem : calendar->problems()) {
            teller_.tell("The calendar " + path + ": " + problem);
        }
        for (const CalendarEvent& event : calendar->events()) {
            for (DueAlarm& alarm : dueAlarms(event, after, now)) {
                due.push_back(std::move(alarm));
            }
        }
    }
    teller_.endRound();
    std::stable_sort(due.begin(), due.end(), [](const DueAlarm& a, const DueAlarm& b) {
        return a.alarmDate < b.alarmDate;
    });
    std::size_t opened = 0;
    for (const DueAlarm& alarm : due) {
        if (options_.opener(alarm.path)) {
            ++opened;
        } else {
            reportCalendarProblem("The alarm of event " + alarm.uid + " could not open " +
                                  alarm.path);
        }
        fired_.push_back(alarm);
    }
    return opened;
}

void AlarmAgent::run(Foundation::Clock& clock, double interval, std::size_t maxPasses,
                     const std::atomic<bool>& stop) {
    interval = std::isfinite(interval) && interval >= 1 ? interval : 10;
    for (std::size_t pass = 0; !stop.load() && (maxPasses == 0 || pass < maxPasses); ++pass) {
        runOnce(Date(clock.now()));
        if (maxPasses != 0 && pass + 1 >= maxPasses) {
            break;
        }
        clock.waitUntil(clock.now() + interval, -1);
    }
}

} // namespace Calendars
