#include "SRSessionsController.h"

#include "Sessions/Calendar/SRiCalCommands.h"
#include "Sessions/Files/SRPackagedSession.h"
#include "SessionModel/SRSession.h"
#include "SessionModel/SRSessionFileKind.h"
#include "Utils/SRFileWatcher.h"

#include "Utils/SRUtilsPaths.h"
#include "SRSessionsNotifications.h"

#include "Recording/SRRecControllerNotifications.h"

#include "AppKit/ApplicationNotifications.h"
#include "Calendar/CalendarApp.h"
#include "Foundation/Date.h"
#include "Foundation/FileManager.h"
#include "Foundation/LocalizedString.h"

#include <algorithm>
#include <set>

namespace {

// The one-time timed recording's ID; never handed out to a saved session.
constexpr std::uint32_t kTimedRecordingSessionID = 1000000;

// A scheduled session that comes without its next start (its alarm opened it while the calendar
// did not answer) takes the occurrence its own stored schedule gives, with that occurrence's
// end: a recording its alarm started always ends.
void takeOwnSchedule(SRSession& session) {
    if (session.startDate() || !session.eventID() || !session.scheduledDate())
        return;
    const SRSession::DateList none;
    const auto next = SRiCalCommands::determineNextStartDate(
        *session.scheduledDate(), session.recurrence(),
        session.excludedDates() ? *session.excludedDates() : none);
    if (!next)
        return;
    const double length =
        session.scheduledEndDate()
            ? session.scheduledEndDate()->timeIntervalSince(*session.scheduledDate())
            : 0.0;
    session.setStartDate(next);
    session.setEndDate(next->addingTimeInterval(std::max(0.0, length)));
}

bool names(const std::optional<std::string>& processor) {
    return processor && !processor->empty();
}

// A packaged session file read once: its bytes and whether it names a pre- or post-processor;
// none when it cannot be read as a package.
struct PackageReading {
    Foundation::Bytes bytes;
    bool hasProcessors = false;
};

std::optional<PackageReading> readPackage(const std::string& path) {
    auto bytes = Foundation::FileManager::readFile(path, SRPackagedSession::kMaxFileBytes);
    const auto package = bytes ? SRPackagedSession::packageWithData(*bytes) : nullptr;
    if (!package)
        return std::nullopt;
    return PackageReading{std::move(*bytes),
                          names(package->preProcessor()) || names(package->postProcessor())};
}

// A session in an overlap: which session, at which dates.
std::string overlapKey(const SRSession& session) {
    auto seconds = [](const SRSession::OptionalDate& date) {
        return date ? std::to_string(date->timeIntervalSinceReferenceDate()) : std::string("-");
    };
    return std::to_string(reinterpret_cast<std::uintptr_t>(&session)) + "@" +
           seconds(session.startDate()) + "-" + seconds(session.endDate());
}

} // namespace

SRSessionsController::SRSessionsController(const SRSessionsRoles& roles)
    : mFiles(roles.files), mCalendar(roles.calendar), mRecording(roles.recording),
      mView(roles.view), mChrome(roles.chrome),
      mTable(roles.files, roles.calendar, roles.recording, roles.view) {
    registerObservers();
}

SRSessionsController::~SRSessionsController() {
    mObservers.clear();
    Foundation::RunLoop::main().cancelPerforms(this);
}

void SRSessionsController::registerObservers() {
    auto& center = Foundation::NotificationCenter::defaultCenter();
    const std::pair<const char*, void (SRSessionsController::*)()> handlers[] = {
        {AppKit::kApplicationDidFinishLaunchingNotification,
         &SRSessionsController::finishedLoading},
        {AppKit::kApplicationDidBecomeActiveNotification,
         &SRSessionsController::applicationMadeFrontmost},
        {AppKit::kApplicationDidResignActiveNotification,
         &SRSessionsController::applicationResignActive},
        {kSR_Recording_Started, &SRSessionsController::recordingStarted},
        {kSR_Recording_Stopped, &SRSessionsController::recordingEnded},
        {AppKit::kApplicationWillTerminateNotification, &SRSessionsController::onQuit},
        {kSR_Show_Sessions, &SRSessionsController::showSessions},
        {kSR_Request_Timed_Recording, &SRSessionsController::requestTimedRecording},
    };
    for (const auto& [name, handler] : handlers)
        mObservers.push_back(
            center.addObserver(name, nullptr, [this, h = handler](auto&) { (this->*h)(); }));
}

void SRSessionsController::awakeFromNib(Foundation::RunLoop& loop) {
    mView.placeWindow();
    mFiles.checkSaveDir();
    mRecordingAudio = false;
    startCalendarWatch(calendarPath(), loop);
    mEditingNewSession = false;
}

void SRSessionsController::onQuit() {
    mView.storeWindowState();
    // The temporary recordings are the recording controller's: it removes its own folder when
    // it goes, and another copy's folder is never touched.
}

