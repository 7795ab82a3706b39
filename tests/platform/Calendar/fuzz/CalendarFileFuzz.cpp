// Calendar files come from outside: parsing, reading the events, expanding their alarms and
// writing the calendar again must stay in bounds for any bytes.
#include "Calendar/CalendarAlarms.h"
#include "Calendar/CalendarFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool zone = [] {
        setenv("TZ", "Europe/Berlin", 1);
        return true;
    }();
    (void)zone;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<Calendars::CalendarDocument> calendar = Calendars::CalendarDocument::parse(text);
    if (!calendar) {
        return 0;
    }
    Foundation::Date from(8e8), to(8.1e8);
    for (const Calendars::CalendarEvent& event : calendar->events()) {
        (void)Calendars::dueAlarms(event, from, to);
        (void)Calendars::endedBefore(event, to);
    }
    (void)Calendars::CalendarDocument::parse(calendar->text());
    return 0;
}
