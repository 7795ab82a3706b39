#include "Calendar/CalendarScan.h"

#include "Calendar/CalendarFile.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace Calendars {

using Foundation::Error;

namespace {

// Messages past this many are counted in the last one.
constexpr std::size_t kMaxProblems = 20;

// The length of the UTF-8 character at i; 0 for a byte that does not begin one (NUL included).
std::size_t characterAt(std::string_view text, std::size_t i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c == 0) {
        return 0;
    }
    std::size_t extra = c < 0x80   ? 0
                        : c < 0xC2 ? 9
                        : c < 0xE0 ? 1
                        : c < 0xF0 ? 2
                        : c < 0xF5 ? 3
                                   : 9;
    if (extra == 9 || i + extra >= text.size() + (extra == 0 ? 1 : 0)) {
        return 0;
    }
    for (std::size_t k = 1; k <= extra; ++k) {
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return extra + 1;
}

bool validUTF8(std::string_view text) {
    for (std::size_t i = 0, n = 0; i < text.size(); i += n) {
        if ((n = characterAt(text, i)) == 0) {
            return false;
        }
    }
    return true;
}

// The text with each byte that begins no UTF-8 character replaced by U+FFFD.
std::string mendedUTF8(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = characterAt(text, i);
        out.append(n ? text.substr(i, n) : std::string_view("\xEF\xBF\xBD"));
        i += n ? n : 1;
    }
    return out;
}

// One content line with its continuation lines, as it stands in the file.
struct Line {
    std::string_view raw;      // the physical lines, line ends included
    std::string head;          // the first characters of the unfolded line, upper-cased
    std::string value;         // the unfolded value after the first ':' (short lines only)
    std::size_t length = 0;    // of the unfolded line
};

// The next content line from pos; false at the end of the text.
bool nextLine(std::string_view text, std::size_t& pos, Line* line) {
    if (pos >= text.size()) {
        return false;
    }
    const std::size_t begin = pos;
    std::string unfolded;
    line->length = 0;
    for (;;) {
        std::size_t end = text.find('\n', pos);
        std::size_t stop = end == std::string_view::npos ? text.size() : end;
        std::size_t from = pos == begin ? pos : pos + 1; // a continuation's blank is not content
        std::size_t to = stop > from && text[stop - 1] == '\r' ? stop - 1 : stop;
        line->length += to > from ? to - from : 0;
        if (unfolded.size() < 256) {
            unfolded.append(text.substr(from, std::min<std::size_t>(to - from, 256)));
        }
        pos = end == std::string_view::npos ? text.size() : end + 1;
        if (pos >= text.size() || (text[pos] != ' ' && text[pos] != '\t')) {
            break;
        }
    }
    line->raw = text.substr(begin, pos - begin);
    line->head.clear();
    for (std::size_t i = 0; i < unfolded.size() && i < 16; ++i) {
        line->head += char(std::toupper(static_cast<unsigned char>(unfolded[i])));
    }
    std::size_t colon = unfolded.find(':');
    line->value = colon == std::string::npos ? std::string() : unfolded.substr(colon + 1);
    return true;
}

bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// The property name of a content line is this one (followed by ':' or ';').
bool isProperty(const Line& line, const char* name) {
    std::size_t n = std::char_traits<char>::length(name);
    return startsWith(line.head, name) && line.head.size() > n &&
           (line.head[n] == ':' || line.head[n] == ';');
}

// An event being read: where it began and the first bound it broke.
struct EventBlock {
    std::size_t begin = 0;
    std::string uid;
    std::string fault;
    bool mended = false; // holds bytes that are not UTF-8 text, read as U+FFFD
    std::size_t excluded = 0;
    std::size_t alarms = 0;
};

class Screen {
public:
    Screen(std::string_view text, ScreenedCalendar* out) : text_(text), out_(out) {}

    bool run(Error* error) {
        std::size_t pos = 0;
        Line line;
        while (!cut_ && nextLine(text_, pos, &line)) {
            if (pos > kMaxCalendarBytes) {
                return Foundation::fail(error, Error::LimitExceeded,
                                        "The calendar file is too large.");
            }
            if (++lines_ > kMaxCalendarLines) {
                return Foundation::fail(error, Error::LimitExceeded,
                                        "The calendar file has too many lines.");
            }
            if (!take(line, pos)) {
                return Foundation::fail(error, Error::LimitExceeded,
                                        "The calendar file nests or counts beyond its bounds.");
            }
        }
        finish();
        return true;
    }

private:
    // One content line; false when the file breaks a bound of its own.
    bool take(const Line& line, std::size_t end) {
        const bool begins = startsWith(line.head, "BEGIN:");
        const bool ends = startsWith(line.head, "END:") && depth_ > 0;
        if (begins && (++components_ > kMaxComponents || depth_ + 1 > kMaxComponentDepth)) {
            return false;
        }
        if (!event_ && begins && depth_ == 1 && startsWith(line.head, "BEGIN:VEVENT")) {
            if (events_ == kMaxEvents) {
                cutAt(line);
                return true;
            }
            event_ = EventBlock{};
            event_->begin = std::size_t(line.raw.data() - text_.data());
        }
        if (event_) {
            judge(line);
        } else if (std::string fault = faultOf(line); !fault.empty()) {
            problem("A line of the calendar file was skipped: it " + fault + ".");
        } else {
            out_->text.append(line.raw);
        }
        depth_ += begins ? 1 : 0;
        depth_ -= ends ? 1 : 0;
        if (event_ && ends && depth_ == 1) {
            endEvent(end);
        }
        return true;
    }

