#pragma once
// The table of repeating events and their next occurrences that python3-dateutil computed
// (data/make_dateutil_occurrences.py wrote data/dateutil_occurrences.tsv), and the calendar
// text of a row's event, for the agent's and the recorder's tests alike.

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace caltest {

struct DateutilRow {
    std::string zone;
    bool floating = true; // else the start and excluded dates carry TZID=zone
    std::string start;    // YYYYMMDDTHHMMSS
    std::string rule;
    std::vector<std::string> excluded; // wall-clock times like start
    double at = 0;                     // the moment asked, Unix seconds
    std::vector<double> next;          // the occurrences after it, Unix seconds

    // The row as one line, for messages.
    std::string describe() const {
        std::string out = zone + (floating ? " floating " : " TZID ") + start + " " + rule;
        for (const std::string& e : excluded) {
            out += " EXDATE " + e;
        }
        return out + " at " + std::to_string(long(at));
    }
    // The calendar holding the row's event.
    std::string calendarText() const {
        const std::string tzid = floating ? "" : ";TZID=" + zone;
        std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:ROW\r\n"
                           "DTSTART" + tzid + ":" + start + "\r\nRRULE:" + rule + "\r\n";
        for (const std::string& e : excluded) {
            text += "EXDATE" + tzid + ":" + e + "\r\n";
        }
        return text + "END:VEVENT\r\nEND:VCALENDAR\r\n";
    }
};

inline std::vector<std::string> splitOn(const std::string& text, char separator) {
    std::vector<std::string> parts;
    if (text == "-") {
        return parts;
    }
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, separator);) {
        parts.push_back(part);
    }
    return parts;
}

// Every row of the table (path: the DATEUTIL_TABLE the build gives).
inline std::vector<DateutilRow> dateutilRows(const std::string& path) {
    std::vector<DateutilRow> rows;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::vector<std::string> f = splitOn(line, '\t');
        if (f.size() != 7) {
            continue;
        }
        DateutilRow row;
        row.zone = f[0];
        row.floating = f[1] == "local";
        row.start = f[2];
        row.rule = f[3];
        row.excluded = splitOn(f[4], ',');
        row.at = std::strtod(f[5].c_str(), nullptr);
        for (const std::string& t : splitOn(f[6], ',')) {
            row.next.push_back(std::strtod(t.c_str(), nullptr));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// The zones of the table, in the order it names them.
inline const std::vector<std::string>& dateutilZones() {
    static const std::vector<std::string> zones = {"Europe/London", "America/New_York",
                                                   "Australia/Sydney", "Europe/Berlin",
                                                   "Pacific/Auckland"};
    return zones;
}

// The local zone of the process for rows whose start names its own zone: one without
// daylight-saving changes and far from all of them, so a walk in the wrong zone shows.
inline constexpr const char* kZonedRowsLocalZone = "Asia/Kolkata";

} // namespace caltest
