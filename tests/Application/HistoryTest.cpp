#include "tests/platform/AppKit/AppKitTestSupport.h"

#include "AppKit/Application.h"
#include "Foundation/Calendar.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "Foundation/Value.h"
#include "Application/SRHistoryController.h"
#include "Application/SRNotificationNames.h"
#include "Utils/SRiTunesCommands.h"

#include <QTableView>
#include <filesystem>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>

using namespace AppKit;
using Foundation::Dictionary;

namespace {

// The desktop's file handling, with the file manager, the player and the default applications
// replaced by a record of what was asked of them.
class RecordingEnvironment : public SRHistoryEnvironment {
public:
    std::vector<std::string> revealed, opened;
    std::vector<std::int64_t> played;
    void reveal(const std::string& path) override { revealed.push_back(path); }
    bool open(const std::string& path) override {
        opened.push_back(path);
        return opens;
    }
    bool opens = true; // false: no application opens the type
    void playTrack(std::int64_t id) override { played.push_back(id); }
    std::string formatDate(Foundation::Date) override { return "12/19/26 01:00 AM"; }
    std::optional<std::string> resolvePath(const std::string& path) override {
        ++resolved;
        return SRHistoryEnvironment::resolvePath(path);
    }
    int resolved = 0;
    std::optional<SRHistoryFileInfo> fileInfo(const std::string& resolvedPath) override {
        ++fileInfoCalls;
        return SRHistoryEnvironment::fileInfo(resolvedPath);
    }
    std::size_t fileInfoCalls = 0;
};

class HistoryTest : public testing::Test, protected AppFixtureBase {
protected:
    HistoryTest() { controller->awakeFromNib(); }

    Dictionary fileEntry(const std::string& name, std::size_t bytes = 10) {
        home.writeFile("Music/" + name, bytes);
        return Dictionary{{SR_File_Path, home.file("Music/" + name)}};
    }
    std::vector<std::string> names(SRHistoryController& c) {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < c.model().count(); ++i) {
            std::string desc = c.model().getDesc(i).string();
            out.push_back(desc.substr(0, desc.find('\n')));
        }
        return out;
    }
    void launch() {
        Foundation::NotificationCenter::defaultCenter().post(
            kApplicationDidFinishLaunchingNotification);
    }
    // What a later start of the application reads from disk.
    std::unique_ptr<SRHistoryController> restart() {
        reread = std::make_unique<Foundation::UserDefaults>("history-test");
        auto next = std::make_unique<SRHistoryController>(*reread, environment);
        next->awakeFromNib();
        return next;
    }
    std::size_t storedCount() {
        Foundation::UserDefaults disk("history-test");
        auto stored = disk.arrayForKey("HistoryEntries");
        return stored ? stored->size() : 0;
    }

    RecordingEnvironment environment;
    Foundation::UserDefaults defaults{"history-test"};
    std::unique_ptr<Foundation::UserDefaults> reread;
    std::unique_ptr<SRHistoryController> controller =
        std::make_unique<SRHistoryController>(defaults, environment);
};

TEST_F(HistoryTest, RemovingRowsTwoAndFiveAndRestartingKeepsTheRest) {
    launch();
    for (int i = 0; i < 7; ++i) {
        ASSERT_TRUE(
            controller->addRecordingToHistory(fileEntry("take" + std::to_string(i) + ".aiff")));
    }
    controller->tableView()->selectRowIndexes({2, 5}, false);
    controller->remove();
    std::vector<std::string> expected = {"take0.aiff", "take1.aiff", "take3.aiff", "take4.aiff",
                                         "take6.aiff"};
    EXPECT_EQ(names(*controller), expected);
    EXPECT_EQ(controller->tableView()->numberOfRows(), 5);

    controller.reset();
    auto next = restart();
    launch();
    EXPECT_EQ(names(*next), expected);
    EXPECT_EQ(next->mostRecentEntry(), fileEntry("take6.aiff"));
}

TEST_F(HistoryTest, EachChangeIsOnDiskAtOnce) {
    launch();
    controller->addRecordingToHistory(fileEntry("a.aiff"));
    EXPECT_EQ(storedCount(), 1u) << "a crash now would lose the recording's entry";
    controller->tableView()->selectRowIndexes({0}, false);
    controller->remove();
    EXPECT_EQ(storedCount(), 0u);
}

