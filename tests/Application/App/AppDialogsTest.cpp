// What the application object brings up besides its windows of the whole run: the new-version
// notice's check, the about box, the timed-recording dialog, the preferences with the session
// editor's tabs, and the platform's named images it and its menus show.
#include "AppFixture.h"

#include "Application/Dialogs/SRAboutBoxController.h"
#include "Application/Dialogs/SRPrefsController.h"
#include "Sessions/Editor/SRFormatTab.h"
#include "Foundation/Clock.h"
#include "Foundation/RunLoop.h"
#include "Foundation/Value.h"
#include "Application/MainWindow/SRMenuController.h"
#include "Application/App/SRLedLevelMeter.h"
#include "SessionModel/SRSession.h"
#include "Application/Views/SREQSlider.h"
#include "Sessions/Views/SRTimedRecordingController.h"

#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>
#include <cmath>

namespace {

using Foundation::RunLoop;
using Foundation::RunLoopMode;
using Strings = std::vector<std::string>;

// The item with that title in the menu or its submenus.
AppKit::MenuItem* findItem(const AppKit::Menu& menu, const std::string& title) {
    for (const auto& item : menu.items()) {
        if (item->title() == title) {
            return item.get();
        }
        if (item->submenu() != nullptr) {
            if (AppKit::MenuItem* found = findItem(*item->submenu(), title)) {
                return found;
            }
        }
    }
    return nullptr;
}

// ---- the new-version check, on the virtual clock ----

class VersionCheckTest : public AppFixture {
protected:
    VersionCheckTest() { start(); }
    ~VersionCheckTest() override {
        // The application's timers go while the clock they were set on is still the clock.
        if (app && app->recController()) {
            app->recController()->applicationWillTerminate();
        }
        app.reset();
        Foundation::setProcessClock(previous);
    }
    void runFor(double seconds, RunLoopMode mode = RunLoopMode::Default) {
        RunLoop::main().runMode(mode, Foundation::Date::now().addingTimeInterval(seconds));
    }
    SRWarningDialog* shownDialog() const {
        SRWarningDialog* dialog = app->versionNotice()->dialog();
        return dialog && dialog->window()->isVisible() ? dialog : nullptr;
    }

    std::shared_ptr<Foundation::VirtualClock> clock =
        std::make_shared<Foundation::VirtualClock>(100);
    std::shared_ptr<Foundation::Clock> previous = Foundation::setProcessClock(clock);
};

TEST_F(VersionCheckTest, TheCheckStartsWithTheMainNibAndFiresOnceWhenTheAnswerIsThere) {
    versionQuery.answer = "2.0";
    runFor(30);
    EXPECT_EQ(versionQuery.looks, 0) << "no check before the main nib has loaded";

    app->awakeFromNib();
    ASSERT_TRUE(app->versionNotice()->isChecking());
    runFor(4.9);
    EXPECT_EQ(versionQuery.looks, 0);
    runFor(0.2);
    EXPECT_EQ(versionQuery.looks, 1);
    ASSERT_NE(shownDialog(), nullptr);
    EXPECT_EQ(shownDialog()->titleField()->stringValue(),
              "A New Version of Sonarel Pro is Available.");
    EXPECT_FALSE(app->versionNotice()->isChecking());

    runFor(60);
    EXPECT_EQ(versionQuery.looks, 1) << "the timer stopped at the answer";
}

TEST_F(VersionCheckTest, TheNoticeShowsTheApplicationsIcon) {
    versionQuery.answer = "2.0";
    app->awakeFromNib();
    runFor(5.1);
    ASSERT_NE(shownDialog(), nullptr);
    const auto& icon = shownDialog()->imageView()->image();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon, app->applicationIconImage());
    EXPECT_EQ(icon->name(), "SRP-icon");
    EXPECT_TRUE(icon->hasPixels());
}

TEST_F(VersionCheckTest, TheCheckWaitsOutAModalPanel) {
    versionQuery.answer = "2.0";
    app->awakeFromNib();
    runFor(20, RunLoopMode::ModalPanel);
    EXPECT_EQ(versionQuery.looks, 0);
    runFor(5.1);
    EXPECT_NE(shownDialog(), nullptr);
}

struct AnswerCase {
    const char* name;
    std::optional<std::string> answer;
    int looksIn30Seconds;
    bool checking;
    bool dialog;
};

class VersionAnswerTest : public VersionCheckTest,
                          public testing::WithParamInterface<AnswerCase> {};

TEST_P(VersionAnswerTest, EveryFiveSecondsUntilAnAnswer) {
    versionQuery.answer = GetParam().answer;
    app->awakeFromNib();
    runFor(30.1);
    EXPECT_EQ(versionQuery.looks, GetParam().looksIn30Seconds);
    EXPECT_EQ(app->versionNotice()->isChecking(), GetParam().checking);
    EXPECT_EQ(shownDialog() != nullptr, GetParam().dialog);
}

