#include "Calendar/CalendarFile.h"

#include "Calendar/CalendarScan.h"
#include "Calendar/CalendarTime.h"

#include "Carbon/LaunchServices.h"
#include "Foundation/Calendar.h"
#include "Foundation/FileManager.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>
#include <map>
#include <sys/random.h>

namespace Calendars {

namespace FM = Foundation::FileManager;
using Foundation::Date;
using Foundation::Error;

namespace {

constexpr const char* kProductID = "-//Sonarel Pro//Calendar Stand-in//EN";
constexpr const char* kNameProperty = "X-WR-CALNAME";

void quietLibrary() {
    static bool done = [] {
        icalerror_set_errors_are_fatal(0);
        return true;
    }();
    (void)done;
}

bool validTime(icaltimetype t) {
    return !icaltime_is_null_time(t) && icaltime_is_valid_time(t) && t.year > 0 && t.month >= 1 &&
           t.month <= 12 && t.day >= 1 && t.day <= 31;
}

const char* tzidOf(icalproperty* p) {
    icalparameter* param = p ? icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER) : nullptr;
    return param ? icalparameter_get_tzid(param) : nullptr;
}

std::string textOf(const char* text) {
    return text ? std::string(text) : std::string();
}

// The rule's parts with the FREQ part first; the others keep their order.
std::string freqFirst(const std::string& rule) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= rule.size()) {
        std::size_t semi = rule.find(';', start);
        std::string part =
            rule.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
        if (!part.empty()) {
            parts.push_back(part);
        }
        if (semi == std::string::npos) {
            break;
        }
        start = semi + 1;
    }
    std::string out;
    for (int pass = 0; pass < 2; ++pass) {
        for (const std::string& part : parts) {
            if ((part.rfind("FREQ=", 0) == 0) == (pass == 0)) {
                out += (out.empty() ? "" : ";") + part;
            }
        }
    }
    return out;
}

std::optional<OpenFileAlarm> openFileAlarm(icalcomponent* alarm, icalcomponent* event) {
    icalproperty* action = icalcomponent_get_first_property(alarm, ICAL_ACTION_PROPERTY);
    icalproperty* attachProperty = icalcomponent_get_first_property(alarm, ICAL_ATTACH_PROPERTY);
    icalproperty* triggerProperty = icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY);
    if (!action || icalproperty_get_action(action) != ICAL_ACTION_PROCEDURE || !attachProperty ||
        !triggerProperty) {
        return std::nullopt;
    }
    icalattach* attach = icalproperty_get_attach(attachProperty);
    const char* url =
        attach && icalattach_get_is_url(attach) ? icalattach_get_url(attach) : nullptr;
    if (!url || !*url) {
        return std::nullopt;
    }
    icaltriggertype trigger = icalproperty_get_trigger(triggerProperty);
    OpenFileAlarm result;
    result.path = alarmTargetPath(url);
    if (!icaltime_is_null_time(trigger.time) && validTime(trigger.time)) {
        icaltimetype start = icalcomponent_get_dtstart(event);
        Date startDate = dateFromTime(start, nullptr, nullptr);
        result.offset = dateFromTime(trigger.time, nullptr, nullptr).timeIntervalSince(startDate);
    } else {
        result.offset = double(icaldurationtype_as_int(trigger.duration));
    }
    return result;
}

// The zones a file defines, each made once however many events name it.
class DefinedZones {
public:
    std::shared_ptr<const CalendarZone> definedBy(icalcomponent* root, const char* tzid) {
        if (!tzid || !*tzid) {
            return nullptr;
        }
        auto [it, made] = zones_.try_emplace(tzid);
        if (made) {
            it->second = CalendarZone::definedBy(root, tzid);
        }
        return it->second;
    }

private:
    std::map<std::string, std::shared_ptr<const CalendarZone>> zones_;
};