TEST_F(HistoryTest, TheHundredAndFirstEntryDropsTheOldest) {
    launch();
    for (int i = 0; i <= 100; ++i) {
        // Appended: GCC 12 at -O3 falsely warns (-Wrestrict) on "t" + a temporary string.
        controller->addRecordingToHistory(
            fileEntry(std::string("t").append(std::to_string(i)) + ".aiff"));
    }
    EXPECT_EQ(controller->model().count(), 100u);
    EXPECT_EQ(names(*controller).front(), "t1.aiff");
    EXPECT_EQ(names(*controller).back(), "t100.aiff");
    EXPECT_EQ(storedCount(), 100u);
}

// A stored history far longer than the application ever writes (another program's) is read
// only as far as its newest entries, and written back bounded.
TEST_F(HistoryTest, AHugeStoredHistoryIsReadOnlyAtItsNewestEndAndStoredBounded) {
    controller.reset();
    Foundation::Array stored;
    const Dictionary old = fileEntry("old.aiff");
    for (std::size_t i = 0; i < 300000; ++i) {
        stored.emplace_back(old);
    }
    for (int i = 0; i < 3; ++i) {
        stored.emplace_back(fileEntry("new" + std::to_string(i) + ".aiff"));
    }
    defaults.setObject("HistoryEntries", Foundation::Value(std::move(stored)));
    ASSERT_TRUE(defaults.synchronize());
    auto next = restart();
    launch();
    EXPECT_EQ(next->model().count(), SRHistoryModel::kMaxEntries);
    EXPECT_EQ(names(*next).back(), "new2.aiff");
    // Far fewer looked at than stored: every entry read asks for its file.
    EXPECT_LE(environment.fileInfoCalls, SRHistoryModel::kMaxEntriesRead + 10);
    Foundation::NotificationCenter::defaultCenter().post(kApplicationWillTerminateNotification);
    EXPECT_EQ(storedCount(), SRHistoryModel::kMaxEntries);
}

// The newest entry is the last row: shown, or added while the window is up, it is in view, and
// the list takes up an enlarged window.
TEST_F(HistoryTest, TheNewestEntryIsInViewAndTheListFollowsTheWindow) {
    launch();
    for (int i = 0; i < 20; ++i) {
        controller->addRecordingToHistory(
            fileEntry(std::string("t").append(std::to_string(i)) + ".aiff"));
    }
    Foundation::NotificationCenter::defaultCenter().post(kSRHistoryShow);
    AppKit::TableView& table = *controller->tableView();
    EXPECT_TRUE(table.isRowVisible(19)) << "the newest entry is below the fold";
    controller->addRecordingToHistory(fileEntry("newest.aiff"));
    EXPECT_TRUE(table.isRowVisible(20)) << "an entry added while shown is below the fold";
    const float before = table.frame().size.height;
    AppKit::Rect frame = controller->window()->frame();
    frame.size.height += 200;
    controller->window()->setFrame(frame, true);
    EXPECT_NEAR(table.frame().size.height, before + 200, 1.0f);
}

TEST_F(HistoryTest, AStoredEntryWhoseFileIsGoneIsDroppedAtLaunch) {
    launch();
    controller->addRecordingToHistory(fileEntry("kept.aiff"));
    controller->addRecordingToHistory(fileEntry("deleted.aiff"));
    controller.reset();
    std::filesystem::remove(home.file("Music/deleted.aiff"));
    auto next = restart();
    launch();
    EXPECT_EQ(names(*next), std::vector<std::string>{"kept.aiff"});
    Foundation::NotificationCenter::defaultCenter().post(kApplicationWillTerminateNotification);
    EXPECT_EQ(storedCount(), 1u);
}

