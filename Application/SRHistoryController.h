#pragma once
// The history window: a panel with a table of the finished recordings (icon, name over date
// and size, a reveal button), a context menu (Open 900, Show in File Manager 901, Remove 902,
// Clear) and the same actions as buttons. Whether the window was open is stored under
// "SRHistoryVisible", its frame under "SRHistoryLogWindow". The history is written to disk
// whenever it changes, so a crash loses nothing. Main thread.

#include "AppKit/Alert.h"
#include "AppKit/Button.h"
#include "AppKit/Menu.h"
#include "AppKit/TableView.h"
#include "AppKit/Window.h"
#include "Foundation/NotificationCenter.h"
#include "SRHistoryModel.h"

#include <memory>
#include <optional>

class SRHistoryController : public AppKit::TableDataSource, public AppKit::MenuValidator {
public:
    static constexpr int kOpenTag = 900;
    static constexpr int kShowInFinderTag = 901;
    static constexpr int kRemoveTag = 902;

    explicit SRHistoryController(
        Foundation::UserDefaults& defaults = Foundation::UserDefaults::standard(),
        SRHistoryEnvironment& environment = SRHistoryEnvironment::desktop());
    ~SRHistoryController() override;

    // Builds the "History" panel, centres it, restores its frame and listens for
    // SR_History_Show and SR_Add_File_History.
    void awakeFromNib();
    // Launching has finished: loads the history; the window reopens when it was open at quit.
    void finishedLoading();
    // Will terminate: saves the history and stores whether the window is open.
    void onQuit();
    void showHistory();
    // The recording controller's finished file; saved at once.
    bool addRecordingToHistory(const Foundation::Dictionary& entry);
    // The same for an entry that holds only the file's path.
    bool addRecordingFileToHistory(const std::string& path);
    void handleAddToHistoryNotification(const Foundation::Notification& notification);
    // The newest entry; none when the history is empty.
    std::optional<Foundation::Dictionary> mostRecentEntry() const;

    void showInFinder();
    void open();
    void remove();
    void clear();
    bool validateMenuItem(AppKit::MenuItem& item) override;

    int numberOfRows(AppKit::TableView& table) override;
    AppKit::CellValue objectValue(AppKit::TableView& table, const std::string& column,
                                  int row) override;
    bool shouldEdit(AppKit::TableView& table, const std::string& column, int row) override;

    SRHistoryModel& model() { return mModel; }
    AppKit::Window* window() const { return mWindow.get(); }
    AppKit::TableView* tableView() const { return mTableView; }
    AppKit::Menu* menu() const { return mMenu.get(); }
    // The last message of a file that did not open; nullptr before the first.
    AppKit::Alert* openAlert() const { return mOpenAlert.get(); }

private:
    void reload();
    void showNewest();
    // Tells the user why the entry's file did not open.
    void cannotOpen(std::size_t row, SRHistoryModel::OpenResult result);

    Foundation::UserDefaults& mDefaults;
    SRHistoryModel mModel;
    std::unique_ptr<AppKit::Window> mWindow;
    std::unique_ptr<AppKit::Menu> mMenu;
    AppKit::TableView* mTableView = nullptr;
    std::shared_ptr<AppKit::Alert> mOpenAlert; // the last such message, kept while it is shown
    Foundation::ObserverToken mLaunchObserver;
    Foundation::ObserverToken mQuitObserver;
    Foundation::ObserverToken mShowObserver;
    Foundation::ObserverToken mAddObserver;
};
