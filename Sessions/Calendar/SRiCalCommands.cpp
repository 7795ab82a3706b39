#include "SRiCalCommands.h"

#include "Utils/SRAppServices.h"
#include "Utils/VXErrorUtils.h"

#include "AppleScript/ScriptErrors.h"
#include "Calendar/CalendarApp.h"
#include "Carbon/LaunchServices.h"
#include "Carbon/MacErrors.h"
#include "Foundation/Calendar.h"
#include "Foundation/FileManager.h"
#include "Foundation/LocalizedString.h"
#include "Foundation/RunLoop.h"

#include <set>
#include <unistd.h>

using Descriptor = NSAppleEventDescriptor;
using Foundation::Date;

namespace {

// Runs the main loop in the modal-panel mode; the retry timer fires there and closes it.
class RunLoopWaitingPanel : public SRiCalWaitingPanel {
public:
    void runModal(const std::string&, const std::string&, const std::string&,
                  Date deadline) override {
        Foundation::RunLoop::main().runMode(Foundation::RunLoopMode::ModalPanel, deadline);
    }
    void close() override { Foundation::RunLoop::main().stop(); }
};

Descriptor arguments(std::initializer_list<Descriptor> items) {
    Descriptor list = Descriptor::listDescriptor();
    for (const Descriptor& item : items) {
        list.insertDescriptor(item, 0);
    }
    return list;
}

Descriptor text(const std::string& s) {
    return Descriptor::descriptorWithString(s);
}

std::optional<std::string> itemText(const std::optional<Descriptor>& event, std::size_t index) {
    std::optional<Descriptor> item = SRiCalCommands::getEvent(event, index);
    return item && item->descriptorType() == typeUnicodeText ? item->stringValue() : std::nullopt;
}

// A calendar the calendar application cannot read (its file error, whose message names the
// file and the cause) goes to the error log, once for each message, since every refresh asks
// again.
void reportUnreadableCalendar(const ScriptErrorInfo& errors) {
    static std::set<std::string> told;
    const std::optional<std::string> message = errors.message();
    if (errors.number() != ioErr || !message || !told.insert(*message).second) {
        return;
    }
    SRAppServices::shared().logWarning("Calendar Not Readable", *message);
}

} // namespace

void SRiCalCommands::setDefaultWaitingPanel(WaitingPanelFactory factory) {
    SRDefaultPanel<SRiCalWaitingPanel>::set(std::move(factory));
}

SRiCalCommands::SRiCalCommands()
    : mPanel(SRDefaultPanel<SRiCalWaitingPanel>::make<RunLoopWaitingPanel>()) {}

SRiCalCommands::~SRiCalCommands() {
    stopRetryTimer();
}

void SRiCalCommands::setWaitingPanel(std::shared_ptr<SRiCalWaitingPanel> panel) {
    mPanel = panel ? std::move(panel) : std::make_shared<RunLoopWaitingPanel>();
}

void SRiCalCommands::loadScript() {
    if (_icalScripts) {
        return;
    }
    ScriptErrorInfo errors;
    _icalScripts = NSAppleScript::compiledScriptNamed(Calendars::kScriptName, errors.get());
    if (!_icalScripts && !errors.empty()) {
        VXErrorUtils::dumpErrors(errors.get());
    }
}

std::optional<Descriptor> SRiCalCommands::call(const char* handler, const Descriptor& args) {
    loadScript();
    ScriptErrorInfo errors;
    std::optional<Descriptor> reply;
    if (_icalScripts) {
        reply = _icalScripts->callHandler(handler, args, errors.get());
    } else {
        AppleScriptFail(errors.get(), errOSASystemError, "The calendar script is not loaded.");
    }
    if (!reply) {
        VXErrorUtils::dumpErrors(errors.get());
        reportUnreadableCalendar(errors);
    }
    return reply;
}

std::optional<Descriptor> SRiCalCommands::readyCall(const char* handler, const Descriptor& args) {
    loadScript();
    makeSureiCalIsReady();
    return call(handler, args);
}

void SRiCalCommands::launch() {
    call("launchical", arguments({}));
}

void SRiCalCommands::bringiCalToFront() {
    readyCall("bringicaltofront", arguments({}));
}

void SRiCalCommands::createSonarelCalendar() {
    call("createsonarelcalendar", arguments({}));
}

std::optional<Descriptor> SRiCalCommands::checkReady(std::int32_t n) {
    return call("checkready", arguments({Descriptor::descriptorWithInt32(n)}));
}

bool SRiCalCommands::iCalIsReady(std::int32_t n) {
    std::optional<Descriptor> reply = checkReady(n);
    return reply && reply->booleanValue();
}

std::optional<Descriptor> SRiCalCommands::getEventsWithPath(const OptionalString& path) {
    if (!path) {
        return std::nullopt;
    }
    return readyCall("geteventdescriptionswithpath",
                     arguments({text(fileURLText(Foundation::FileManager::expandTilde(*path)))}));
}

std::optional<Descriptor> SRiCalCommands::getEventWithUID(const OptionalString& uid) {
    if (!uid) {
        return std::nullopt;
    }
    return readyCall("geteventdescriptionwithuid", arguments({text(*uid)}));
}

