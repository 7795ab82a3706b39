#pragma once
// The error-log window: a table of entries (icon; title over message and date) with a Clear
// button. The log lives in memory for the run; only whether the window was open is stored
// ("SRErrorLogVisible"), and the window's frame under "SRErrorLogWindow". Main thread.

#include "AppKit/Button.h"
#include "AppKit/TableView.h"
#include "AppKit/Window.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "SRErrorLogModel.h"

#include <memory>
#include <optional>

class SRErrorLogController : public AppKit::TableDataSource {
public:
    explicit SRErrorLogController(
        Foundation::UserDefaults& defaults = Foundation::UserDefaults::standard());
    ~SRErrorLogController() override;

    // Builds the "ErrorLog" window, centres it, restores its frame and listens for
    // SR_Show_ErrorLog.
    void awakeFromNib();
    // Launching has finished: the window reopens, not as key window, when it was open at the
    // last quit.
    void finishedLoading();
    // Will terminate: stores whether the window is open.
    void onQuit();
    // Makes the window key and brings it to the front.
    void showLog();
    void clearLog();
    // Appends the entry, reloads the table and scrolls to the new last row; brings the window
    // forward (as key window at most once a second). The entry is stamped with loggedAt, by
    // default now.
    void logError(const std::string& title, const std::string& message,
                  std::shared_ptr<AppKit::Image> image,
                  std::optional<Foundation::Date> loggedAt = std::nullopt);

    AppKit::Window* window() const { return mErrorLogWindow.get(); }
    AppKit::TableView* tableView() const { return mTableView; }
    AppKit::Button* clearButton() const { return mClearButton; }
    const SRErrorLogModel& model() const { return mModel; }

    static AppKit::TextAttributes titleAttributes();
    static AppKit::TextAttributes messageAttributes();

    int numberOfRows(AppKit::TableView& table) override;
    AppKit::CellValue objectValue(AppKit::TableView& table, const std::string& column,
                                  int row) override;

private:
    // Scrolls the list to its newest entry, the last row.
    void showNewest();
    Foundation::UserDefaults& mDefaults;
    SRErrorLogModel mModel;
    std::unique_ptr<AppKit::Window> mErrorLogWindow;
    AppKit::TableView* mTableView = nullptr;
    AppKit::Button* mClearButton = nullptr;
    bool mRaiseOnLog = true;
    Foundation::ObserverToken mLaunchObserver;
    Foundation::ObserverToken mQuitObserver;
    Foundation::ObserverToken mShowObserver;
};