std::optional<CalendarEvent> eventFrom(icalcomponent* e, icalcomponent* root,
                                       DefinedZones& zones) {
    CalendarEvent event;
    event.uid = textOf(icalcomponent_get_uid(e));
    icalproperty* sequence = icalcomponent_get_first_property(e, ICAL_SEQUENCE_PROPERTY);
    event.sequence = sequence ? icalproperty_get_sequence(sequence) : 0;
    event.summary = textOf(icalcomponent_get_summary(e));
    event.description = textOf(icalcomponent_get_description(e));
    icalproperty* dtstart = icalcomponent_get_first_property(e, ICAL_DTSTART_PROPERTY);
    icaltimetype start = icalcomponent_get_dtstart(e);
    if (event.uid.empty() || !dtstart || !validTime(start)) {
        return std::nullopt;
    }
    event.start = dateFromTime(start, root, tzidOf(dtstart));
    if (!start.is_date) {
        event.wallStart = wallClockParts(start);
    }
    event.timeZone = icaltime_is_utc(start) ? "UTC" : textOf(tzidOf(dtstart));
    if (!icaltime_is_utc(start) && !start.is_date) {
        event.definedZone = zones.definedBy(root, tzidOf(dtstart));
    }
    icalproperty* dtend = icalcomponent_get_first_property(e, ICAL_DTEND_PROPERTY);
    icalproperty* duration = icalcomponent_get_first_property(e, ICAL_DURATION_PROPERTY);
    icaltimetype end = icalcomponent_get_dtend(e);
    if ((dtend || duration) && validTime(end)) {
        event.end =
            dtend
                ? dateFromTime(end, root, tzidOf(dtend))
                : event.start.addingTimeInterval(icaltime_as_timet(end) - icaltime_as_timet(start));
    }
    if (icalproperty* rrule = icalcomponent_get_first_property(e, ICAL_RRULE_PROPERTY)) {
        struct icalrecurrencetype recur = icalproperty_get_rrule(rrule);
        if (recur.freq != ICAL_NO_RECURRENCE) {
            char* text = icalrecurrencetype_as_string_r(&recur);
            event.recurrence = freqFirst(textOf(text));
            icalmemory_free_buffer(text);
        }
    }
    for (icalproperty* p = icalcomponent_get_first_property(e, ICAL_EXDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(e, ICAL_EXDATE_PROPERTY)) {
        icaltimetype t = icalproperty_get_exdate(p);
        if (validTime(t)) {
            if (event.excludedDates.size() >= kMaxExcludedDates) {
                return std::nullopt;
            }
            event.excludedDates.push_back(dateFromTime(t, root, tzidOf(p)));
        }
    }
    std::size_t alarms = 0;
    for (icalcomponent* a = icalcomponent_get_first_component(e, ICAL_VALARM_COMPONENT); a;
         a = icalcomponent_get_next_component(e, ICAL_VALARM_COMPONENT)) {
        if (++alarms > kMaxAlarmsPerEvent) {
            return std::nullopt;
        }
        if (std::optional<OpenFileAlarm> alarm = openFileAlarm(a, e)) {
            event.alarms.push_back(*alarm);
        }
    }
    return event;
}

void removeProperties(icalcomponent* c, icalproperty_kind kind) {
    while (icalproperty* p = icalcomponent_get_first_property(c, kind)) {
        icalcomponent_remove_property(c, p);
        icalproperty_free(p);
    }
}

// Writes the modelled fields into the VEVENT, replacing the ones it had.
void fillEvent(icalcomponent* e, const CalendarEvent& event) {
    for (icalproperty_kind kind : {ICAL_UID_PROPERTY, ICAL_SEQUENCE_PROPERTY, ICAL_SUMMARY_PROPERTY,
                                   ICAL_DESCRIPTION_PROPERTY, ICAL_DTSTART_PROPERTY,
                                   ICAL_DTEND_PROPERTY, ICAL_DURATION_PROPERTY, ICAL_RRULE_PROPERTY,
                                   ICAL_EXDATE_PROPERTY, ICAL_DTSTAMP_PROPERTY}) {
        removeProperties(e, kind);
    }
    for (icalcomponent* a = icalcomponent_get_first_component(e, ICAL_VALARM_COMPONENT); a;) {
        icalcomponent* next = icalcomponent_get_next_component(e, ICAL_VALARM_COMPONENT);
        if (openFileAlarm(a, e)) {
            icalcomponent_remove_component(e, a);
            icalcomponent_free(a);
        }
        a = next;
    }
    icalcomponent_add_property(e, icalproperty_new_uid(event.uid.c_str()));
    icalcomponent_add_property(e, icalproperty_new_sequence(event.sequence));
    icalcomponent_add_property(
        e, icalproperty_new_dtstamp(icaltime_from_timet_with_zone(
               time_t(Date::now().unixTime()), 0, icaltimezone_get_utc_timezone())));
    icalcomponent_add_property(e, icalproperty_new_summary(event.summary.c_str()));
    if (!event.description.empty()) {
        icalcomponent_add_property(e, icalproperty_new_description(event.description.c_str()));
    }
    icalcomponent_add_property(e, icalproperty_new_dtstart(floatingTimeOf(localStartTime(event))));
    if (event.end) {
        icalcomponent_add_property(e, icalproperty_new_dtend(floatingTime(*event.end)));
    }
    if (!event.recurrence.empty()) {
        struct icalrecurrencetype recur = icalrecurrencetype_from_string(event.recurrence.c_str());
        if (recur.freq != ICAL_NO_RECURRENCE) {
            icalcomponent_add_property(e, icalproperty_new_rrule(recur));
        }
    }
    for (Date excluded : event.excludedDates) {
        icalcomponent_add_property(e, icalproperty_new_exdate(floatingTime(excluded)));
    }
    for (const OpenFileAlarm& alarm : event.alarms) {
        icalcomponent* a = icalcomponent_new_valarm();
        icalcomponent_add_property(a, icalproperty_new_action(ICAL_ACTION_PROCEDURE));
        std::string url = LaunchServices::fileURLFromPath(alarm.path);
        icalattach* attach = icalattach_new_from_url(url.c_str());
        icalcomponent_add_property(a, icalproperty_new_attach(attach));
        icalattach_unref(attach);
        icaltriggertype trigger{};
        trigger.time = icaltime_null_time();
        trigger.duration = icaldurationtype_from_int(int(alarm.offset));
        icalcomponent_add_property(a, icalproperty_new_trigger(trigger));
        icalcomponent_add_component(e, a);
    }
}

} // namespace

