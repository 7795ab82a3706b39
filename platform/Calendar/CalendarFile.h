#pragma once
// One calendar as an iCalendar file (a VCALENDAR of VEVENTs), read and written through libical.
// The file comes from outside: only a regular file is read, without blocking, and its size, line
// count, nesting depth and components are bounded before libical parses it; a file that breaks
// one of those is refused whole (never rewritten). Within it each event is judged alone: one
// that has an overlong line, or too many excluded dates or alarms is left out with a message
// (and written back as it was); one with bytes that are not UTF-8 text is read, and told, with
// each of them as U+FFFD; and a file cut short keeps its complete events and says so. Of a calendar with more than kMaxEvents events the first ones are read
// and the rest, told once, are kept unread to be written back. Properties the model does not know are kept when the
// file is written again. Dates are written as floating local times, so a repeating event keeps
// its wall-clock time across daylight-saving changes. Main thread.

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Foundation/Error.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Calendars {

class CalendarZone;

// Bounds on what is read: of a file of at most kMaxCalendarFileBytes, the part up to the
// events beyond kMaxEvents is held to the other bounds.
inline constexpr std::size_t kMaxCalendarFileBytes = 64u << 20;
inline constexpr std::size_t kMaxCalendarBytes = 8u << 20;
inline constexpr std::size_t kMaxCalendarLines = 400000;
inline constexpr std::size_t kMaxCalendarLineBytes = 64u << 10; // an unfolded content line
inline constexpr std::size_t kMaxComponentDepth = 8;
inline constexpr std::size_t kMaxComponents = 40000;
inline constexpr std::size_t kMaxEvents = 10000;
inline constexpr std::size_t kMaxExcludedDates = 1000;
inline constexpr std::size_t kMaxAlarmsPerEvent = 32;

// An alarm that opens a file: offset seconds from the event's start (negative: before it).
struct OpenFileAlarm {
    double offset = 0;
    std::string path; // plain path of the file it opens
    bool operator==(const OpenFileAlarm&) const = default;
};

struct CalendarEvent {
    std::string uid;
    int sequence = 0;
    std::string summary;     // the event's name
    std::string description; // its notes
    Foundation::Date start;
    // The start as the file gives it: wall-clock parts in the start's time zone, which a rule
    // repeats (only an instance that falls in a daylight-saving gap is moved, by the gap); none:
    // the local parts of start.
    std::optional<Foundation::DateComponents> wallStart;
    std::string timeZone; // the start's TZID ("UTC" for UTC); empty: floating, the local zone
    // The zone of that TZID as the file's own VTIMEZONE defines it, when the system has none of
    // that name; a rule is then walked on that zone's wall clock.
    std::shared_ptr<const CalendarZone> definedZone;
    std::optional<Foundation::Date> end; // none: the event has no length
    std::string recurrence; // the RRULE value, FREQ part first; empty when it does not repeat
    std::vector<Foundation::Date> excludedDates;
    std::vector<OpenFileAlarm> alarms; // open-file alarms only; other alarms are kept unseen
};

class CalendarDocument {
public:
    // An empty calendar with that name (X-WR-CALNAME).
    explicit CalendarDocument(const std::string& name);
    ~CalendarDocument();
    CalendarDocument(CalendarDocument&&) noexcept;
    CalendarDocument& operator=(CalendarDocument&&) noexcept;

    // The calendar of an iCalendar text; none with *error (DamagedData, LimitExceeded) for
    // text that is not a bounded, readable calendar.
    static std::optional<CalendarDocument> parse(std::string_view text,
                                                 Foundation::Error* error = nullptr);
    static std::optional<CalendarDocument> read(const std::string& path,
                                                Foundation::Error* error = nullptr);
    // What was left out when the calendar was read, one message each; empty for a sound file.
    const std::vector<std::string>& problems() const;
    // Whether the file ended inside a component (its complete events were read).
    bool cutShort() const;
    // The iCalendar text (CRLF line ends, long lines folded).
    std::string text() const;
    // Writes the text atomically, making the folder when missing.
    bool write(const std::string& path, Foundation::Error* error = nullptr) const;

    std::string name() const;
    std::vector<CalendarEvent> events() const;
    std::optional<CalendarEvent> event(const std::string& uid) const;

    // Adds the event (a new UID is made when it has none); its UID.
    std::string addEvent(CalendarEvent event);
    // Rewrites the modelled fields of the event with event.uid, SEQUENCE one higher than the
    // stored one; false when there is no such event.
    bool replaceEvent(const CalendarEvent& event);
    // Removes every event the predicate picks; how many.
    std::size_t removeEvents(const std::function<bool(const CalendarEvent&)>& pick);

private:
    struct Tree;
    explicit CalendarDocument(std::unique_ptr<Tree> tree);
    std::unique_ptr<Tree> tree_;
};

// The start's local wall-clock parts as written, for a floating start they still give (a start
// in a daylight-saving gap keeps the time its rule repeats); else its date's local parts.
Foundation::DateComponents localStartTime(const CalendarEvent& event);

// The VTIMEZONE text of the zone the event's file defines for its start (empty for none), and
// the zone such a text defines for the TZID (none for text that defines no such zone, or a TZID
// the system knows itself): so the zone travels with the event to a reader of its own.
std::string definedZoneText(const CalendarEvent& event);
std::shared_ptr<const CalendarZone> zoneFromDefinition(const std::string& tzid,
                                                       const std::string& text);

// The text of a regular file of at most maxBytes, opened without blocking; none with *error
// (naming the file and the cause) for anything else.
std::optional<std::string> readCalendarText(const std::string& path, std::size_t maxBytes,
                                            Foundation::Error* error = nullptr);

// A fresh event UID (upper-case UUID text).
std::string makeEventUID();
// Whether a rule text (without "RRULE:") is a recurrence rule with a frequency.
bool isRecurrenceRule(const std::string& rule);
// An alarm's target as a plain path: file URLs are decoded, other text is kept.
std::string alarmTargetPath(const std::string& urlOrPath);

} // namespace Calendars
