#pragma once
// The screening of a calendar file's text before libical sees it, for this library's own
// sources only. The text comes from outside: the file as a whole is bounded (size, lines,
// nesting, components), and each event is judged alone, so one event that breaks a bound
// (an overlong line, too many excluded dates or alarms) is left out with a message while the
// others are read; an event with bytes that are not UTF-8 text is read with each of them as
// U+FFFD, and told. The events beyond kMaxEvents are not read at
// all: they are kept as they stand, with one message. A file cut short keeps the events that
// are complete. Main thread.

#include "Foundation/Error.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Calendars {

struct ScreenedCalendar {
    std::string text;                  // what libical may parse
    std::vector<std::string> left;     // the raw text of each event left out, kept for writing
                                       // (the events beyond the bound as one block)
    std::vector<std::string> problems; // what was left out and why, one message each
    bool cutShort = false;             // the file ends inside a component
};

// The screened text; false with *error when the file as a whole breaks a bound.
bool screenCalendar(std::string_view text, ScreenedCalendar* out, Foundation::Error* error);

} // namespace Calendars