void SRSessionsController::showSessions() {
    mView.showSessionsWindow();
}

std::string SRSessionsController::calendarPath() {
    // The calendar application keeps its calendars in its own folder of this desktop.
    return SRUtils::resolveAlias(Calendars::calendarsFolder() + "/" +
                                     Foundation::localizedString(Calendars::kSessionsCalendarName) +
                                     ".ics",
                                 false);
}

void SRSessionsController::startCalendarWatch(const std::string& path, Foundation::RunLoop& loop) {
    mVCalParser = std::make_unique<VCalParser>(path);
    // Woken by file notification: an edit is followed at once, and a calendar nobody touches
    // costs nothing. Where the system has no notification the watcher polls.
    mFileWatcher = SRFileWatcher::notified(
        path, [this] { checkCalendarForUpdate(); }, kCalendarPollInterval, loop);
}

void SRSessionsController::finishedLoading() {
    mFiles.loadSessions();
    updateSessions();
    mTable.sortColumn("DESCRIPTION", false);
    if (mChrome.sessionsWindowVisibleAtQuit())
        mView.orderSessionsWindowFront();
    if (mCalendar.isCalendarAppRunning())
        mCalendar.removeOldEvents();
}

void SRSessionsController::applicationMadeFrontmost() {
    if (mView.sessionsWindowVisible() && mCalendar.isCalendarAppRunning())
        updateSessions();
    Foundation::RunLoop::main().performAfterDelay(this, kDeleteButtonDelay,
                                                  [this] { mView.setDeleteButtonEnabled(true); });
}

void SRSessionsController::applicationResignActive() {
    Foundation::RunLoop::main().cancelPerforms(this);
    mView.setDeleteButtonEnabled(false);
}

void SRSessionsController::requestTimedRecording() {
    if (auto session = mChrome.newDefaultSession())
        requestTimedRecordingWithSession(session);
}

void SRSessionsController::requestTimedRecordingWithSession(
    const std::shared_ptr<SRSession>& session) {
    const auto dates = mChrome.runTimedRecordingDialog();
    if (!dates)
        return;
    session->setStartDate(dates->first);
    session->setEndDate(dates->second);
    session->setSessionID(kTimedRecordingSessionID);
    mRecording.recordWithSession(session, false);
}

bool SRSessionsController::openFile(const std::string& path) {
    const std::string resolved = SRUtils::resolveAlias(path, false);
    if (resolved.empty())
        return false;
    // A FIFO or a device handed over would hold the main thread at its first read: it is
    // refused at once, and the user learns which file it was.
    Foundation::Error error;
    if (Foundation::FileManager::fileExists(resolved) &&
        !Foundation::FileManager::isRegularFile(resolved, &error)) {
        mChrome.logError("Unable to Open File",
                         path == resolved ? error.message : path + ": " + error.message);
        return false;
    }
    const SRSessionFileKind kind = SRSessionFileKindOf(resolved);
    if (kind == SRSessionFileKind::None)
        return false;

    mFiles.loadSessions();
    updateSessions();

    if (kind == SRSessionFileKind::Session)
        return openSessionFile(resolved);
    return openPackageFile(resolved);
}

bool SRSessionsController::openSessionFile(const std::string& path) {
    mRecording.postStopPlayThru();
    std::shared_ptr<SRSession> session = getSessionWithPath(path);
    if (!session)
        return false;
    takeOwnSchedule(*session);
    // Its event repeats by a rule the recorder cannot evaluate (the refresh told so): recording
    // now or at a date of some older rule would both be wrong.
    if (session->eventID() && !session->startDate() &&
        !SRiCalCommands::canEvaluateRule(session->recurrence())) {
        mTable.resort();
        return true;
    }

    // Its run is already armed or recording (the calendar opened the file again for a moved
    // event): the refresh above has moved the run; queueing it behind itself would record
    // nothing and later call it late.
    if (session->busy()) {
        mTable.resort();
        return true;
    }
    if (mRecording.currentState() != kidl) {
        mRecording.addQueuedSession(session);
        mChrome.logWarning("Another Recording is in Progress",
                           session->sessionDesc().value_or("") + "\n" +
                               "has been queued for recording.");
    } else if (session->endDate() &&
               session->endDate()->timeIntervalSince(Foundation::Date::now()) < 0.0) {
        mChrome.logError("Unable to Record Session", "This recording session is late.");
    } else {
        // An unscheduled session records at once; a scheduled one arms its timers.
        mRecording.recordWithSession(session, !session->startDate().has_value());
    }
    mTable.resort();
    return true;
}