TEST_F(HistoryTest, ALongStoredListKeepsItsNewestUsableEntriesAndLooksAtNoOthers) {
    // 300 stored entries (as another build might have left), the newest 50 of them gone.
    Foundation::Array stored;
    for (int i = 0; i < 300; ++i) {
        const std::string name = std::string("t").append(std::to_string(i)) + ".aiff";
        stored.emplace_back(fileEntry(name));
        if (i >= 250) {
            std::filesystem::remove(home.file("Music/" + name));
        }
    }
    defaults.setObject("HistoryEntries", Foundation::Value(std::move(stored)));
    defaults.synchronize();
    controller.reset();
    auto next = restart();
    environment.resolved = 0;
    Foundation::NotificationCenter::defaultCenter().post(SR_Add_File_History, nullptr,
                                                         fileEntry("copied.aiff"));
    const auto shown = names(*next);
    ASSERT_EQ(shown.size(), 100u);
    EXPECT_EQ(shown.front(), "t151.aiff");
    EXPECT_EQ(shown[98], "t249.aiff");
    EXPECT_EQ(shown.back(), "copied.aiff");
    // The gone ones, the hundred read before the new entry came, and the new one.
    EXPECT_LE(environment.resolved, 50 + 100 + 1) << "entries that are not kept were read";
}

TEST_F(HistoryTest, AnEntryByNotificationBeforeLaunchComesAfterTheStoredOnes) {
    launch();
    controller->addRecordingToHistory(fileEntry("stored.aiff"));
    controller.reset();
    auto next = restart();
    Foundation::NotificationCenter::defaultCenter().post(SR_Add_File_History, nullptr,
                                                         fileEntry("copied.aiff"));
    EXPECT_EQ(names(*next), (std::vector<std::string>{"stored.aiff", "copied.aiff"}));
    launch();
    EXPECT_EQ(next->model().count(), 2u) << "launching loaded the stored entries twice";
}

TEST_F(HistoryTest, EntriesThatCannotBeUsedAreNotAdded) {
    launch();
    EXPECT_FALSE(controller->addRecordingToHistory(Dictionary{{"SomethingElse", 1}}));
    EXPECT_FALSE(
        controller->addRecordingToHistory(Dictionary{{SR_File_Path, home.file("none.aiff")}}));
    EXPECT_FALSE(controller->mostRecentEntry().has_value());
}

TEST_F(HistoryTest, ATrackEntryPlaysInsteadOfShowingAFile) {
    launch();
    Dictionary track{{SR_iTunes_Track_DB_ID, 4711},
                     {SR_iTunes_Track_Name, "Morning Show"},
                     {SR_iTunes_Track_Date_Added, Foundation::Date(1000)},
                     {SR_iTunes_Track_Size, 2 * 1024 * 1024}};
    ASSERT_TRUE(controller->addRecordingToHistory(track));
    EXPECT_EQ(controller->model().getDesc(0).string(), "Morning Show\n12/19/26 01:00 AM\t2.00M");
    controller->tableView()->selectRowIndexes({0}, false);
    controller->showInFinder();
    EXPECT_EQ(environment.played, std::vector<std::int64_t>{4711});
    EXPECT_TRUE(environment.revealed.empty());
}

// Stored entries come from the defaults file: numbers that fit no 32-bit integer play nothing
// and count as no size.
TEST_F(HistoryTest, StoredTrackNumbersOutsideTheirRangeAreRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        Foundation::Value id, size;
        std::vector<std::int64_t> played;
        const char* sizeText;
    } cases[] = {
        {"Whole", 12, 2048, {12}, "2k"},
        {"Real", 12.75, 4096.5, {12}, "4k"},
        {"NaN", nan, nan, {}, "0k"},
        {"Huge", 1e300, 1e300, {}, "0k"},
        {"Infinite", -inf, inf, {}, "0k"},
        {"JustPast32Bits", 2147483648.0, -2147483649.0, {}, "0k"},
        {"Text", "12", "2048", {}, "0k"},
    };
    launch();
    for (const Case& c : cases) {
        environment.played.clear();
        ASSERT_TRUE(controller->addRecordingToHistory(Dictionary{{SR_iTunes_Track_DB_ID, c.id},
                                                                 {SR_iTunes_Track_Name, "take"},
                                                                 {SR_iTunes_Track_Size, c.size}}))
            << c.name;
        std::size_t last = controller->model().count() - 1;
        EXPECT_EQ(controller->model().getDesc(last).string(), std::string("take\n\t") + c.sizeText)
            << c.name;
        controller->model().open(last);
        controller->model().showInFinder(last);
        std::vector<std::int64_t> twice = c.played;
        twice.insert(twice.end(), c.played.begin(), c.played.end());
        EXPECT_EQ(environment.played, twice) << c.name;
    }
}

