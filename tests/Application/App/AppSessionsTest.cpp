// The sessions controller in the running application: made by start-up as the application's
// delegate, it loads the session files when launching finishes and records a session file
// handed to the application; its editor sheet shows the application's meters, equalizer and
// MP3 dialog; the sessions submenus run their sessions.
#include "AppFixture.h"

#include "AppKit/PopUpButton.h"
#include "Sessions/Editor/SRFormatTab.h"
#include "Application/MainWindow/SRMenuController.h"
#include "Application/MainWindow/SRToolbarController.h"
#include "Application/App/SRLedLevelMeter.h"
#include "Recording/SRRecControllerNotifications.h"
#include "SessionModel/SRSession.h"
#include "Utils/SRUtilsDevices.h"
#include "Application/Views/SREQSlider.h"
#include "Sessions/Window/SRSessionsApplicationEnvironment.h"
#include "Sessions/Window/SRSessionsController.h"
#include "Foundation/Value.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <filesystem>

namespace {

// A launched application with one session file saved before the launch.
class LaunchedSessionsTest : public AppFixture {
protected:
    void launch(bool systemAudio = false) {
        start();
        app->awakeFromNib();
        session = SRSession::defaultSession(defaults);
        session->setDesc(std::string("Evening"));
        session->setRecFromMacAudio(systemAudio);
        app->sessionsEnvironment()->files().saveSession(*session);
        app->finishLaunching();
        ASSERT_EQ(sessions().files().sessions().size(), 1u);
    }
    SRSessionsApplicationEnvironment& sessions() const { return *app->sessionsEnvironment(); }
    // The session items of the main sessions submenu.
    std::vector<AppKit::MenuItem*> sessionItems() const {
        std::vector<AppKit::MenuItem*> items;
        for (const auto& item : app->menuController()->mainSessionMenu().items())
            if (item->tag() == kSRTagSession)
                items.push_back(item.get());
        return items;
    }
    std::shared_ptr<SRSession> session;
};

} // namespace

using AppSessionsTest = AppFixture;

TEST_F(AppSessionsTest, TheSessionsControllerIsTheDelegateAndRunsSessionFilesHandedToIt) {
    start();
    EXPECT_EQ(app->sessionsController(), nullptr);
    EXPECT_EQ(app->delegate(), nullptr);
    app->awakeFromNib();
    ASSERT_NE(app->sessionsController(), nullptr);
    ASSERT_NE(app->delegate(), nullptr);

    // A session file on disk before the launch finishes.
    auto stored = SRSession::defaultSession(defaults);
    ASSERT_NE(stored, nullptr);
    stored->setDesc(std::string("Morning"));
    SRSessionsApplicationEnvironment& sessions = *app->sessionsEnvironment();
    sessions.files().saveSession(*stored);
    ASSERT_TRUE(stored->sessionFilePath());
    EXPECT_TRUE(sessions.files().sessions().empty());

    app->finishLaunching();
    ASSERT_EQ(sessions.files().sessions().size(), 1u);
    EXPECT_EQ(sessions.files().sessions()[0]->sessionDesc(), "Morning");

    posted.clear();
    EXPECT_TRUE(app->delegate()->openFile(*app, *stored->sessionFilePath()));
    EXPECT_EQ(app->currentState(), krec);
    // Play-through ends before the recording starts.
    const auto order = postedOf({kSRRecorderStopPlayThru, kSR_State_Changed});
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order.front(), kSRRecorderStopPlayThru);
    EXPECT_EQ(order.back(), kSR_State_Changed);
    EXPECT_FALSE(app->delegate()->openFile(*app, home.file("nothing.snrl")));
}

TEST_F(AppSessionsTest, WithoutTheLibraryTheSessionsWindowStillLoads) {
    auto o = options();
    o.libraryStartup = [] { return OSStatus(-7000); };
    start(std::move(o));
    app->awakeFromNib();
    ASSERT_NE(app->sessionsController(), nullptr);
    // No recording controller: nothing can record, and quitting is never refused.
    EXPECT_EQ(app->delegate()->shouldTerminate(*app), AppKit::TerminateReply::Now);
}