struct CalendarDocument::Tree {
    icalcomponent* root = nullptr;
    std::vector<std::string> left; // events left out when read, written back as they were
    std::vector<std::string> problems;
    bool cutShort = false;
    ~Tree() {
        if (root) {
            icalcomponent_free(root);
        }
    }
};

CalendarDocument::CalendarDocument(std::unique_ptr<Tree> tree) : tree_(std::move(tree)) {}

CalendarDocument::CalendarDocument(const std::string& name) : tree_(std::make_unique<Tree>()) {
    quietLibrary();
    tree_->root = icalcomponent_new_vcalendar();
    icalcomponent_add_property(tree_->root, icalproperty_new_version("2.0"));
    icalcomponent_add_property(tree_->root, icalproperty_new_prodid(kProductID));
    icalcomponent_add_property(tree_->root, icalproperty_new_calscale("GREGORIAN"));
    icalproperty* calname = icalproperty_new_x(name.c_str());
    icalproperty_set_x_name(calname, kNameProperty);
    icalcomponent_add_property(tree_->root, calname);
}

CalendarDocument::~CalendarDocument() = default;
CalendarDocument::CalendarDocument(CalendarDocument&&) noexcept = default;
CalendarDocument& CalendarDocument::operator=(CalendarDocument&&) noexcept = default;

