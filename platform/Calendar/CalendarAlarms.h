#pragma once
// When the open-file alarms of the calendars are due, and the agent that fires them: it reads
// every calendar file of the calendars folder, expands repeating events (excluded dates
// skipped) and opens the file of each alarm whose time has come, once. What it has done is kept
// as the time of its last pass in a state file, so an alarm fires once even when the agent is
// started again. Every pass is bounded (files, events, occurrences). A calendar it cannot read,
// and an event it leaves out, is told once in the calendar log (CalendarLog.h). Main thread.

#include "Calendar/CalendarFile.h"
#include "Calendar/CalendarLog.h"
#include "Foundation/Clock.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Calendars {

inline constexpr std::size_t kMaxCalendarFiles = 256;
inline constexpr std::size_t kMaxOccurrenceSteps = 20000;
// Alarms missed for longer than this (the agent was not running) are not fired any more.
inline constexpr double kAlarmCatchUp = 86400;

// The occurrence starts of the event that lie in (after, upTo], in order, at most limit.
std::vector<Foundation::Date> occurrencesBetween(const CalendarEvent& event, Foundation::Date after,
                                                 Foundation::Date upTo, std::size_t limit);
// The first occurrence start of the event at or after the date (excluded dates skipped),
// walked as the alarms are; none when the rule gives none there or is not a rule.
std::optional<Foundation::Date> firstOccurrenceFrom(const CalendarEvent& event,
                                                    Foundation::Date from);
// Whether every occurrence of the event has ended before the date (a rule without an end
// never has).
bool endedBefore(const CalendarEvent& event, Foundation::Date date);

struct DueAlarm {
    std::string path; // the file to open
    std::string uid;
    Foundation::Date alarmDate;
    Foundation::Date occurrence;
};
// Whether the event's rule repeats more often than daily (hourly, by the minute or second).
bool repeatsWithinADay(const CalendarEvent& event);
// Every open-file alarm of the event whose time lies in (after, upTo], in time order; of an
// event repeating within a day only its first start's alarms, once.
std::vector<DueAlarm> dueAlarms(const CalendarEvent& event, Foundation::Date after,
                                Foundation::Date upTo);

// The recorder whose session files the alarms open.
inline constexpr const char* kRecorderName = "Sonarel Pro";
// Opens a file with the desktop's application for its type, or, when the desktop has none,
// with the recorder's program of this installation (which hands it to a running recorder).
bool openWithRecorder(const std::string& path);

class AlarmAgent {
public:
    // Opens a file; false when it could not.
    using Opener = std::function<bool(const std::string& path)>;
    struct Options {
        std::string calendarsFolder; // empty: calendarsFolder()
        std::string statePath;       // empty: <caches folder>/sonarel-calendar-agent/last-pass
        Opener opener;               // none: openWithRecorder
    };
    explicit AlarmAgent(Options options);

    // One pass at the time now: fires the alarms due since the last pass (none on the first
    // pass ever, unless since is given) and records now. How many files were opened.
    std::size_t runOnce(Foundation::Date now, std::optional<Foundation::Date> since = {});
    // Passes every interval seconds on the clock until stop is set or maxPasses (0: no bound)
    // have run.
    void run(Foundation::Clock& clock, double interval, std::size_t maxPasses,
             const std::atomic<bool>& stop);

    std::string statePath() const;
    // The alarms it fired, in order (for diagnostics and tests).
    const std::vector<DueAlarm>& fired() const { return fired_; }

private:
    Options options_;
    std::vector<DueAlarm> fired_;
    CalendarProblemTeller teller_;
};

} // namespace Calendars
