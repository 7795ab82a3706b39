#pragma once

#include "Sessions/Window/SRSessionsEnvironment.h"

#include "Foundation/FileManager.h"
#include "SessionModel/SRSession.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Records what the controller asks of the world around it.
class FakeEnvironment : public SRSessionsEnvironment {
public:
    SRRecState state = kidl;
    SessionList list;
    std::vector<std::pair<std::shared_ptr<SRSession>, bool>> recorded;
    std::vector<std::shared_ptr<SRSession>> queued;
    std::vector<std::pair<std::string, std::string>> warnings, errors;
    std::vector<const SRSession*> saved, refreshed, scheduled;
    std::vector<std::string> removedEvents;
    std::vector<Foundation::Bytes> openedPackages;
    std::vector<bool> agentNeeded;
    std::optional<bool> packageProcessors;
    std::function<void(bool)> pendingTrust;
    bool stopAndQuitAnswer = false;
    int stopAndQuitCalls = 0, stopPlayThru = 0, loads = 0, reloads = 0, windowFront = 0,
        calendarsMade = 0;
    std::optional<bool> toolbarRecording;
    bool windowVisible = false, deleteButtonEnabled = false, calendarRunning = false,
         visibleAtQuit = false;
    int oldEventRemovals = 0, dialogRuns = 0;
    std::shared_ptr<SRSession> defaultSession;
    std::optional<std::pair<Foundation::Date, Foundation::Date>> dialogAnswer;

    SRRecState currentState() const override { return state; }
    void recordWithSession(const std::shared_ptr<SRSession>& s, bool now) override {
        recorded.emplace_back(s, now);
    }
    void addQueuedSession(const std::shared_ptr<SRSession>& s) override { queued.push_back(s); }
    void stopAndQuit() override { ++stopAndQuitCalls; }
    void postStopPlayThru() override { ++stopPlayThru; }
    void logWarning(const std::string& t, const std::string& m) override {
        warnings.emplace_back(t, m);
    }
    void logError(const std::string& t, const std::string& m) override {
        errors.emplace_back(t, m);
    }
    SessionList& sessions() override { return list; }
    void loadSessions() override { ++loads; }
    void saveSession(SRSession& s) override { saved.push_back(&s); }
    std::optional<PackageReading> readPackage(const std::string& path) override {
        auto bytes = Foundation::FileManager::readFile(path, 1u << 20);
        if (!packageProcessors || !bytes)
            return std::nullopt;
        return PackageReading{*bytes, *packageProcessors};
    }
    bool openPackagedSession(const Foundation::Bytes& package) override {
        openedPackages.push_back(package);
        return true;
    }
    void updateSessionFromiCal(SRSession& s) override {
        refreshed.push_back(&s);
        if (calendar)
            calendar(s);
    }
    // What the calendar's refresh does to a session; none: nothing.
    std::function<void(SRSession&)> calendar;
    void createSonarelCalendar() override { ++calendarsMade; }
    void setCalendarAgentNeeded(bool needed) override { agentNeeded.push_back(needed); }
    void scheduleSession(SRSession& s) override {
        scheduled.push_back(&s);
        s.setEventID(std::string("EVENT"));
    }
    void removeEventsWithPath(const std::string& path) override { removedEvents.push_back(path); }
    void orderSessionsWindowFront() override { ++windowFront; }
    void reloadTable() override { ++reloads; }
    bool sessionsWindowVisible() const override { return windowVisible; }
    void setDeleteButtonEnabled(bool e) override { deleteButtonEnabled = e; }
    void removeOldEvents() override { ++oldEventRemovals; }
    bool isCalendarAppRunning() const override { return calendarRunning; }
    bool sessionsWindowVisibleAtQuit() const override { return visibleAtQuit; }
    std::shared_ptr<SRSession> newDefaultSession() override { return defaultSession; }
    std::optional<std::pair<Foundation::Date, Foundation::Date>>
    runTimedRecordingDialog() override {
        ++dialogRuns;
        return dialogAnswer;
    }
    void askPackageTrust(std::function<void(bool)> done) override {
        pendingTrust = std::move(done);
    }
    bool askStopAndQuit() override { return stopAndQuitAnswer; }
    void setToolbarRecording(bool r) override { toolbarRecording = r; }

    // The window, the editor sheet, the share panel, the toolbar and the menus.
    std::vector<std::size_t> selection;
    std::function<void(bool)> pendingEditor;
    std::shared_ptr<SRSession> editorSession;
    std::function<void(int, const std::string&)> pendingShare;
    const SRSession* sharedSession = nullptr;
    std::vector<std::pair<int, const SRSession*>> shareEnds;
    std::vector<std::vector<std::string>> menuTitles, menuPaths, menuIcons;
    int placements = 0, windowStores = 0, foldersMade = 0, windowShows = 0, toolbarToggles = 0,
        toolbarCustomizations = 0;

    void checkSaveDir() override { ++foldersMade; }
    void placeWindow() override { ++placements; }
    void storeWindowState() override { ++windowStores; }
    void showSessionsWindow() override { ++windowShows; }
    std::vector<std::size_t> selectedRows() const override { return selection; }
    void selectLastRow() override {
        selection.clear();
        if (!list.empty())
            selection.push_back(list.size() - 1);
    }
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
    void toggleToolbarShown() override { ++toolbarToggles; }
    void customizeToolbar() override { ++toolbarCustomizations; }
    void updateSessionsMenus(const std::vector<std::string>& titles,
                             const std::vector<std::string>& paths,
                             const std::vector<std::string>& icons) override {
        menuTitles.push_back(titles);
        menuPaths.push_back(paths);
        menuIcons.push_back(icons);
    }
};
