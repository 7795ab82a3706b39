#include "SRHistoryController.h"

#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "Foundation/LocalizedString.h"
#include "Foundation/Notification.h"
#include "Foundation/Value.h"
#include "SRNotificationNames.h"
#include "Utils/SRHistoryKeys.h"
#include "Utils/SRiTunesCommands.h"

namespace {

constexpr const char* kVisibleKey = "SRHistoryVisible";
constexpr const char* kAutosaveName = "SRHistoryLogWindow";

std::unique_ptr<AppKit::MenuItem> item(const std::string& title, int tag,
                                       std::function<void()> action,
                                       AppKit::MenuValidator* target) {
    auto made = std::make_unique<AppKit::MenuItem>(Foundation::localizedString(title),
                                                   [action](AppKit::MenuItem&) { action(); });
    made->setTag(tag);
    made->setTarget(target);
    return made;
}

} // namespace

SRHistoryController::SRHistoryController(Foundation::UserDefaults& defaults,
                                         SRHistoryEnvironment& environment)
    : mDefaults(defaults), mModel(defaults, environment) {
    auto& center = Foundation::NotificationCenter::defaultCenter();
    mLaunchObserver = center.addObserver(AppKit::kApplicationDidFinishLaunchingNotification,
                                         nullptr, [this](const auto&) { finishedLoading(); });
    mQuitObserver = center.addObserver(AppKit::kApplicationWillTerminateNotification, nullptr,
                                       [this](const auto&) { onQuit(); });
}

SRHistoryController::~SRHistoryController() = default;

void SRHistoryController::awakeFromNib() {
    using AppKit::Rect;
    mWindow = std::make_unique<AppKit::Window>(
        Rect(0, 0, 360, 320),
        AppKit::kTitledWindowMask | AppKit::kClosableWindowMask | AppKit::kResizableWindowMask,
        AppKit::Window::Kind::Panel);
    mWindow->setTitle(Foundation::localizedString("History"));
    mWindow->setClosesOnEscape(true);
    AppKit::View* content = mWindow->contentView();

    mTableView = new AppKit::TableView(Rect(0, 44, 360, 276));
    mTableView->addColumn({"ICON", "", 40});
    mTableView->addColumn({"DESCRIPTION", "", 280});
    mTableView->addColumn({"REVEAL", "", 24});
    mTableView->setHeaderVisible(false);
    mTableView->setRowHeight(40);
    mTableView->setAllowsMultipleSelection(true);
    mTableView->setDataSource(this);
    // The list takes up every change of the window's size; the buttons stay at the bottom.
    mTableView->setAutoresizingMask(AppKit::kViewWidthSizable | AppKit::kViewHeightSizable);
    mTableView->setButtonColumn("REVEAL", AppKit::Image::named("DownloadReveal"),
                                AppKit::Image::named("DownloadRevealPressed"), [this](int row) {
                                    mTableView->selectRowIndexes({row}, false);
                                    showInFinder();
                                });
    content->addSubview(mTableView);

    mMenu = std::make_unique<AppKit::Menu>();
    mMenu->addItem(item(
        "Open", kOpenTag, [this] { open(); }, this));
    mMenu->addItem(item(
        "Show in File Manager", kShowInFinderTag, [this] { showInFinder(); }, this));
    mMenu->addItem(item(
        "Remove", kRemoveTag, [this] { remove(); }, this));
    mMenu->addItem(AppKit::MenuItem::separator());
    mMenu->addItem(item(
        "Clear", 0, [this] { clear(); }, this));
    mTableView->setMenu(mMenu.get());

    auto button = [content](const std::string& title, float x, std::function<void()> action) {
        auto* made = new AppKit::Button(Rect(x, 8, 80, 28));
        made->setTitle(Foundation::localizedString(title));
        made->setAction([action](AppKit::Button&) { action(); });
        content->addSubview(made);
    };
    button("Open", 8, [this] { open(); });
    button("Remove", 96, [this] { remove(); });
    button("Clear", 272, [this] { clear(); });

    mWindow->center();
    mWindow->setFrameAutosaveName(kAutosaveName);
    auto& center = Foundation::NotificationCenter::defaultCenter();
    mShowObserver = center.addObserver(
        kSRHistoryShow, nullptr,
        Foundation::NotificationCenter::onMainThread([this](const auto&) { showHistory(); }));
    mAddObserver = center.addObserver(
        SR_Add_File_History, nullptr,
        Foundation::NotificationCenter::onMainThread(
            [this](const Foundation::Notification& n) { handleAddToHistoryNotification(n); }));
}

void SRHistoryController::finishedLoading() {
    mModel.load();
    reload();
    showNewest();
    if (mDefaults.boolForKey(kVisibleKey)) {
        showHistory();
    }
}