    // What makes the line unreadable; a byte that is not UTF-8 text does not when it can be
    // mended.
    static std::string faultOf(const Line& line, bool mendable = false) {
        if (line.length > kMaxCalendarLineBytes) {
            return "is longer than a calendar line may be";
        }
        if (!mendable && !validUTF8(line.raw)) {
            return "holds bytes that are not UTF-8 text";
        }
        return {};
    }

    // A byte that is not UTF-8 text costs an event no more than that character: its schedule
    // is what the user relies on, and a calendar written as the standard asks is UTF-8 anyway.
    void judge(const Line& line) {
        EventBlock& e = *event_;
        if (e.fault.empty()) {
            e.fault = faultOf(line, true);
        }
        e.mended = e.mended || !validUTF8(line.raw);
        if (depth_ == 2 && isProperty(line, "UID") && line.value.size() < 128) {
            e.uid = line.value;
        }
        if (depth_ == 2 && isProperty(line, "EXDATE")) {
            e.excluded += 1 + std::size_t(std::count(line.raw.begin(), line.raw.end(), ','));
            if (e.excluded > kMaxExcludedDates && e.fault.empty()) {
                e.fault = "has more than " + std::to_string(kMaxExcludedDates) + " excluded dates";
            }
        }
        if (startsWith(line.head, "BEGIN:VALARM") && ++e.alarms > kMaxAlarmsPerEvent &&
            e.fault.empty()) {
            e.fault = "has more than " + std::to_string(kMaxAlarmsPerEvent) + " alarms";
        }
    }

    void endEvent(std::size_t end) {
        std::string_view raw = text_.substr(event_->begin, end - event_->begin);
        std::string fault = event_->fault;
        if (fault.empty() && event_->mended) {
            ++events_;
            out_->text.append(mendedUTF8(raw));
            problem(eventName() +
                    " holds bytes that are not UTF-8 text: each was read as U+FFFD.");
        } else if (fault.empty()) {
            ++events_;
            out_->text.append(raw);
        } else {
            out_->left.emplace_back(raw);
            problem(eventName() + " was skipped: it " + fault + ".");
        }
        event_.reset();
    }

    // The events from this line on are not read: they are kept as they stand, up to the end of
    // the calendar, to be written back, and told once.
    void cutAt(const Line& line) {
        cut_ = true;
        std::string_view rest = text_.substr(std::size_t(line.raw.data() - text_.data()));
        std::size_t end = rest.rfind("\nEND:VCALENDAR");
        if (end == std::string_view::npos) {
            out_->cutShort = true;
        }
        out_->left.emplace_back(rest.substr(0, end == std::string_view::npos ? rest.size() : end + 1));
        out_->problems.push_back("The calendar file holds more than " +
                                 std::to_string(kMaxEvents) + " events: only the first " +
                                 std::to_string(kMaxEvents) + " were read.");
        out_->text.append("END:VCALENDAR\r\n");
    }

    void finish() {
        if (cut_ || depth_ == 0) {
            return;
        }
        out_->cutShort = true;
        if (event_) {
            problem(eventName() + " was skipped: the file ends inside it.");
            depth_ = 1;
        }
        problem("The calendar file is cut short.");
        out_->text.append("END:VCALENDAR\r\n");
    }

    std::string eventName() const {
        return event_->uid.empty() || !validUTF8(event_->uid)
                   ? "An event without a readable UID"
                   : "The event " + event_->uid;
    }

    void problem(const std::string& message) {
        ++problems_;
        if (problems_ < kMaxProblems) {
            out_->problems.push_back(message);
        } else if (problems_ == kMaxProblems) {
            out_->problems.push_back("Further parts of the calendar file were skipped.");
        }
    }

    std::string_view text_;
    ScreenedCalendar* out_;
    std::size_t lines_ = 0, depth_ = 0, components_ = 0, events_ = 0, problems_ = 0;
    bool cut_ = false;
    std::optional<EventBlock> event_;
};

} // namespace

bool screenCalendar(std::string_view text, ScreenedCalendar* out, Error* error) {
    *out = ScreenedCalendar{};
    out->text.reserve(std::min(text.size(), kMaxCalendarBytes) + 32);
    return Screen(text, out).run(error);
}

} // namespace Calendars