std::optional<Descriptor> SRiCalCommands::updateEventsWithPath(const std::string& path,
                                                               const std::string& title,
                                                               const std::string& summary) {
    return readyCall("updateeventswithpath",
                     arguments({text(fileURLText(Foundation::FileManager::expandTilde(path))),
                                text(summary), text(title)}));
}

std::optional<Descriptor> SRiCalCommands::updateEventWithUID(const std::string& uid,
                                                             const std::string& title,
                                                             const std::string& summary) {
    return readyCall("updateeventwithuid", arguments({text(uid), text(summary), text(title)}));
}

std::optional<Descriptor> SRiCalCommands::makeNewEventWithTitle(const std::string& title,
                                                                const std::string& summary,
                                                                const std::string& alarmPath) {
    return readyCall("makenewevent", arguments({text(title), text(summary), text(alarmPath)}));
}

std::optional<Descriptor>
SRiCalCommands::makeNewEventWithTitle(const std::string& title, const std::string& summary,
                                      const std::string& alarmPath, const OptionalDate& startDate,
                                      const OptionalDate& endDate, const DateList* excludedDates,
                                      const OptionalString& recurrence) {
    loadScript();
    makeSureiCalIsReady();
    Descriptor excluded = Descriptor::listDescriptor();
    for (std::size_t i = 0; excludedDates && i < excludedDates->size(); ++i) {
        excluded.insertDescriptor(text(dateText((*excludedDates)[i])), 0);
    }
    // A missing date goes as empty text, which the script refuses.
    return call("makeneweventextra", arguments({text(title), text(summary), text(alarmPath),
                                                text(startDate ? dateText(*startDate) : ""),
                                                text(endDate ? dateText(*endDate) : ""), excluded,
                                                text(recurrence.value_or(""))}));
}

void SRiCalCommands::removeEventsWithPath(const std::string& path) {
    // The tilde is expanded here too: otherwise the events of a "~/..." path would stay and
    // go on opening a session the user unscheduled.
    readyCall("removeeventswithpath",
              arguments({text(fileURLText(Foundation::FileManager::expandTilde(path)))}));
}

void SRiCalCommands::removeOldEvents(std::int32_t days) {
    readyCall("removeoldevents", arguments({Descriptor::descriptorWithInt32(days)}));
}

void SRiCalCommands::removeEventWithUID(const std::string& uid) {
    readyCall("removeeventwithuid", arguments({text(uid)}));
}

SRiCalCommands::OptionalString SRiCalCommands::getUIDWithPath(const std::string& path) {
    return getUID(readyCall("getuidwithpath", arguments({text(path)})));
}

std::optional<Descriptor> SRiCalCommands::getEvent(const std::optional<Descriptor>& list,
                                                   std::size_t index) {
    if (!list || list->descriptorType() != typeAEList) {
        return std::nullopt;
    }
    return list->descriptorAtIndex(index);
}

SRiCalCommands::OptionalString SRiCalCommands::getUID(const std::optional<Descriptor>& event) {
    return itemText(event, 1);
}

SRiCalCommands::OptionalDate SRiCalCommands::getStartDate(const std::optional<Descriptor>& event) {
    return dateFromOurASDateList(getEvent(event, 2));
}

SRiCalCommands::OptionalDate SRiCalCommands::getEndDate(const std::optional<Descriptor>& event) {
    return dateFromOurASDateList(getEvent(event, 3));
}

SRiCalCommands::OptionalString
SRiCalCommands::getRecurrence(const std::optional<Descriptor>& event) {
    return itemText(event, 4);
}

SRiCalCommands::OptionalString
SRiCalCommands::getAlarmFile(const std::optional<Descriptor>& event) {
    return itemText(event, 5);
}

SRiCalCommands::OptionalString
SRiCalCommands::getDescription(const std::optional<Descriptor>& event) {
    return itemText(event, 6);
}

SRiCalCommands::DateList SRiCalCommands::getExcludedDates(const std::optional<Descriptor>& event) {
    DateList dates;
    std::optional<Descriptor> lists = getEvent(event, 7);
    for (std::size_t i = 1;
         lists && lists->descriptorType() == typeAEList && i <= lists->numberOfItems(); ++i) {
        if (OptionalDate date = dateFromOurASDateList(lists->descriptorAtIndex(i))) {
            dates.push_back(*date);
        }
    }
    return dates;
}

std::optional<Foundation::DateComponents>
SRiCalCommands::getStartTime(const std::optional<Descriptor>& event) {
    return wallClockFromOurASDateList(getEvent(event, 2));
}

SRiCalCommands::StartZone SRiCalCommands::getStartZone(const std::optional<Descriptor>& event) {
    return {itemText(event, 8).value_or(""), itemText(event, 9).value_or(""),
            wallClockFromOurASDateList(getEvent(event, 10))};
}

SRiCalCommands::OptionalDate
SRiCalCommands::dateFromOurASDateList(const std::optional<Descriptor>& list) {
    std::optional<Foundation::DateComponents> c = wallClockFromOurASDateList(list);
    return c ? Foundation::Calendar::dateFromLocalComponents(*c) : std::nullopt;
}

