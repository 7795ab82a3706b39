#include "VCalParser.h"

#include "Calendar/CalendarFile.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace {

std::vector<std::string> splitAt(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t found = text.find(separator, start);
        if (found == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, found - start));
        start = found + 1;
    }
}

std::string trimmed(const std::string& value) {
    const char* blanks = " \t\r\n\v\f";
    const std::size_t first = value.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    const std::size_t last = value.find_last_not_of(blanks);
    return value.substr(first, last - first + 1);
}

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool isValidUTF8(const std::string& text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        const unsigned char lead = bytes[i];
        std::size_t extra = 0;
        std::uint32_t code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            code = lead & 0x07;
        } else {
            return false;
        }
        if (size - i <= extra)
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (bytes[i + k] & 0x3F);
        }
        static constexpr std::uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
        if (code < kSmallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

std::vector<std::string> valuesOf(const std::string& name, const VCalParser::Lines& lines) {
    std::vector<std::string> values;
    for (const std::string& line : lines) {
        if (auto value = VCalParser::getProperty(name, VCalParser::Lines{line}))
            values.push_back(trimmed(*value));
    }
    return values;
}

} // namespace

VCalParser::VCalParser(std::string path) : mPath(std::move(path)) {
    update();
    hasBeenUpdated();
}

VCalParser::Lines VCalParser::splitLines(const std::string& text) {
    return splitAt(text, '\n');
}

bool VCalParser::update() {
    // Read as the calendar reads it: a FIFO or device put in its place is refused at once
    // instead of holding the main thread.
    std::optional<std::string> read = Calendars::readCalendarText(mPath, kMaxFileBytes);
    if (!read)
        return false;
    std::string data = std::move(*read);
    if (data.empty())
        return false;
    if (!isValidUTF8(data)) {
        // The text could not be decoded: nothing is left to read events from.
        mContents.clear();
        mLines.clear();
        return false;
    }
    mContents = std::move(data);
    mLines = splitLines(mContents);
    return true;
}

namespace {

// The content lines of the text, folded lines joined and line ends dropped.
std::vector<std::string> unfolded(const VCalParser::Lines& lines) {
    std::vector<std::string> out;
    for (std::string line : lines) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t') && !out.empty())
            out.back() += line.substr(1);
        else if (!line.empty())
            out.push_back(std::move(line));
    }
    return out;
}

std::string nameOf(const std::string& line) {
    std::string name = line.substr(0, line.find_first_of(":;"));
    for (char& c : name)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// The properties of an event that decide when a session records.
bool isScheduleProperty(const std::string& name) {
    static const char* const kNames[] = {"DTSTART", "DTEND",  "DURATION",     "RRULE",
                                         "RDATE",   "EXDATE", "RECURRENCE-ID"};
    return std::any_of(std::begin(kNames), std::end(kNames),
                       [&](const char* n) { return name == n; });
}

// One entry per event: its UID, a blank and its SEQUENCE (when it has one), then its schedule
// lines in sorted order, each after a line feed.
std::vector<std::string> eventEntries(const VCalParser::Lines& lines) {
    std::vector<std::string> entries;
    std::size_t depth = 0; // 1: in an event, more: in a component inside it
    std::string uid, sequence;
    std::vector<std::string> schedule;
    for (const std::string& line : unfolded(lines)) {
        const std::string name = nameOf(line);
        const std::string value = line.find(':') == std::string::npos
                                      ? std::string()
                                      : trimmed(line.substr(line.find(':') + 1));
        if (name == "BEGIN") {
            if (depth > 0 || value == "VEVENT") {
                ++depth;
                if (depth == 1) {
                    uid.clear();
                    sequence.clear();
                    schedule.clear();
                }
            }
        } else if (name == "END" && depth > 0) {
            if (--depth == 0) {
                std::sort(schedule.begin(), schedule.end());
                std::string entry = sequence.empty() ? uid : uid + " " + sequence;
                for (const std::string& s : schedule)
                    entry += "\n" + s;
                entries.push_back(std::move(entry));
            }
        } else if (depth == 1 && name == "UID") {
            uid = value;
        } else if (depth == 1 && name == "SEQUENCE") {
            sequence = value;
        } else if (depth == 1 && isScheduleProperty(name)) {
            schedule.push_back(trimmed(line));
        }
    }
    return entries;
}

} // namespace

bool VCalParser::hasBeenUpdated() {
    if (!update())
        return false;
    // Each event with everything that decides when it records: an edit of its start, end,
    // rule or excluded dates counts whether or not the editor raised its SEQUENCE.
    std::vector<std::string> events = eventEntries(mLines);
    std::sort(events.begin(), events.end());
    const bool changed = events != mSavedEventInfo;
    mSavedEventInfo = std::move(events);
    return changed;
}

std::vector<std::string> VCalParser::getUIDsFromLines(const Lines& lines) {
    return valuesOf("UID", lines);
}

std::vector<std::string> VCalParser::getSequencesFromLines(const Lines& lines) {
    return valuesOf("SEQUENCE", lines);
}

std::optional<std::string> VCalParser::getProperty(const std::string& name, const Lines& lines) {
    for (const std::string& line : lines) {
        if (auto parts = splitLine(line); parts && parts->size() >= 2 && (*parts)[0] == name)
            return (*parts)[1];
        const std::vector<std::string> byParameter = splitAt(line, ';');
        if (byParameter.size() >= 2 && byParameter[0] == name)
            return byParameter[1];
    }
    return std::nullopt;
}

std::optional<std::string> VCalParser::getProperty(const std::string& name) const {
    return getProperty(name, mLines);
}

std::optional<std::vector<std::string>> VCalParser::splitLine(const std::string& line) {
    const std::size_t colon = line.find(':');
    const std::size_t semicolon = line.find(';');
    if (colon == std::string::npos && semicolon == std::string::npos)
        return std::nullopt;
    const char separator = (semicolon == std::string::npos || colon < semicolon) ? ':' : ';';
    return splitAt(line, separator);
}
