#pragma once
// Reads the application's calendar file (iCalendar text) and tells whether the set of its
// events differs from the set seen last: each event is known by its UID and SEQUENCE values and
// by the lines that decide when it records (start, end or duration, rule, added and excluded
// dates), so an edit that keeps SEQUENCE still counts; other properties (its name, its notes)
// do not. Main thread.

#include <optional>
#include <string>
#include <vector>

class VCalParser {
public:
    using Lines = std::vector<std::string>;

    // Largest calendar file read; a larger one counts as unreadable.
    static constexpr std::size_t kMaxFileBytes = 32u << 20;

    // Keeps the path, reads the file and takes its event list as the one seen last.
    explicit VCalParser(std::string path);

    // Reads the file; false (previous text kept) when it is missing, too large or not UTF-8.
    bool update();
    // Reads the file again; whether its sorted list of events ("UID SEQUENCE", then each
    // schedule line after a line feed) differs from the one seen last, which it then replaces.
    // An unreadable file answers false and keeps the list.
    bool hasBeenUpdated();

    static std::vector<std::string> getUIDsFromLines(const Lines& lines);
    static std::vector<std::string> getSequencesFromLines(const Lines& lines);
    // The value of the first line naming the property (case matters), or none.
    static std::optional<std::string> getProperty(const std::string& name, const Lines& lines);
    std::optional<std::string> getProperty(const std::string& name) const;
    // The line split at ":" or ";", whichever comes first; none when it holds neither.
    static std::optional<std::vector<std::string>> splitLine(const std::string& line);

    const std::vector<std::string>& savedEventInfo() const { return mSavedEventInfo; }
    const Lines& lines() const { return mLines; }

    // Splits text at every line feed; a carriage return before it stays on its line.
    static Lines splitLines(const std::string& text);

private:
    std::vector<std::string> mSavedEventInfo;
    std::string mPath;
    std::string mContents;
    Lines mLines;
};
