#include "tests/platform/AppKit/AppKitTestSupport.h"

#include "AppKit/Application.h"
#include "Foundation/Calendar.h"
#include "Foundation/Clock.h"
#include "Foundation/NotificationCenter.h"
#include "Application/SRErrorLogController.h"
#include "Application/SRLogRouter.h"
#include "Application/SRNotificationNames.h"
#include "Application/VXErrorAlerts.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMessageBox>
#include <QTableView>
#include <gtest/gtest.h>
#include <thread>

using namespace AppKit;

namespace {

constexpr double kLoggedAt = 788000000.0; // 2025-12-20, seconds since the reference date

class ErrorLogTest : public testing::Test, protected AppFixtureBase {
protected:
    ErrorLogTest() { log.awakeFromNib(); }
    ~ErrorLogTest() override { Foundation::setProcessClock(nullptr); }

    std::string messageCell(int row) {
        auto value = log.objectValue(*log.tableView(), "MESSAGE", row);
        auto* text = std::get_if<AttributedString>(&value);
        return text ? text->string() : "(not styled text)";
    }
    std::shared_ptr<Image> imageCell(int row) {
        auto value = log.objectValue(*log.tableView(), "IMAGE", row);
        auto* image = std::get_if<std::shared_ptr<Image>>(&value);
        return image ? *image : nullptr;
    }

