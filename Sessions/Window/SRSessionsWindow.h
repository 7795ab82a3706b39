#pragma once
// The sessions window as its layout makes it: the table of sessions, a place for the toolbar,
// the delete button and the table's contextual menu with the tagged action items. It places
// itself from the saved frame and stores its frame and visibility. Actions go to the handler
// given; the items are enabled by the validator given each time the menu opens. Main thread.

#include "SRSessionsTable.h"
#include "SRSessionsWindowWidget.h"

#include "AppKit/Geometry.h"
#include "AppKit/Window.h"
#include "Foundation/UserDefaults.h"

#include <functional>
#include <memory>
#include <string>

class QMenu;
class QPushButton;
class QVBoxLayout;

class SRSessionsWindow {
public:
    static constexpr const char* kWindowRectKey = "SessionsWindowRect";
    static constexpr const char* kWindowVisibleKey = "SRSessionsWindowVisible";
    // The name the table keeps its column widths and order under.
    static constexpr const char* kColumnsAutosaveName = "SonarelSessionsTable";
    // How far a saved frame is shrunk on every side before it must still meet a screen.
    static constexpr float kOnScreenInset = 5.0f;

    // The table is not owned and outlives the window.
    explicit SRSessionsWindow(SRSessionsTable& table);
    ~SRSessionsWindow();
    SRSessionsWindow(const SRSessionsWindow&) = delete;
    SRSessionsWindow& operator=(const SRSessionsWindow&) = delete;

    // Runs the action of the item with the tag (the table's tags); asks whether it is enabled.
    void setActionHandler(std::function<void(int tag)> perform) { perform_ = std::move(perform); }
    void setValidator(std::function<bool(int tag)> validate) { validate_ = std::move(validate); }

    // Puts the toolbar at the top of the window; the window takes it over.
    void setToolbar(QWidget* toolbar);

    // The saved frame when it meets a screen (and this is not the first run), else centred on
    // the first screen.
    void setWindowPos(Foundation::UserDefaults& defaults, bool firstRun);
    // Whether the frame, shrunk by kOnScreenInset on every side, meets some screen.
    static bool frameIsOnScreen(const AppKit::Rect& frame);
    void storeState(Foundation::UserDefaults& defaults) const;

    // The contextual menu's items, enabled by the validator.
    void validateMenu();

    AppKit::Window& window() const { return *window_; }
    SRSessionsWindowWidget& tableWidget() const { return *table_; }
    QPushButton* deleteButton() const { return delete_; }
    QMenu* contextualMenu() const { return menu_; }

private:
    void buildMenu();
    // Restores the columns kept under kColumnsAutosaveName and keeps every later change.
    void autosaveColumns();
    void perform(int tag) const;

    std::unique_ptr<AppKit::Window> window_;
    QVBoxLayout* layout_ = nullptr;
    SRSessionsWindowWidget* table_ = nullptr;
    QPushButton* delete_ = nullptr;
    QMenu* menu_ = nullptr;
    QWidget* toolbar_ = nullptr;
    std::function<void(int)> perform_;
    std::function<bool(int)> validate_;
};
