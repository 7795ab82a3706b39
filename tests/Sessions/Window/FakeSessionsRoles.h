#pragma once
// The sessions controller's parts in the tests: the real session files in the test's temporary
// home (construct after its TempHome), and fakes for what only the real programs would show:
// the recording controller's state, the calendar program's answers, the window's selection,
// sheets and alerts, and the application's log, toolbar, menus and timed-recording dialog.

#include "Sessions/Window/SRSessionsRoles.h"

#include "Sessions/Files/SRSessionFiles.h"
#include "Foundation/FileManager.h"
#include "Foundation/UserDefaults.h"
#include "SessionModel/SRSession.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Records what the controller asks of the recording controller.
class FakeRecording : public SRSessionsRecording {
public:
    SRRecState state = kidl;
    std::vector<std::pair<std::shared_ptr<SRSession>, bool>> recorded;
    std::vector<std::shared_ptr<SRSession>> queued;
    int stopAndQuitCalls = 0, stopPlayThru = 0;

    SRRecState currentState() const override { return state; }
    void recordWithSession(const std::shared_ptr<SRSession>& s, bool now) override {
        recorded.emplace_back(s, now);
    }
    void addQueuedSession(const std::shared_ptr<SRSession>& s) override { queued.push_back(s); }
    void stopAndQuit() override { ++stopAndQuitCalls; }
    void postStopPlayThru() override { ++stopPlayThru; }
};

// The calendar program's answers, and what it was asked; it also schedules the imports.
class FakeCalendar : public SRSessionsCalendar, public SRSessionScheduler {
public:
    std::vector<const SRSession*> refreshed, scheduled;
    std::vector<std::string> removedEvents;
    std::vector<bool> agentNeeded;
    int calendarsMade = 0, oldEventRemovals = 0;
    bool calendarRunning = false;
    // What the calendar's refresh does to a session; none: nothing.
    std::function<void(SRSession&)> calendar;

    void updateSessionFromiCal(SRSession& s) override {
        refreshed.push_back(&s);
        if (calendar)
            calendar(s);
    }
    void createSonarelCalendar() override { ++calendarsMade; }
    void scheduleSession(SRSession& s) override {
        scheduled.push_back(&s);
        s.setEventID(std::string("EVENT"));
    }
    void removeEventsWithPath(const std::string& path) override { removedEvents.push_back(path); }
    void removeOldEvents() override { ++oldEventRemovals; }
    bool isCalendarAppRunning() const override { return calendarRunning; }
    void setCalendarAgentNeeded(bool needed) override { agentNeeded.push_back(needed); }
};

// The window: its selection, the answers of its sheets and alerts, and what the session files
// reported to it.
class FakeView : public SRSessionsView, public SRSessionFilesHost {
public:
    // The files whose sessions are the table's rows.
    SRSessionFiles* files = nullptr;
    std::vector<std::size_t> selection;
    std::function<void(bool)> pendingTrust;
    bool stopAndQuitAnswer = false;
    bool windowVisible = false, deleteButtonEnabled = false;
    int reloads = 0, windowFront = 0, placements = 0, windowStores = 0, windowShows = 0,
        filesMenuUpdates = 0;
    std::vector<std::string> sheets;
    std::function<void(bool)> pendingEditor;
    std::shared_ptr<SRSession> editorSession;
    std::function<void(int, const std::string&)> pendingShare;
    const SRSession* sharedSession = nullptr;
    std::vector<std::pair<int, const SRSession*>> shareEnds;