std::optional<Foundation::DateComponents>
SRiCalCommands::wallClockFromOurASDateList(const std::optional<Descriptor>& list) {
    if (!list || list->descriptorType() != typeAEList || list->numberOfItems() != 4) {
        return std::nullopt;
    }
    std::int32_t values[4];
    for (std::size_t i = 0; i < 4; ++i) {
        std::optional<Descriptor> item = list->descriptorAtIndex(i + 1);
        if (!item || item->descriptorType() != typeSInt32) {
            return std::nullopt;
        }
        values[i] = item->int32Value();
    }
    // The list comes from outside: a value out of its range is no date rather than a date
    // carried into another day.
    if (values[0] < 1 || values[0] > 9999 || values[1] < 1 || values[1] > 12 || values[2] < 1 ||
        values[2] > 31 || values[3] < 0 || values[3] >= 86400) {
        return std::nullopt;
    }
    Foundation::DateComponents c;
    c.year = values[0];
    c.month = values[1];
    c.day = values[2];
    c.hour = values[3] / 3600;
    c.minute = (values[3] % 3600) / 60;
    // The seconds are kept: the calendar fires at its event's second, and an occurrence or an
    // excluded date a few seconds off the calendar's would be a different one.
    c.second = values[3] % 60;
    return c;
}

std::string SRiCalCommands::dateText(Date date) {
    return Foundation::Calendar::format(date, Calendars::kDateTextFormat);
}

std::string SRiCalCommands::fileURLText(const std::string& path) {
    if (!path.empty() && path[0] == '/') {
        return LaunchServices::fileURLFromPath(path);
    }
    char cwd[4096];
    std::string base = getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string("/");
    return LaunchServices::fileURLFromPath(base + (base.back() == '/' ? "" : "/") + path);
}

std::string SRiCalCommands::formatTitle(const SRSession& session) {
    return session.getCompressorName() + " " + session.getSettingsString();
}

void SRiCalCommands::takeSchedule(SRSession& session, const std::optional<Descriptor>& event) {
    session.setEnabled(true);
    session.setEventID(getUID(event));
    session.setStartDate(getStartDate(event));
    session.setEndDate(getEndDate(event));
    // An event that does not repeat answers an empty rule: the session then has none.
    OptionalString rule = getRecurrence(event);
    session.setRecurrence(rule && !rule->empty() ? rule : std::nullopt);
}

void SRiCalCommands::scheduleSession(SRSession& session) {
    if (session.scheduledDate()) {
        schedulePackagedSession(session);
        return;
    }
    std::optional<Descriptor> event =
        makeNewEventWithTitle(formatTitle(session), session.sessionDesc().value_or(""),
                              session.sessionFilePath().value_or(""));
    takeSchedule(session, event);
    bringiCalToFront();
}

void SRiCalCommands::schedulePackagedSession(SRSession& session) {
    OptionalString rule = session.recurrence();
    if (rule && !rule->empty() && (*rule)[0] == ':') {
        rule = rule->substr(1);
    }
    createSonarelCalendar();
    std::optional<Descriptor> event =
        makeNewEventWithTitle(session.getSettingsString(), session.sessionDesc().value_or(""),
                              session.sessionFilePath().value_or(""), session.scheduledDate(),
                              session.scheduledEndDate(), session.excludedDates().get(), rule);
    takeSchedule(session, event);
}

void SRiCalCommands::unscheduleSession(SRSession& session) {
    removeEventsWithPath(session.sessionFilePath().value_or(""));
    session.setEnabled(false);
}

void SRiCalCommands::updateiCalWithSession(SRSession& session) {
    updateEventsWithPath(session.sessionFilePath().value_or(""), formatTitle(session),
                         session.sessionDesc().value_or(""));
}

void SRiCalCommands::stopRetryTimer() {
    if (mKeepCheckingTimer) {
        mKeepCheckingTimer->invalidate();
        mKeepCheckingTimer.reset();
    }
}

void SRiCalCommands::makeSureiCalIsReady() {
    bool ready = iCalIsReady(6);
    stopRetryTimer();
    Foundation::RunLoop& loop = Foundation::RunLoop::main();
    mKeepCheckingTimer = loop.scheduleTimer(kReadyPollInterval, true, Foundation::kCommonModes,
                                            [this](Foundation::Timer&) { checkAgain(); });
    if (!ready && !iCalIsReady(1)) {
        mNotReadyAlert = true;
        mPanel->runModal(Foundation::localizedString("Waiting for iCal"),
                         Foundation::localizedString("This should take just a moment"),
                         "ical_64x64", loop.now().addingTimeInterval(kReadyWaitLimit));
        mNotReadyAlert = false;
    }
    stopRetryTimer();
    okay();
}

void SRiCalCommands::checkAgain() {
    SRiCalCommands probe;
    if (probe.iCalIsReady(1)) {
        okay();
        stopRetryTimer();
    }
}

void SRiCalCommands::okay() {
    if (mNotReadyAlert) {
        mNotReadyAlert = false;
        mPanel->close();
    }
}
