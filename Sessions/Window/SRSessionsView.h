#pragma once
// The sessions window and its sheets as the sessions controller and its table drive them: the
// window's place and stored state, its table's rows and selection, the delete button, the
// trust sheet and the quit alert, the session editor sheet and the share panel.
// SRSessionsWindowSheets gives the window on Qt this face. Main thread.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class SRSession;

class SRSessionsView {
public:
    virtual ~SRSessionsView() = default;

    // Places the window: the saved frame when it lies on a screen, else centred; then the
    // frame the window keeps under its autosave name.
    virtual void placeWindow() = 0;
    // Stores the window's frame under SessionsWindowRect and its visibility under
    // SRSessionsWindowVisible.
    virtual void storeWindowState() = 0;
    virtual void orderSessionsWindowFront() = 0;
    // Makes the window key, orders it front and activates the application.
    virtual void showSessionsWindow() = 0;
    virtual void reloadTable() = 0;
    virtual bool sessionsWindowVisible() const = 0;
    // The table's selected rows, ascending; selecting the last row, not extending.
    virtual std::vector<std::size_t> selectedRows() const = 0;
    virtual void selectLastRow() = 0;
    // The window's delete button, enabled only while the application is active.
    virtual void setDeleteButtonEnabled(bool enabled) = 0;
    // Shows the trust sheet on the sessions window; `done` gets true for "OK".
    virtual void askPackageTrust(std::function<void(bool ok)> done) = 0;
    // The "Recording in Progress" alert; true for "Stop and Quit".
    virtual bool askStopAndQuit() = 0;

    // The session editor as a sheet on the sessions window, editing the session in place;
    // didEnd gets whether the user confirmed with OK.
    virtual void runEditorSheet(const std::shared_ptr<SRSession>& session,
                                std::function<void(bool okay)> didEnd) = 0;

    // The share panel as a sheet, its accessory's boxes enabled for the session's safe
    // processors; didEnd gets the return code and the chosen path.
    virtual void runSharePanel(const SRSession& session,
                               std::function<void(int code, const std::string& path)> didEnd) = 0;
    // Writes the package of the selected session (none: nothing) on OK, with the processors
    // ticked in the accessory.
    virtual void sharePanelDidEnd(int code, const SRSession* selected, const std::string& path) = 0;
};