TEST_F(HistoryTest, AFileEntryIsShownAndDoubleClickingItsIconOpensTheSelection) {
    launch();
    controller->addRecordingToHistory(fileEntry("one.aiff"));
    controller->addRecordingToHistory(fileEntry("two.aiff"));
    controller->tableView()->selectRowIndexes({1}, false);
    controller->showInFinder();
    EXPECT_EQ(environment.revealed, std::vector<std::string>{home.file("Music/two.aiff")});
    controller->tableView()->selectRowIndexes({0, 1}, false);
    EXPECT_FALSE(controller->shouldEdit(*controller->tableView(), "ICON", 0));
    EXPECT_FALSE(controller->shouldEdit(*controller->tableView(), "DESCRIPTION", 0));
    EXPECT_EQ(environment.opened,
              (std::vector<std::string>{home.file("Music/one.aiff"), home.file("Music/two.aiff")}));
}

// A file that nothing opens, or that is gone, says so with its path instead of doing nothing.
TEST_F(HistoryTest, AFileThatDoesNotOpenIsToldWithItsPath) {
    launch();
    controller->addRecordingToHistory(fileEntry("one.aiff"));
    controller->addRecordingToHistory(fileEntry("two.aiff"));
    controller->tableView()->selectRowIndexes({1}, false);
    controller->open();
    EXPECT_EQ(controller->openAlert(), nullptr);
    environment.opens = false;
    controller->open();
    ASSERT_NE(controller->openAlert(), nullptr);
    const std::string told = controller->openAlert()->box()->informativeText().toStdString();
    EXPECT_NE(told.find("No application"), std::string::npos) << told;
    EXPECT_NE(told.find(home.file("Music/two.aiff")), std::string::npos) << told;
    EXPECT_EQ(controller->openAlert()->box()->text().toStdString(),
              "The Recording Could Not Be Opened");
}

TEST_F(HistoryTest, AFileThatIsGoneIsToldWithItsPath) {
    launch();
    controller->addRecordingToHistory(fileEntry("one.aiff"));
    std::filesystem::remove(home.file("Music/one.aiff"));
    controller->tableView()->selectRowIndexes({0}, false);
    controller->open();
    const std::string gone = controller->openAlert()->box()->informativeText().toStdString();
    EXPECT_NE(gone.find("no longer"), std::string::npos) << gone;
    EXPECT_NE(gone.find(home.file("Music/one.aiff")), std::string::npos) << gone;
}

TEST_F(HistoryTest, TheDescriptionIsTheNameOverDateAndSize) {
    launch();
    controller->addRecordingToHistory(fileEntry("take.aiff", 1049600));
    const AttributedString& desc = controller->model().getDesc(0);
    EXPECT_EQ(desc.string(), "take.aiff\n12/19/26 01:00 AM\t1.00M");
    ASSERT_EQ(desc.runs().size(), 2u);
    EXPECT_EQ(desc.runs()[0].attributes, SRHistoryModel::fileNameAttrs());
    EXPECT_TRUE(desc.runs()[0].attributes.font.bold);
    EXPECT_EQ(desc.runs()[1].attributes.color, (Color{0.2f, 0.2f, 0.2f, 1}));
    auto cell = controller->objectValue(*controller->tableView(), "REVEAL", 0);
    EXPECT_EQ(std::get<std::string>(cell), "Error!");
    auto beyond = controller->objectValue(*controller->tableView(), "ICON", 5);
    EXPECT_EQ(std::get<std::string>(beyond), "Error");
}

struct SizeCase {
    const char* name;
    std::uint64_t bytes;
    const char* text;
};

class HistorySizeTest : public testing::TestWithParam<SizeCase> {};