std::optional<CalendarDocument> CalendarDocument::parse(std::string_view text, Error* error) {
    quietLibrary();
    ScreenedCalendar screened;
    if (!screenCalendar(text, &screened, error)) {
        return std::nullopt;
    }
    auto tree = std::make_unique<Tree>();
    tree->root = icalparser_parse_string(screened.text.c_str());
    if (tree->root && icalcomponent_isa(tree->root) != ICAL_VCALENDAR_COMPONENT) {
        // Several calendars in one text come inside an outer root: take the first one.
        icalcomponent* first =
            icalcomponent_get_first_component(tree->root, ICAL_VCALENDAR_COMPONENT);
        if (first) {
            icalcomponent_remove_component(tree->root, first);
        }
        icalcomponent_free(tree->root);
        tree->root = first;
    }
    if (!tree->root) {
        Foundation::fail(error, Error::DamagedData, "The text holds no calendar.");
        return std::nullopt;
    }
    tree->left = std::move(screened.left);
    tree->problems = std::move(screened.problems);
    tree->cutShort = screened.cutShort;
    return CalendarDocument(std::move(tree));
}

std::optional<std::string> readCalendarText(const std::string& path, std::size_t maxBytes,
                                            Error* error) {
    // A FIFO or a device named like a calendar is refused at once instead of holding the reader.
    const auto bytes = Foundation::FileManager::readFile(path, maxBytes, error);
    return bytes ? std::optional<std::string>(std::in_place, bytes->begin(), bytes->end())
                 : std::nullopt;
}

std::optional<CalendarDocument> CalendarDocument::read(const std::string& path, Error* error) {
    std::optional<std::string> text = readCalendarText(path, kMaxCalendarFileBytes, error);
    return text ? parse(*text, error) : std::nullopt;
}

const std::vector<std::string>& CalendarDocument::problems() const {
    return tree_->problems;
}

bool CalendarDocument::cutShort() const {
    return tree_->cutShort;
}

std::string CalendarDocument::text() const {
    char* text = icalcomponent_as_ical_string_r(tree_->root);
    std::string out = textOf(text);
    icalmemory_free_buffer(text);
    std::size_t end = out.rfind("END:VCALENDAR");
    for (const std::string& event : tree_->left) {
        std::string block = event;
        if (!block.empty() && block.back() != '\n') {
            block += "\r\n";
        }
        out.insert(end == std::string::npos ? out.size() : end, block);
        end = end == std::string::npos ? end : end + block.size();
    }
    return out;
}

bool CalendarDocument::write(const std::string& path, Error* error) const {
    std::size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
        FM::createDirectory(path.substr(0, slash), true);
    }
    std::string t = text();
    return FM::writeFileAtomically(path, Foundation::Bytes(t.begin(), t.end()), error);
}

std::string CalendarDocument::name() const {
    for (icalproperty* p = icalcomponent_get_first_property(tree_->root, ICAL_X_PROPERTY); p;
         p = icalcomponent_get_next_property(tree_->root, ICAL_X_PROPERTY)) {
        const char* xname = icalproperty_get_x_name(p);
        if (xname && std::strcmp(xname, kNameProperty) == 0) {
            return textOf(icalproperty_get_x(p));
        }
    }
    return {};
}

std::vector<CalendarEvent> CalendarDocument::events() const {
    std::vector<CalendarEvent> events;
    DefinedZones zones;
    for (icalcomponent* e = icalcomponent_get_first_component(tree_->root, ICAL_VEVENT_COMPONENT);
         e; e = icalcomponent_get_next_component(tree_->root, ICAL_VEVENT_COMPONENT)) {
        if (std::optional<CalendarEvent> event = eventFrom(e, tree_->root, zones)) {
            events.push_back(std::move(*event));
        }
    }
    return events;
}

std::optional<CalendarEvent> CalendarDocument::event(const std::string& uid) const {
    for (CalendarEvent& event : events()) {
        if (event.uid == uid) {
            return std::move(event);
        }
    }
    return std::nullopt;
}

std::string CalendarDocument::addEvent(CalendarEvent event) {
    if (event.uid.empty()) {
        event.uid = makeEventUID();
    }
    icalcomponent* e = icalcomponent_new_vevent();
    fillEvent(e, event);
    icalcomponent_add_component(tree_->root, e);
    return event.uid;
}

