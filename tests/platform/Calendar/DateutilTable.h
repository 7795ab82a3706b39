#pragma once
// The tables of repeating events and their next occurrences that python3-dateutil computed
// (data/make_dateutil_occurrences.py wrote data/dateutil_occurrences.tsv: starts around the
// daylight-saving changes; data/make_rule_occurrences.py wrote data/rule_occurrences.tsv:
// random rules of every part the calendar expands, checked by a second expander), and the
// calendar text of a row's event, for the agent's and the recorder's tests alike.

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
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
    // The calendar holding the row's event; a zoned row's start names tzid (default: its zone)
    // and the calendar holds definition (a VTIMEZONE) when given.
    std::string calendarText(const std::string& tzidName = {},
                             const std::string& definition = {}) const {
        const std::string tzid =
            floating ? "" : ";TZID=" + (tzidName.empty() ? zone : tzidName);
        std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + definition +
                           "BEGIN:VEVENT\r\nUID:ROW\r\n"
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

// Zones as other calendar programs write them: a name of their own the system does not know,
// defined by the file's VTIMEZONE alone, with the rules of the system zone named first.
struct OwnZone {
    std::string systemZone;
    std::string name;
    std::string definition;
};
inline const std::vector<OwnZone>& ownZones() {
    static const std::vector<OwnZone> zones = {
        {"Europe/Berlin", "W. Europe Standard Time",
         "BEGIN:VTIMEZONE\r\nTZID:W. Europe Standard Time\r\n"
         "BEGIN:STANDARD\r\nDTSTART:16010101T030000\r\nTZOFFSETFROM:+0200\r\n"
         "TZOFFSETTO:+0100\r\nRRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10\r\nEND:STANDARD\r\n"
         "BEGIN:DAYLIGHT\r\nDTSTART:16010101T020000\r\nTZOFFSETFROM:+0100\r\n"
         "TZOFFSETTO:+0200\r\nRRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=3\r\nEND:DAYLIGHT\r\n"
         "END:VTIMEZONE\r\n"},
        {"America/New_York", "Eastern Standard Time",
         "BEGIN:VTIMEZONE\r\nTZID:Eastern Standard Time\r\n"
         "BEGIN:STANDARD\r\nDTSTART:16010101T020000\r\nTZOFFSETFROM:-0400\r\n"
         "TZOFFSETTO:-0500\r\nRRULE:FREQ=YEARLY;BYDAY=1SU;BYMONTH=11\r\nEND:STANDARD\r\n"
         "BEGIN:DAYLIGHT\r\nDTSTART:16010101T020000\r\nTZOFFSETFROM:-0500\r\n"
         "TZOFFSETTO:-0400\r\nRRULE:FREQ=YEARLY;BYDAY=2SU;BYMONTH=3\r\nEND:DAYLIGHT\r\n"
         "END:VTIMEZONE\r\n"},
    };
    return zones;
}

// The zones of the table, in the order it names them.
inline const std::vector<std::string>& dateutilZones() {
    static const std::vector<std::string> zones = {"Europe/London", "America/New_York",
                                                   "Australia/Sydney", "Europe/Berlin",
                                                   "Pacific/Auckland"};
    return zones;
}

// One run over a table: its rows of one zone, floating or zoned; zoned rows may have their
// TZID renamed to a zone only the file defines.
struct TableCase {
    const char* table;
    bool ruleTable = false;
    // The last moment the table's rows know of (0: each row's own window).
    double horizon = 0;
    std::string zone;
    bool floating = true;
    const OwnZone* ownZone = nullptr;

    bool takes(const DateutilRow& row) const {
        return row.zone == zone && row.floating == floating;
    }
    std::string text(const DateutilRow& row) const {
        return ownZone ? row.calendarText(ownZone->name, ownZone->definition)
                       : row.calendarText();
    }
    std::string name() const {
        std::string n = ruleTable ? "Rules_" : "Changes_";
        n += ownZone ? "Own_" + ownZone->name : (floating ? "Floating_" : "Zoned_") + zone;
        for (char& c : n) {
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return n;
    }
};

// Every zone of both tables, floating and zoned, and the zones only a file defines. The rule
// table holds every occurrence before 2040 (UTC, less two days for the zones).
inline std::vector<TableCase> tableCases(const char* changesTable, const char* ruleTable) {
    std::vector<TableCase> cases;
    for (const auto& [table, rules, horizon] :
         {std::tuple{changesTable, false, 0.0},
          std::tuple{ruleTable, true, 2208988800.0 - 2 * 86400}}) {
        for (const std::string& zone : dateutilZones()) {
            cases.push_back({table, rules, horizon, zone, true});
            cases.push_back({table, rules, horizon, zone, false});
        }
        for (const OwnZone& own : ownZones()) {
            cases.push_back({table, rules, horizon, own.systemZone, false, &own});
        }
    }
    return cases;
}

// The local zone of the process for rows whose start names its own zone: one without
// daylight-saving changes and far from all of them, so a walk in the wrong zone shows.
inline constexpr const char* kZonedRowsLocalZone = "Asia/Kolkata";

} // namespace caltest