void SRHistoryController::onQuit() {
    if (mModel.isLoaded()) {
        mModel.save(); // an unloaded history would overwrite what is stored with nothing
    }
    mDefaults.setObject(kVisibleKey, mWindow != nullptr && mWindow->isVisible());
}

void SRHistoryController::showHistory() {
    reload();
    if (mWindow) {
        mWindow->makeKeyAndOrderFront();
    }
    showNewest();
}

// The newest entry is the last row: it is the one the user looks for, so it is brought into
// view whenever the window is shown or an entry arrives.
void SRHistoryController::showNewest() {
    if (mTableView && mModel.count() > 0) {
        mTableView->scrollRowToVisible(int(mModel.count()) - 1);
    }
}

bool SRHistoryController::addRecordingToHistory(const Foundation::Dictionary& entry) {
    mModel.load();
    bool added = mModel.addRecordingToHistory(&entry);
    if (added) {
        mModel.save();
    }
    reload();
    showNewest();
    return added;
}

bool SRHistoryController::addRecordingFileToHistory(const std::string& path) {
    return addRecordingToHistory(Foundation::Dictionary{{SR_File_Path, path}});
}

void SRHistoryController::handleAddToHistoryNotification(const Foundation::Notification& n) {
    mModel.load();
    mModel.addRecordingToHistory(&n.userInfo());
    mModel.save();
    reload();
    showNewest();
}

std::optional<Foundation::Dictionary> SRHistoryController::mostRecentEntry() const {
    if (mModel.count() == 0) {
        return std::nullopt;
    }
    return mModel.entryAtIndex(mModel.count() - 1);
}

void SRHistoryController::showInFinder() {
    if (mTableView == nullptr) {
        return;
    }
    int row = mTableView->selectedRow();
    if (row >= 0) {
        mModel.showInFinder(std::size_t(row));
    }
}

void SRHistoryController::open() {
    if (mTableView == nullptr) {
        return;
    }
    for (int row : mTableView->selectedRowIndexes()) {
        const SRHistoryModel::OpenResult result = mModel.open(std::size_t(row));
        if (result != SRHistoryModel::OpenResult::Opened) {
            cannotOpen(std::size_t(row), result);
            return; // one message at a time; the rest stay selected
        }
    }
}

void SRHistoryController::cannotOpen(std::size_t row, SRHistoryModel::OpenResult result) {
    const Foundation::Value* stored = mModel.entryAtIndex(row).find(SR_File_Path);
    const std::string path = stored && stored->string() ? *stored->string() : std::string();
    const std::string name = path.substr(path.rfind('/') + 1);
    auto alert = std::make_shared<AppKit::Alert>();
    alert->setMessageText(Foundation::localizedString("The Recording Could Not Be Opened"));
    const std::string reason =
        result == SRHistoryModel::OpenResult::FileMissing
            ? Foundation::localizedString("The file is no longer where it was saved:")
            : Foundation::localizedString(
                  "No application on this computer opens files of its type. The file is at");
    alert->setInformativeText("\u201C" + name + "\u201D \u2014 " + reason + " " + path);
    alert->addButton(Foundation::localizedString("OK"));
    mOpenAlert = alert;
    mWindow->makeKeyAndOrderFront();
    alert->beginSheetModalForWindow(*mWindow, [](int) {});
}


void SRHistoryController::remove() {
    if (mTableView == nullptr) {
        return;
    }
    auto rows = mTableView->selectedRowIndexes();
    if (rows.empty()) {
        return;
    }
    int n = 0;
    for (int row : rows) {
        mModel.remove(std::size_t(row - n)); // each removal moves the later rows up by one
        ++n;
    }
    mModel.save();
    mTableView->deselectAll();
    reload();
}

void SRHistoryController::clear() {
    mModel.clear();
    mModel.save();
    reload();
}

bool SRHistoryController::validateMenuItem(AppKit::MenuItem& item) {
    int selected = mTableView ? mTableView->numberOfSelectedRows() : 0;
    switch (item.tag()) {
    case kShowInFinderTag:
        return selected == 1;
    case kOpenTag:
    case kRemoveTag:
        return selected >= 1;
    default:
        return true;
    }
}

int SRHistoryController::numberOfRows(AppKit::TableView&) {
    return int(mModel.count());
}

AppKit::CellValue SRHistoryController::objectValue(AppKit::TableView&, const std::string& column,
                                                   int row) {
    if (row < 0 || std::size_t(row) >= mModel.count()) {
        return std::string("Error");
    }
    if (column == "ICON") {
        return mModel.getIcon(std::size_t(row));
    }
    if (column == "DESCRIPTION") {
        return mModel.getDesc(std::size_t(row));
    }
    return std::string("Error!");
}

bool SRHistoryController::shouldEdit(AppKit::TableView&, const std::string& column, int) {
    if (column == "ICON") {
        open();
    }
    return false;
}

void SRHistoryController::reload() {
    if (mTableView) {
        mTableView->reloadData();
    }
}