    std::shared_ptr<Foundation::VirtualClock> clock =
        std::make_shared<Foundation::VirtualClock>(kLoggedAt);
    Foundation::UserDefaults defaults{"errorlog-test"};
    SRErrorLogController log{defaults};
    SRLogRouter router{log};
    Window other{Rect(0, 0, 100, 100), kTitledWindowMask};
};

// A long message is shown whole: its row grows to the wrapped text, also after the window (and
// so the column) narrows; a short one keeps the row of the icon.
TEST_F(ErrorLogTest, ALongMessageIsShownWholeAtAnyWidth) {
    std::string path = "/home/someone/Desktop/Sonarel Pro Recordings/Interviews";
    const std::string longMessage = "The recording could not be moved to its folder. It is on the "
                                    "Desktop as " +
                                    path +
                                    "/Sonarel Pro recording 2.aifc, "
                                    "where it stays until it is moved by hand.";
    log.logError("Short", "A line.", nullptr);
    log.logError("Could Not Save", longMessage, nullptr);
    TableView& table = *log.tableView();
    QTableView* qt = table.qtTable();
    for (int width : {480, 300}) {
        log.window()->setFrame(Rect(0, 0, float(width), 300), true);
        QCoreApplication::processEvents();
        auto value = log.objectValue(table, "MESSAGE", 1);
        const float needed =
            std::get<AttributedString>(value).heightForWidth(float(qt->columnWidth(1) - 6));
        EXPECT_GE(table.heightOfRow(1), needed) << "cut at a width of " << width;
        EXPECT_GT(table.heightOfRow(1), 48.0f) << width;
        EXPECT_EQ(table.heightOfRow(0), 48.0f) << width;
    }
}

struct KindCase {
    const char* name;
    SRLogRouter::Kind kind;
    const char* icon;
};

class ErrorLogKindTest : public ErrorLogTest, public testing::WithParamInterface<KindCase> {};

TEST_P(ErrorLogKindTest, AnEntryShowsTitleMessageDateAndIconAndComesForward) {
    Foundation::setProcessClock(clock);
    router.log(GetParam().kind, "KEXT not Found.  Unable to Record from Mac Audio",
               "Re-install Sonarel Pro in order to record from Mac Audio");
    ASSERT_EQ(log.tableView()->numberOfRows(), 1);
    std::string date =
        Foundation::Calendar::format(Foundation::Date(kLoggedAt), "%Y-%m-%d %H:%M:%S %z");
    EXPECT_EQ(messageCell(0), "KEXT not Found.  Unable to Record from Mac Audio\n"
                              "Re-install Sonarel Pro in order to record from Mac Audio - " +
                                  date);
    auto icon = imageCell(0);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->name(), GetParam().icon);
    EXPECT_EQ(icon->size(), (Size{32, 32}));
    EXPECT_TRUE(log.window()->isVisible());
    EXPECT_TRUE(log.window()->isKeyWindow());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ErrorLogKindTest,
    testing::Values(KindCase{"Error", SRLogRouter::Kind::Error, "AlertStopIcon"},
                    KindCase{"Warning", SRLogRouter::Kind::Warning, "AlertCautionIcon"},
                    KindCase{"Message", SRLogRouter::Kind::Message, "AlertNoteIcon"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ErrorLogTest, TheNewestEntryIsTheLastRowAndScrolledIntoView) {
    for (int i = 0; i < 40; ++i) {
        router.logError("Title " + std::to_string(i), "Message");
    }
    log.window()->orderFront();
    spinEvents();
    EXPECT_EQ(log.tableView()->numberOfRows(), 40);
    EXPECT_EQ(messageCell(39).substr(0, 9), "Title 39\n");
    EXPECT_TRUE(log.tableView()->isRowVisible(39));
    EXPECT_FALSE(log.tableView()->isRowVisible(0));
}

TEST_F(ErrorLogTest, TheListFollowsTheWindowAndShowsItsNewestEntryWhole) {
    log.window()->orderFront();
    // A list height that is no multiple of the row height leaves part of a row over.
    const Rect f = log.window()->frame();
    log.window()->setFrame(Rect(f.origin.x, f.origin.y, 600, 333));
    spinEvents();
    EXPECT_EQ(log.tableView()->frame().size, (Size{600, 333 - 44}));
    EXPECT_EQ(log.clearButton()->frame().origin.x, 600 - (480 - 380)) << "not at the right";
    for (int i = 0; i < 12; ++i) {
        router.logError("Title " + std::to_string(i), "Message");
    }
    spinEvents();
    QTableView* table = log.tableView()->qtTable();
    const QRect last = table->visualRect(table->model()->index(11, 1));
    EXPECT_TRUE(table->viewport()->rect().contains(last)) << "the newest entry is cut off";
}

TEST_F(ErrorLogTest, ClearEmptiesTheTableAndTheNextEntryIsRowZero) {
    router.logError("First", "one");
    router.logError("Second", "two");
    log.clearButton()->performClick();
    EXPECT_EQ(log.tableView()->numberOfRows(), 0);
    router.logWarning("Third", "three");
    ASSERT_EQ(log.tableView()->numberOfRows(), 1);
    EXPECT_EQ(messageCell(0).substr(0, 6), "Third\n");
}

TEST_F(ErrorLogTest, TheLogIsBoundedAndTheOldestEntriesGo) {
    std::size_t total = SRErrorLogModel::kMaxEntries + 5;
    for (std::size_t i = 0; i < total; ++i) {
        log.logError("Entry " + std::to_string(i), "m", nullptr);
    }
    EXPECT_EQ(log.model().count(), SRErrorLogModel::kMaxEntries);
    EXPECT_EQ(log.model().title(0), "Entry 5");
    EXPECT_EQ(log.model().title(SRErrorLogModel::kMaxEntries - 1),
              "Entry " + std::to_string(total - 1));
}

TEST_F(ErrorLogTest, ABurstTakesTheKeyboardAtMostOnceASecond) {
    Foundation::setProcessClock(clock);
    router.logError("First", "m");
    EXPECT_TRUE(log.window()->isKeyWindow());
    other.makeKeyAndOrderFront();
    clock->advance(0.5);
    router.logError("Second", "m");
    EXPECT_TRUE(other.isKeyWindow()) << "the log took the keyboard twice within a second";
    log.window()->orderOut();
    clock->advance(0.2);
    router.logError("Third", "m");
    EXPECT_TRUE(log.window()->isVisible()) << "a closed log stayed closed";
    EXPECT_FALSE(log.window()->isKeyWindow());
    clock->advance(0.3);
    router.logError("Fourth", "m");
    EXPECT_TRUE(log.window()->isKeyWindow());
    EXPECT_EQ(log.model().count(), 4u);
}

TEST_F(ErrorLogTest, EntriesFromAnotherThreadAreLoggedOnTheMainThread) {
    std::thread worker([this] { router.logError("From the encoder", "disk full"); });
    worker.join();
    EXPECT_TRUE(spinUntil([&] { return log.model().count() == 1; }));
    EXPECT_EQ(log.model().title(0), "From the encoder");
}

struct VisibilityCase {
    const char* name;
    bool openAtQuit;
};

class ErrorLogVisibilityTest : public ErrorLogTest,
                               public testing::WithParamInterface<VisibilityCase> {};

TEST_P(ErrorLogVisibilityTest, VisibilityIsStoredAtQuitAndRestoredAtLaunchWithoutTheKeyboard) {
    if (GetParam().openAtQuit) {
        log.showLog();
    }
    Foundation::NotificationCenter::defaultCenter().post(kApplicationWillTerminateNotification);
    EXPECT_EQ(defaults.boolForKey("SRErrorLogVisible"), GetParam().openAtQuit);

    SRErrorLogController next(defaults);
    next.awakeFromNib();
    other.makeKeyAndOrderFront();
    Foundation::NotificationCenter::defaultCenter().post(
        kApplicationDidFinishLaunchingNotification);
    EXPECT_EQ(next.window()->isVisible(), GetParam().openAtQuit);
    EXPECT_FALSE(next.window()->isKeyWindow());
}

INSTANTIATE_TEST_SUITE_P(States, ErrorLogVisibilityTest,
                         testing::Values(VisibilityCase{"Open", true},
                                         VisibilityCase{"Closed", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ErrorLogTest, ShowNotificationBringsTheLogForward) {
    Foundation::NotificationCenter::defaultCenter().post(kSRShowErrorLog);
    EXPECT_TRUE(log.window()->isVisible());
    EXPECT_TRUE(log.window()->isKeyWindow());
}

TEST_F(ErrorLogTest, TheDrawnTableShowsTheIconOfTheEntry) {
    router.logError("Title", "Message");
    log.window()->orderFront();
    spinEvents();
    QImage shot = log.tableView()->qtTable()->viewport()->grab().toImage();
    QColor background = shot.pixelColor(2, 2);
    int marked = 0;
    for (int y = 4; y < 36; ++y) {
        for (int x = 6; x < 38; ++x) {
            marked += shot.pixelColor(x, y) != background ? 1 : 0;
        }
    }
    EXPECT_GT(marked, 100) << "nothing drawn where the icon belongs";
}

struct AlertTextCase {
    const char* name;
    std::string text;
    std::string expected;
};

class AlertTextTest : public testing::TestWithParam<AlertTextCase> {};

TEST_P(AlertTextTest, TextsAreBuiltAsTheyStand) {
    EXPECT_EQ(GetParam().text, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, AlertTextTest,
    testing::Values(AlertTextCase{"Error", VXErrorUtils::errorText(-43, 12, "M"),
                                  "Error: -43 M line: 12"},
                    AlertTextCase{"ErrorNoMessage", VXErrorUtils::errorText(7, 1, std::nullopt),
                                  "Error: 7  line: 1"},
                    AlertTextCase{"Null", VXErrorUtils::nullText(12, "%s"), "NULL: %s line: 12"},
                    AlertTextCase{"NullNoMessage", VXErrorUtils::nullText(12, std::nullopt),
                                  "NULL:  line: 12"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ErrorLogTest, ReportsWithNothingWrongShowNothing) {
    int dummy = 0;
    VXErrorUtils::reportError(0, 12, "M");
    VXErrorUtils::reportNull(&dummy, 12, "M");
    EXPECT_EQ(app->modalDepth(), 0);
}

TEST_F(ErrorLogTest, QuitInTheErrorAlertTerminatesTheApplication) {
    QString shown;
    whenModal([&](QWidget* modal) {
        shown = static_cast<QMessageBox*>(modal)->informativeText();
        for (auto* button : modal->findChildren<QAbstractButton*>()) {
            if (button->text() == "Quit") {
                button->click();
            }
        }
    });
    VXErrorUtils::reportError(-43, 12, "M");
    EXPECT_EQ(shown, "Error: -43 M line: 12");
    EXPECT_TRUE(app->hasTerminated());
}

} // namespace