    void placeWindow() override { ++placements; }
    void storeWindowState() override { ++windowStores; }
    void orderSessionsWindowFront() override { ++windowFront; }
    void showSessionsWindow() override { ++windowShows; }
    void reloadTable() override { ++reloads; }
    bool sessionsWindowVisible() const override { return windowVisible; }
    std::vector<std::size_t> selectedRows() const override { return selection; }
    void selectLastRow() override {
        selection.clear();
        if (files && !files->sessions().empty())
            selection.push_back(files->sessions().size() - 1);
    }
    void setDeleteButtonEnabled(bool e) override { deleteButtonEnabled = e; }
    void askPackageTrust(std::function<void(bool)> done) override {
        pendingTrust = std::move(done);
    }
    bool askStopAndQuit() override { return stopAndQuitAnswer; }
    void runEditorSheet(const std::shared_ptr<SRSession>& s,
                        std::function<void(bool)> didEnd) override {
        editorSession = s;
        pendingEditor = std::move(didEnd);
    }
    void runSharePanel(const SRSession& s,
                       std::function<void(int, const std::string&)> didEnd) override {
        sharedSession = &s;
        pendingShare = std::move(didEnd);
    }
    void sharePanelDidEnd(int code, const SRSession* selected, const std::string&) override {
        shareEnds.emplace_back(code, selected);
    }
    void updateSessionsMenus() override { ++filesMenuUpdates; }
    void showSheet(const std::string& title) override { sheets.push_back(title); }
};

// The application around the window: the log, the toolbar, the menus, the dialog's answer
// and the defaults' answers.
class FakeChrome : public SRSessionsChrome {
public:
    std::vector<std::pair<std::string, std::string>> warnings, errors;
    std::optional<bool> toolbarRecording;
    int toolbarToggles = 0, toolbarCustomizations = 0, dialogRuns = 0;
    std::vector<std::vector<std::string>> menuTitles, menuPaths, menuIcons;
    std::optional<std::pair<Foundation::Date, Foundation::Date>> dialogAnswer;
    bool visibleAtQuit = false;
    std::shared_ptr<SRSession> defaultSession;

    void logWarning(const std::string& t, const std::string& m) override {
        warnings.emplace_back(t, m);
    }
    void logError(const std::string& t, const std::string& m) override {
        errors.emplace_back(t, m);
    }
    void setToolbarRecording(bool r) override { toolbarRecording = r; }
    void toggleToolbarShown() override { ++toolbarToggles; }
    void customizeToolbar() override { ++toolbarCustomizations; }
    void updateSessionsMenus(const std::vector<std::string>& titles,
                             const std::vector<std::string>& paths,
                             const std::vector<std::string>& icons) override {
        menuTitles.push_back(titles);
        menuPaths.push_back(paths);
        menuIcons.push_back(icons);
    }
    std::optional<std::pair<Foundation::Date, Foundation::Date>>
    runTimedRecordingDialog() override {
        ++dialogRuns;
        return dialogAnswer;
    }
    bool sessionsWindowVisibleAtQuit() const override { return visibleAtQuit; }
    std::shared_ptr<SRSession> newDefaultSession() override { return defaultSession; }
};

// The parts together, on the real session files of the temporary home.
struct FakeSessionsParts {
    Foundation::UserDefaults defaults{"test.sessionswindow"};
    FakeRecording recording;
    FakeCalendar calendar;
    FakeView view;
    FakeChrome chrome;
    SRSessionFiles files{defaults, view, &calendar};

    FakeSessionsParts() { view.files = &files; }
    SRSessionsRoles roles() { return {files, calendar, recording, view, chrome}; }
    SRSessionFiles::SessionList& list() { return files.sessions(); }
    // Lists the session, stored in a session file of its own, after the launch made the
    // folders and read them.
    std::shared_ptr<SRSession> add(std::shared_ptr<SRSession> session) {
        if (!files.loaded()) {
            files.checkSaveDir();
            files.loadSessions();
        }
        files.saveSession(*session);
        files.sessions().push_back(session);
        return session;
    }

    // The session stored in the file, read back from disk; nullptr when none is there.
    static std::shared_ptr<SRSession> readBack(const std::optional<std::string>& path) {
        const auto bytes =
            path ? Foundation::FileManager::readFile(*path, SRSessionFiles::kMaxSessionFileBytes)
                 : std::nullopt;
        return bytes ? SRSession::sessionWithData(*bytes) : nullptr;
    }
    static bool exists(const std::optional<std::string>& path) {
        return path && Foundation::FileManager::fileExists(*path, false);
    }
    // The description of the session stored at the path; none when no session is there.
    static std::optional<std::string> storedDesc(const std::optional<std::string>& path) {
        const auto session = readBack(path);
        return session ? session->sessionDesc() : std::nullopt;
    }
};