bool CalendarDocument::replaceEvent(const CalendarEvent& event) {
    for (icalcomponent* e = icalcomponent_get_first_component(tree_->root, ICAL_VEVENT_COMPONENT);
         e; e = icalcomponent_get_next_component(tree_->root, ICAL_VEVENT_COMPONENT)) {
        if (textOf(icalcomponent_get_uid(e)) == event.uid) {
            icalproperty* sequence = icalcomponent_get_first_property(e, ICAL_SEQUENCE_PROPERTY);
            CalendarEvent bumped = event;
            bumped.sequence = (sequence ? icalproperty_get_sequence(sequence) : 0) + 1;
            fillEvent(e, bumped);
            return true;
        }
    }
    return false;
}

std::size_t CalendarDocument::removeEvents(const std::function<bool(const CalendarEvent&)>& pick) {
    std::vector<icalcomponent*> doomed;
    DefinedZones zones;
    for (icalcomponent* e = icalcomponent_get_first_component(tree_->root, ICAL_VEVENT_COMPONENT);
         e; e = icalcomponent_get_next_component(tree_->root, ICAL_VEVENT_COMPONENT)) {
        std::optional<CalendarEvent> event = eventFrom(e, tree_->root, zones);
        if (event && pick(*event)) {
            doomed.push_back(e);
        }
    }
    for (icalcomponent* e : doomed) {
        icalcomponent_remove_component(tree_->root, e);
        icalcomponent_free(e);
    }
    return doomed.size();
}

Foundation::DateComponents localStartTime(const CalendarEvent& event) {
    if (event.wallStart && event.timeZone.empty() &&
        Foundation::Calendar::dateFromLocalComponents(*event.wallStart) == event.start) {
        return *event.wallStart;
    }
    return Foundation::Calendar::localComponents(event.start);
}

std::string definedZoneText(const CalendarEvent& event) {
    return event.definedZone ? event.definedZone->definition() : std::string();
}

std::shared_ptr<const CalendarZone> zoneFromDefinition(const std::string& tzid,
                                                       const std::string& text) {
    constexpr std::size_t kMaxDefinitionBytes = 64u << 10;
    if (tzid.empty() || text.empty() || text.size() > kMaxDefinitionBytes ||
        text.find('\0') != std::string::npos) {
        return nullptr;
    }
    quietLibrary();
    icalcomponent* parsed = icalparser_parse_string(text.c_str());
    if (!parsed) {
        return nullptr;
    }
    std::shared_ptr<const CalendarZone> zone;
    if (icalcomponent_isa(parsed) == ICAL_VTIMEZONE_COMPONENT) {
        icalcomponent* root = icalcomponent_new(ICAL_VCALENDAR_COMPONENT);
        icalcomponent_add_component(root, parsed);
        zone = CalendarZone::definedBy(root, tzid.c_str());
        icalcomponent_free(root);
    } else {
        icalcomponent_free(parsed);
    }
    return zone;
}

std::string makeEventUID() {
    unsigned char b[16] = {};
    if (getrandom(b, sizeof b, 0) != ssize_t(sizeof b)) {
        double now = Date::now().unixTime();
        std::memcpy(b, &now, sizeof now);
    }
    b[6] = (b[6] & 0x0F) | 0x40;
    b[8] = (b[8] & 0x3F) | 0x80;
    char text[37];
    std::snprintf(text, sizeof text,
                  "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return text;
}

bool isRecurrenceRule(const std::string& rule) {
    quietLibrary();
    return icalrecurrencetype_from_string(rule.c_str()).freq != ICAL_NO_RECURRENCE;
}

std::string alarmTargetPath(const std::string& urlOrPath) {
    if (urlOrPath.rfind("file:", 0) == 0) {
        return LaunchServices::pathFromFileURL(urlOrPath).value_or(urlOrPath);
    }
    return urlOrPath;
}

} // namespace Calendars