TEST_F(LaunchedSessionsTest, TheEditorSheetShowsTheApplicationsMetersEqualizerAndMp3Dialog) {
    launch();
    std::shared_ptr<SRSession> edited = sessions().files().sessions()[0];
    const std::string folder = home.file("Recordings");
    std::filesystem::create_directories(folder);
    edited->setSaveFilePath(folder);
    sessions().sheets().runEditorSheet(edited, [](bool) {});
    SRSessionEditor* editor = sessions().sheets().editor();
    ASSERT_NE(editor, nullptr);
    AppKit::TabView* tabs = editor->mainView();
    EXPECT_EQ(childrenOfClass<SRLedLevelMeter>(tabs, "leftMeter").size(), 1u);
    EXPECT_EQ(childrenOfClass<SRLedLevelMeter>(tabs, "rightMeter").size(), 1u);
    AppKit::View* effects = tabs->viewAtIndex(tabs->indexOfTabWithIdentifier("EFFECTS"));
    ASSERT_NE(effects, nullptr);
    EXPECT_EQ(childrenOfClass<SREQSlider>(effects).size(), 10u);
    // The save-location chooser lists the session's folder, chosen, and "Other...".
    AppKit::View* saving = tabs->viewAtIndex(tabs->indexOfTabWithIdentifier("SAVING"));
    ASSERT_NE(saving, nullptr);
    bool folderShown = false;
    for (AppKit::PopUpButton* popUp : childrenOfClass<AppKit::PopUpButton>(saving)) {
        const int selected = popUp->indexOfSelectedItem();
        folderShown =
            folderShown || (popUp->indexOfItemWithTitle("Other...") >= 0 && selected >= 0 &&
                            popUp->representedObject(selected) == Foundation::Value(folder));
    }
    EXPECT_TRUE(folderShown);
    // The source and save-location pop-ups and the play-through box show their images.
    for (const char* name : {"sourcePopUp", "saveLocationPopUp"}) {
        auto* popUp = tabs->findChild<QComboBox*>(name);
        ASSERT_NE(popUp, nullptr) << name;
        for (int item = 0; item < popUp->count(); ++item) {
            EXPECT_FALSE(popUp->itemIcon(item).isNull()) << name << " item " << item;
        }
    }
    auto* playThru = tabs->findChild<QCheckBox*>("playThruBox");
    ASSERT_NE(playThru, nullptr);
    EXPECT_FALSE(playThru->icon().isNull());

    tabs->selectTabAtIndex(tabs->indexOfTabWithIdentifier("FORMAT"));
    auto* format = tabs->findChild<QComboBox*>("formatPopUp");
    ASSERT_NE(format, nullptr);
    const int mp3 = format->findData(int(SRFormatTab::kMP3));
    format->setCurrentIndex(mp3);
    emit format->activated(mp3);
    ASSERT_EQ(edited->fileFormat(), "mp3");
    const AudioSettings before = edited->audioSettingsRecord();
    std::string shownTitle;
    whenModal([&](QWidget* modal) {
        shownTitle = modal ? modal->windowTitle().toStdString() : "";
        app->stopModalWithCode(0); // as the dialog's Cancel ends it
    });
    tabs->findChild<QPushButton*>("settingsButton")->click();
    EXPECT_EQ(shownTitle, "MP3 Settings");
    EXPECT_EQ(edited->audioSettingsRecord().bitRate, before.bitRate);
    editor->cancel();
}

TEST_F(LaunchedSessionsTest, ASessionItemOfTheSessionsSubmenuRecordsItsSession) {
    launch();
    const auto items = sessionItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->title(), "Evening");
    ASSERT_TRUE(items[0]->perform());
    EXPECT_EQ(app->currentState(), krec);
    EXPECT_FALSE(items[0]->validate()) << "not while recording";
}

// Whether a session item is enabled while idle: sessions that record the system audio need the
// audio kernel extension.
struct SessionItemCase {
    const char* name;
    bool systemAudio;
    bool kextAvailable;
    bool enabled;
};

class SessionItemValidationTest : public LaunchedSessionsTest,
                                  public testing::WithParamInterface<SessionItemCase> {
protected:
    ~SessionItemValidationTest() override { SRUtils::setKextProbe(nullptr); }
};

TEST_P(SessionItemValidationTest, FollowsTheSessionsSource) {
    SRUtils::setKextProbe(GetParam().kextAvailable ? +[] { return true; } : +[] { return false; });
    launch(GetParam().systemAudio);
    const auto items = sessionItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->validate(), GetParam().enabled);
}

INSTANTIATE_TEST_SUITE_P(Sources, SessionItemValidationTest,
                         testing::Values(SessionItemCase{"InputWithoutKext", false, false, true},
                                         SessionItemCase{"SystemAudioWithoutKext", true, false,
                                                         false},
                                         SessionItemCase{"SystemAudioWithKext", true, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The toolbar items of the menus act on the sessions window's toolbar, and only while that
// window is key.
TEST_F(LaunchedSessionsTest, TheToolbarItemsActOnTheSessionsToolbarWhileItsWindowIsKey) {
    launch();
    AppKit::MenuItem* toggle = app->menuController()->mainItemWithTag(kSRTagToggleToolbar);
    ASSERT_NE(toggle, nullptr);
    EXPECT_FALSE(toggle->validate());
    AppKit::Window& window = sessions().window()->window();
    window.makeKeyAndOrderFront();
    ASSERT_TRUE(toggle->validate());
    const bool shown = app->sessionsToolbar()->isVisible();
    ASSERT_TRUE(toggle->perform());
    EXPECT_EQ(app->sessionsToolbar()->isVisible(), !shown);
}