bool SRSessionsController::openPackageFile(const std::string& path) {
    mView.orderSessionsWindowFront();
    std::optional<PackageReading> package = readPackage(path);
    if (!package)
        return false;
    if (!package->hasProcessors) {
        const bool opened = openPackagedSession(package->bytes);
        mTable.resort();
        return opened;
    }
    // Processors run programs on this machine: the user confirms the package's source first,
    // and what is imported is what was read then, whatever the file holds by the answer.
    mView.askPackageTrust([this, bytes = std::move(package->bytes)](bool ok) {
        if (ok)
            openPackagedSession(bytes);
        mTable.resort();
    });
    mTable.resort();
    return true;
}

bool SRSessionsController::openPackagedSession(const Foundation::Bytes& package) {
    return mFiles.openPackagedSession(SRPackagedSession::packageWithData(package));
}

int SRSessionsController::applicationShouldTerminate() {
    if (mRecording.currentState() != krec)
        return kTerminateNow;
    // "Stop and Quit" leaves the quitting to the recording controller once the file is saved.
    if (mView.askStopAndQuit())
        mRecording.stopAndQuit();
    return kTerminateCancel;
}

std::shared_ptr<SRSession> SRSessionsController::getSessionWithPath(const std::string& path) {
    const std::string wanted = SRUtils::resolveAlias(path, false);
    for (const auto& session : mFiles.sessions()) {
        const auto& own = session->sessionFilePath();
        if (own && SRUtils::path(SRUtils::resolveAlias(*own, false), wanted))
            return session;
    }
    return nullptr;
}

void SRSessionsController::runSessionWithPath(const std::string& path) {
    if (auto session = getSessionWithPath(path))
        mRecording.recordWithSession(session, true);
}

void SRSessionsController::recordingEnded() {
    mRecordingAudio = false;
    mChrome.setToolbarRecording(false);
    mView.reloadTable();
}

void SRSessionsController::checkCalendarForUpdate() {
    if (sonarelCalendarHasBeenModified())
        updateSessions();
}

bool SRSessionsController::sonarelCalendarHasBeenModified() {
    return mVCalParser && mVCalParser->hasBeenUpdated();
}

void SRSessionsController::updateSessions() {
    // A copy, so a bridge call that changes the list cannot invalidate the walk.
    const SRSessionFiles::SessionList sessions = mFiles.sessions();
    for (const auto& session : sessions) {
        mCalendar.updateSessionFromiCal(*session);
        followRun(*session);
        if (!(session->startDate() && session->eventID()))
            mFiles.saveSession(*session);
    }
    mView.reloadTable();
    checkForOverlappingSessions();
    followScheduledSessions();
}

void SRSessionsController::followRun(SRSession& session) {
    if (!session.busy())
        return;
    // A calendar that did not answer leaves the run as it was armed.
    takeOwnSchedule(session);
    session.followSchedule();
}

void SRSessionsController::followScheduledSessions() {
    const auto& sessions = mFiles.sessions();
    mCalendar.setCalendarAgentNeeded(std::any_of(
        sessions.begin(), sessions.end(), [](const auto& s) { return s->eventID().has_value(); }));
}

void SRSessionsController::checkForOverlappingSessions() {
    SRSessionFiles::SessionList ordered = mFiles.sessions();
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a->compareDate(*b) < 0; });
    // Each overlap is told once, not at every refresh that finds it again.
    std::set<std::string> overlaps;
    for (std::size_t i = 0; i + 1 < ordered.size(); ++i) {
        const SRSession& first = *ordered[i];
        const SRSession& second = *ordered[i + 1];
        if (!(first.endDate() && second.startDate() && *first.endDate() > *second.startDate()))
            continue;
        const std::string pair = overlapKey(first) + "|" + overlapKey(second);
        overlaps.insert(pair);
        if (!mToldOverlaps.contains(pair))
            mChrome.logWarning("Overlapping Sessions", kOverlapWarning);
    }
    mToldOverlaps = std::move(overlaps);
}

SRSession* SRSessionsController::sessionAtRow(std::size_t row) {
    auto& sessions = mFiles.sessions();
    return row < sessions.size() ? sessions[row].get() : nullptr;
}

void SRSessionsController::scheduleSession(const std::vector<std::size_t>& selectedRows) {
    if (selectedRows.empty())
        return;
    SRSession* session = sessionAtRow(selectedRows.front());
    if (!session)
        return;
    mCalendar.createSonarelCalendar();
    mCalendar.scheduleSession(*session);
    mFiles.saveSession(*session);
    mView.reloadTable();
    followScheduledSessions();
}

void SRSessionsController::unscheduleSession(const std::vector<std::size_t>& selectedRows) {
    std::vector<std::size_t> rows = selectedRows;
    std::sort(rows.begin(), rows.end());
    for (std::size_t row : rows) {
        SRSession* session = sessionAtRow(row);
        if (!session)
            continue;
        if (session->sessionFilePath())
            mCalendar.removeEventsWithPath(*session->sessionFilePath());
        session->setStartDate(std::nullopt);
        session->setEndDate(std::nullopt);
        session->setEventID(std::nullopt);
    }
    mView.reloadTable();
    updateSessions();
}