TEST_P(HistorySizeTest, SizesReadAsKilobytesOrMegabytes) {
    EXPECT_EQ(SRHistoryModel::sizeText(GetParam().bytes), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, HistorySizeTest,
    testing::Values(SizeCase{"Zero", 0, "0k"}, SizeCase{"Small", 500, "0k"},
                    SizeCase{"ExactlyAMegabyte", 1048576, "1024k"},
                    SizeCase{"JustOverAMegabyte", 1049600, "1.00M"},
                    SizeCase{"Gigabytes", 5ull * 1024 * 1024 * 1024, "5,120.00M"},
                    SizeCase{"Terabyte", 1024ull * 1024 * 1024 * 1024, "1,048,576.00M"}),
    [](const auto& info) { return std::string(info.param.name); });

struct MenuCase {
    const char* name;
    std::vector<int> selected;
    bool open, show, remove, clear;
};

class HistoryMenuTest : public HistoryTest, public testing::WithParamInterface<MenuCase> {};

TEST_P(HistoryMenuTest, ItemsFollowTheSelection) {
    launch();
    for (const char* name : {"a.aiff", "b.aiff", "c.aiff"}) {
        controller->addRecordingToHistory(fileEntry(name));
    }
    controller->tableView()->selectRowIndexes(GetParam().selected, false);
    controller->menu()->update();
    auto enabled = [&](int tag) { return controller->menu()->itemWithTag(tag)->isEnabled(); };
    EXPECT_EQ(enabled(SRHistoryController::kOpenTag), GetParam().open);
    EXPECT_EQ(enabled(SRHistoryController::kShowInFinderTag), GetParam().show);
    EXPECT_EQ(enabled(SRHistoryController::kRemoveTag), GetParam().remove);
    EXPECT_EQ(enabled(0), GetParam().clear);
}

INSTANTIATE_TEST_SUITE_P(Selections, HistoryMenuTest,
                         testing::Values(MenuCase{"None", {}, false, false, false, true},
                                         MenuCase{"One", {1}, true, true, true, true},
                                         MenuCase{"Two", {0, 2}, true, false, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HistoryTest, VisibilityIsStoredAtQuitAndTheWindowReopensAtLaunch) {
    launch();
    Foundation::NotificationCenter::defaultCenter().post(kSRHistoryShow);
    EXPECT_TRUE(controller->window()->isKeyWindow());
    Foundation::NotificationCenter::defaultCenter().post(kApplicationWillTerminateNotification);
    EXPECT_TRUE(defaults.boolForKey("SRHistoryVisible"));
    defaults.synchronize();
    controller.reset();
    auto next = restart();
    launch();
    EXPECT_TRUE(next->window()->isVisible());
}

TEST_F(HistoryTest, TheRevealButtonIsDrawnAndShowsItsRowsFile) {
    launch();
    controller->addRecordingToHistory(fileEntry("one.aiff"));
    controller->addRecordingToHistory(fileEntry("two.aiff"));
    controller->window()->orderFront();
    spinEvents();
    QTableView* table = controller->tableView()->qtTable();
    QImage shot = table->viewport()->grab().toImage();
    QRect cell = table->visualRect(table->model()->index(0, 2));
    int grey = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
        for (int x = cell.left(); x <= cell.right(); ++x) {
            QColor c = shot.pixelColor(x, y);
            grey += (std::abs(c.red() - 150) < 12 && c.red() == c.blue()) ? 1 : 0;
        }
    }
    EXPECT_GT(grey, 40) << "the reveal button is not drawn";
    emit table->clicked(table->model()->index(1, 2));
    EXPECT_EQ(environment.revealed, std::vector<std::string>{home.file("Music/two.aiff")});
}

TEST_F(HistoryTest, ClearEmptiesTheHistoryOnDisk) {
    launch();
    controller->addRecordingToHistory(fileEntry("a.aiff"));
    controller->clear();
    EXPECT_EQ(controller->model().count(), 0u);
    EXPECT_EQ(storedCount(), 0u);
    EXPECT_FALSE(controller->mostRecentEntry().has_value());
}

// --- entries read back from the defaults file ---

// The desktop's handling, but the real date format.
class FileEnvironment : public SRHistoryEnvironment {
public:
    void playTrack(std::int64_t) override {}
};

Foundation::Value localNoonOn(int year) {
    return Foundation::Value(
        *Foundation::Calendar::dateFromLocalComponents({year, 6, 15, 12, 0, 0, 0, 0}));
}

struct StoredEntryCase {
    const char* name;
    Foundation::Value size, dateAdded;
    const char* description;
};

class HistoryFromFileTest : public HistoryTest,
                            public testing::WithParamInterface<StoredEntryCase> {};

// A track entry written to the defaults file and read at the next launch: sizes that fit no
// 32-bit integer count as 0, dates far from now show as they are, and what no calendar can
// place shows as unknown.
TEST_P(HistoryFromFileTest, ShowsWhatTheFileHolds) {
    defaults.setObject("HistoryEntries", Foundation::Array{Dictionary{
                                             {SR_iTunes_Track_DB_ID, 7},
                                             {SR_iTunes_Track_Name, "take"},
                                             {SR_iTunes_Track_Date_Added, GetParam().dateAdded},
                                             {SR_iTunes_Track_Size, GetParam().size}}});
    ASSERT_TRUE(defaults.synchronize());
    Foundation::UserDefaults disk("history-test");
    FileEnvironment real;
    SRHistoryModel model(disk, real);
    // The user's own format keeps the text the same in every locale.
    auto& standard = Foundation::UserDefaults::standard();
    standard.setObject("NSShortTimeDateFormatString", Foundation::Value("%m/%d/%y %I:%M %p"));
    model.load();
    ASSERT_EQ(model.count(), 1u);
    EXPECT_EQ(model.getDesc(0).string(), GetParam().description);
    standard.removeObject("NSShortTimeDateFormatString");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HistoryFromFileTest,
    testing::Values(
        StoredEntryCase{"Plain", 2048, localNoonOn(2026), "take\n06/15/26 12:00 PM\t2k"},
        StoredEntryCase{"Year9999", 2048, localNoonOn(9999), "take\n06/15/99 12:00 PM\t2k"},
        StoredEntryCase{"Year1", 2048, localNoonOn(1), "take\n06/15/01 12:00 PM\t2k"},
        StoredEntryCase{"Date1e300", 2048, Foundation::Value(Foundation::Date(1e300)),
                        "take\nunknown date\t2k"},
        StoredEntryCase{"DateNaN", 2048, Foundation::Value(Foundation::Date(std::nan(""))),
                        "take\nunknown date\t2k"},
        StoredEntryCase{"DateAsText", 2048, "yesterday", "take\n\t2k"},
        StoredEntryCase{"SizeNaN", std::nan(""), localNoonOn(2026), "take\n06/15/26 12:00 PM\t0k"},
        StoredEntryCase{"SizeInfinite", std::numeric_limits<double>::infinity(), localNoonOn(2026),
                        "take\n06/15/26 12:00 PM\t0k"},
        StoredEntryCase{"Size1e300", 1e300, localNoonOn(2026), "take\n06/15/26 12:00 PM\t0k"},
        StoredEntryCase{"SizeAsData", Foundation::Bytes{1, 2}, localNoonOn(2026),
                        "take\n06/15/26 12:00 PM\t0k"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// The date of an entry is written in the user's own short format when the settings hold one.
TEST(HistoryDateTest, TheUsersShortDateAndTimeFormatWritesTheDate) {
    TestHome home;
    Foundation::UserDefaults::standard().setObject("NSShortTimeDateFormatString",
                                                   Foundation::Value("%Y-%m-%d %H.%M"));
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 4;
    local.tm_mday = 4;
    local.tm_hour = 13;
    local.tm_min = 2;
    local.tm_isdst = -1;
    const auto date = Foundation::Date::fromUnixTime(double(std::mktime(&local)));
    SRHistoryEnvironment environment;
    EXPECT_EQ(environment.formatDate(date), "2026-05-04 13.02");
    Foundation::UserDefaults::standard().removeObject("NSShortTimeDateFormatString");
    EXPECT_NE(environment.formatDate(date), "2026-05-04 13.02")
        << "without a format of the user's the locale's short form is used";
}

} // namespace
