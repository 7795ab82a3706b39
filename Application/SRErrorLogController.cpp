#include "SRErrorLogController.h"

#include "AppKit/Application.h"
#include "Foundation/LocalizedString.h"
#include "SRNotificationNames.h"

namespace {

constexpr const char* kVisibleKey = "SRErrorLogVisible";
constexpr const char* kAutosaveName = "SRErrorLogWindow";

} // namespace

SRErrorLogController::SRErrorLogController(Foundation::UserDefaults& defaults)
    : mDefaults(defaults) {
    auto& center = Foundation::NotificationCenter::defaultCenter();
    mLaunchObserver = center.addObserver(AppKit::kApplicationDidFinishLaunchingNotification,
                                         nullptr, [this](const auto&) { finishedLoading(); });
    mQuitObserver = center.addObserver(AppKit::kApplicationWillTerminateNotification, nullptr,
                                       [this](const auto&) { onQuit(); });
}

SRErrorLogController::~SRErrorLogController() = default;

void SRErrorLogController::awakeFromNib() {
    using AppKit::Rect;
    mErrorLogWindow = std::make_unique<AppKit::Window>(
        Rect(0, 0, 480, 300), AppKit::kTitledWindowMask | AppKit::kClosableWindowMask |
                                  AppKit::kMiniaturizableWindowMask | AppKit::kResizableWindowMask);
    mErrorLogWindow->setTitle(Foundation::localizedString("Error Log"));
    mErrorLogWindow->setClosesOnEscape(true);
    AppKit::View* content = mErrorLogWindow->contentView();

    mTableView = new AppKit::TableView(Rect(0, 44, 480, 256));
    mTableView->addColumn({"IMAGE", "", 44});
    mTableView->addColumn({"MESSAGE", "", 420});
    mTableView->setHeaderVisible(false);
    // At least the icon and two lines; a long message makes its row as tall as it needs.
    mTableView->setRowHeightFitsContents(48);
    mTableView->setDataSource(this);
    // The list takes up every change of the window's size; the button stays at the bottom right.
    mTableView->setAutoresizingMask(AppKit::kViewWidthSizable | AppKit::kViewHeightSizable);
    content->addSubview(mTableView);

    mClearButton = new AppKit::Button(Rect(380, 8, 88, 28));
    mClearButton->setTitle(Foundation::localizedString("Clear"));
    mClearButton->setAction([this](AppKit::Button&) { clearLog(); });
    mClearButton->setAutoresizingMask(AppKit::kViewMinXMargin);
    content->addSubview(mClearButton);

    mErrorLogWindow->center();
    mErrorLogWindow->setFrameAutosaveName(kAutosaveName);
    mShowObserver = Foundation::NotificationCenter::defaultCenter().addObserver(
        kSRShowErrorLog, nullptr,
        Foundation::NotificationCenter::onMainThread([this](const auto&) { showLog(); }));
}

void SRErrorLogController::finishedLoading() {
    if (mErrorLogWindow && mDefaults.boolForKey(kVisibleKey)) {
        mErrorLogWindow->orderFront();
        showNewest();
    }
}

void SRErrorLogController::onQuit() {
    mDefaults.setBool(kVisibleKey, mErrorLogWindow != nullptr && mErrorLogWindow->isVisible());
}

void SRErrorLogController::showLog() {
    if (mErrorLogWindow) {
        mErrorLogWindow->makeKeyAndOrderFront();
        showNewest();
    }
}

void SRErrorLogController::showNewest() {
    if (mTableView && mModel.count() > 0) {
        mTableView->scrollRowToVisible(int(mModel.count()) - 1);
    }
}

void SRErrorLogController::clearLog() {
    mModel.clear();
    if (mTableView) {
        mTableView->reloadData();
    }
}

void SRErrorLogController::logError(const std::string& title, const std::string& message,
                                    std::shared_ptr<AppKit::Image> image,
                                    std::optional<Foundation::Date> loggedAt) {
    const Foundation::Date now = Foundation::Date::now();
    mRaiseOnLog = mModel.append(title, message, std::move(image), now, loggedAt.value_or(now));
    if (mTableView) {
        mTableView->reloadData();
        showNewest();
    }
    if (mErrorLogWindow == nullptr) {
        return;
    }
    if (mRaiseOnLog) {
        showLog();
    } else if (!mErrorLogWindow->isVisible()) {
        mErrorLogWindow->orderFront(); // shown again, but the keyboard stays where it is
        showNewest();
    }
}

AppKit::TextAttributes SRErrorLogController::titleAttributes() {
    return AppKit::TextAttributes{AppKit::Font::named("Helvetica", 13, true)};
}

AppKit::TextAttributes SRErrorLogController::messageAttributes() {
    return AppKit::TextAttributes{AppKit::Font::named("Helvetica", 11, false)};
}

int SRErrorLogController::numberOfRows(AppKit::TableView&) {
    return int(mModel.count());
}

AppKit::CellValue SRErrorLogController::objectValue(AppKit::TableView&, const std::string& column,
                                                    int row) {
    if (row < 0 || std::size_t(row) >= mModel.count()) {
        return std::string("ERROR");
    }
    if (column == "IMAGE") {
        return mModel.image(std::size_t(row));
    }
    if (column == "MESSAGE") {
        AppKit::AttributedString text(mModel.title(std::size_t(row)) + "\n", titleAttributes());
        text.append(mModel.message(std::size_t(row)), messageAttributes());
        return text;
    }
    return std::string("ERROR");
}