INSTANTIATE_TEST_SUITE_P(Answers, VersionAnswerTest,
                         testing::Values(AnswerCase{"None", std::nullopt, 6, true, false},
                                         AnswerCase{"OurOwnVersion", "1.1.3", 1, false, false},
                                         AnswerCase{"ANewerVersion", "1.2.0", 1, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the about box ----

class AboutBoxTest : public AppFixture {
protected:
    AboutBoxTest() {
        start();
        app->awakeFromNib();
        created.clear();
        aboutItem = findItem(app->menuController()->mainMenu(), "About Sonarel Pro");
    }
    AppKit::MenuItem* aboutItem = nullptr;
};

TEST_F(AboutBoxTest, TheMenuItemShowsTheTitleWithTheVersionAndTheMakersPage) {
    ASSERT_NE(aboutItem, nullptr);
    EXPECT_EQ(app->aboutBoxController(), nullptr) << "made on first use";
    ASSERT_TRUE(aboutItem->perform());
    SRAboutBoxController* about = app->aboutBoxController();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->window().isVisible());
    EXPECT_EQ(about->titleField().stringValue(), "Sonarel Pro 1.1.3");
    EXPECT_EQ(about->linkField().stringValue(), kSRMakerWebAddress);
    EXPECT_EQ(about->linkField().url(), std::optional<std::string>(kSRMakerWebAddress));
    EXPECT_EQ(about->tabView().indexOfSelectedTab(), 0);
}

TEST_F(AboutBoxTest, ItIsMadeOnceAndEveryShowStartsAtTheFirstTab) {
    ASSERT_NE(aboutItem, nullptr);
    aboutItem->perform();
    SRAboutBoxController* about = app->aboutBoxController();
    about->tabView().selectTabAtIndex(1);
    about->window().orderOut();
    aboutItem->perform();
    EXPECT_EQ(app->aboutBoxController(), about);
    EXPECT_TRUE(about->window().isVisible());
    EXPECT_EQ(about->tabView().indexOfSelectedTab(), 0);
    EXPECT_EQ(created, Strings{"SRAboutBoxController"});
}

TEST_F(AboutBoxTest, ClickingTheLinkOpensTheMakersPage) {
    Strings opened;
    SRAboutBoxController about(SRAboutBoxController::applicationInfo(),
                               [&](const std::string& url) {
                                   opened.push_back(url);
                                   return true;
                               });
    about.linkField().mouseDown(AppKit::MouseEvent{});
    EXPECT_EQ(opened, Strings{kSRMakerWebAddress});
}

// ---- the timed-recording dialog ----

class TimedRecordingTest : public AppFixture {
protected:
    TimedRecordingTest() {
        start();
        app->awakeFromNib();
        app->finishLaunching();
        created.clear();
        posted.clear();
    }
    // Presses the dialog's button once it runs modally, noting the modal stack then.
    void pressWhenModal(const char* button) {
        whenModal([this, button](QWidget* modal) {
            stackWhileModal = app->modalStack().windows().size();
            auto* push = modal ? modal->findChild<QPushButton*>(button) : nullptr;
            ASSERT_NE(push, nullptr) << button;
            push->click();
        });
    }
    AppKit::MenuItem& timedItem() const {
        AppKit::MenuItem* item = app->menuController()->mainItemWithTag(kSRTagTimedRecording);
        EXPECT_NE(item, nullptr);
        return *item;
    }
    std::size_t stackWhileModal = 0;
};

TEST_F(TimedRecordingTest, TheMenuItemRunsTheDialogModallyAndOkArmsTheRecording) {
    pressWhenModal("okay");
    ASSERT_TRUE(timedItem().perform());
    EXPECT_EQ(created, Strings{"SRTimedRecordingController"});
    EXPECT_EQ(stackWhileModal, 1u);
    EXPECT_TRUE(app->modalStack().windows().empty());
    EXPECT_EQ(postedOf({kSRAppBeginModal, kSRAppEndModal}),
              (Strings{kSRAppBeginModal, kSRAppEndModal}));
    // The entries start as delays, so the recording waits for its start timer.
    EXPECT_EQ(app->currentState(), kpen);
}

TEST_F(TimedRecordingTest, CancelRecordsNothing) {
    pressWhenModal("cancel");
    Foundation::NotificationCenter::defaultCenter().post("SR_Request_Timed_Recording");
    EXPECT_EQ(stackWhileModal, 1u);
    EXPECT_TRUE(app->modalStack().windows().empty());
    EXPECT_EQ(app->currentState(), kidl);
}

TEST_F(TimedRecordingTest, TheDialogIsMadeOnceWithItsWindow) {
    for (int i = 0; i < 2; ++i) {
        pressWhenModal("cancel");
        timedItem().perform();
    }
    SRTimedRecordingController& dialog = app->timedRecordingController();
    EXPECT_EQ(&app->timedRecordingController(), &dialog);
    EXPECT_EQ(created, Strings{"SRTimedRecordingController"});
    EXPECT_EQ(count(kSRAppBeginModal), 2);
}

// ---- the preferences ----

using PreferencesTest = AppFixture;

TEST_F(PreferencesTest, TheEditorsTabsEditTheDefaultSessionAndOkStoresIt) {
    start();
    app->awakeFromNib();
    ASSERT_NE(SRSession::defaultSession(defaults)->fileFormat(), "mp3");
    Strings identifiers, labels;
    bool meters = false, equalizer = false;
    whenModal([&](QWidget*) {
        AppKit::TabView* tabs = app->prefsController()->tabView();
        for (int i = 0; i < tabs->numberOfTabs(); ++i) {
            identifiers.push_back(tabs->identifierAtIndex(i));
            labels.push_back(tabs->qtTabs()->tabText(i).toStdString());
        }
        meters = childrenOfClass<SRLedLevelMeter>(tabs, "leftMeter").size() == 1 &&
                 childrenOfClass<SRLedLevelMeter>(tabs, "rightMeter").size() == 1;
        AppKit::View* effects = tabs->viewAtIndex(tabs->indexOfTabWithIdentifier("EFFECTS"));
        equalizer = effects && childrenOfClass<SREQSlider>(effects).size() == 10;
        auto* format = tabs->findChild<QComboBox*>("formatPopUp");
        ASSERT_NE(format, nullptr);
        const int mp3 = format->findData(int(SRFormatTab::kMP3));
        format->setCurrentIndex(mp3);
        emit format->activated(mp3);
        app->prefsController()->okay();
    });
    Foundation::NotificationCenter::defaultCenter().post(kSRShowPreferences);
    EXPECT_EQ(identifiers, (Strings{"GENERAL", "SOURCE", "SAVING", "FORMAT", "EFFECTS"}));
    EXPECT_EQ(labels, (Strings{"General", "Source", "Saving", "Format", "Effects"}));
    EXPECT_TRUE(meters) << "the LED meters on the source tab";
    EXPECT_TRUE(equalizer) << "the equalizer panel on the effects tab";
    EXPECT_EQ(SRSession::defaultSession(defaults)->fileFormat(), "mp3");
    EXPECT_EQ(count("SRDefaultAudioSettingsChanged"), 1);
}

// ---- the platform's named images ----

// Every image the windows ask the platform for by name (not through the named-image table):
// each is a file among the resources with pixels.
class NamedImageTest : public AppFixture, public testing::WithParamInterface<const char*> {};

TEST_P(NamedImageTest, LoadsByName) {
    start();
    auto image = AppKit::Image::named(GetParam());
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->hasPixels());
    EXPECT_GT(image->size().width, 0);
}

INSTANTIATE_TEST_SUITE_P(Images, NamedImageTest,
                         testing::Values(
                             // the application, its tray icon and its menus
                             "SRP-icon", "appicon_recording_active", "main_menu_record",
                             "main_menu_pause", "main_menu_stop", "main_menu_timed",
                             // window backgrounds
                             "controller", "dim_controller", "drawer", "dim_drawer", "stopwatch_bg",
                             "prefs_bg", "editor_bg",
                             // the history's reveal button
                             "DownloadReveal", "DownloadRevealPressed",
                             // the session editor's save locations
                             "menu_icon_hard_drive", "menu_icon_iTunes", "menu_icon_iPod",
                             "menu_icon_mp3_player",
                             // the music-library save panel and the waiting panels
                             "itunes_64x64", "ipod_64x64", "mp3_player_64x64", "ical_64x64",
                             // the platform's alert icons
                             "AlertStopIcon", "AlertCautionIcon", "AlertNoteIcon"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

using ApplicationImagesTest = AppFixture;

TEST_F(ApplicationImagesTest, TheApplicationAndItsRecordingItemsShowTheirImages) {
    start();
    const auto& icon = app->applicationIconImage();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->name(), "SRP-icon");
    EXPECT_TRUE(icon->hasPixels());

    app->awakeFromNib();
    for (int tag : {kSRTagRecord, kSRTagPause, kSRTagStop, kSRTagTimedRecording}) {
        AppKit::MenuItem* item = app->menuController()->mainItemWithTag(tag);
        ASSERT_NE(item, nullptr) << tag;
        ASSERT_NE(item->image(), nullptr) << tag;
        EXPECT_TRUE(item->image()->hasPixels()) << tag;
    }
}

} // namespace
