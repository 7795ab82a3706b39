#include "VCalParser.h"

#include "Calendar/CalendarFile.h"

#include <algorithm>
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

bool VCalParser::hasBeenUpdated() {
    if (!update())
        return false;
    const std::vector<std::string> uids = getUIDsFromLines(mLines);
    const std::vector<std::string> sequences = getSequencesFromLines(mLines);
    std::vector<std::string> events;
    const std::size_t paired = std::min(uids.size(), sequences.size());
    events.reserve(paired);
    for (std::size_t i = 0; i < paired; ++i)
        events.push_back(uids[i] + " " + sequences[i]);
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
