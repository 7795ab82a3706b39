#include "FakeRoles.h"
#include "MainWindowFixture.h"

#include "AppKit/Window.h"
#include "Application/MainWindow/SRMainNotifications.h"
#include "Application/MainWindow/SRMenuController.h"
#include "Foundation/Value.h"
#include "SessionModel/SRSession.h"

#include <map>

using Strings = std::vector<std::string>;

namespace {

class MenuControllerTest : public MainWindowFixture {
protected:
    MenuControllerTest() { storeSources(true, false); }

    SRMenuController& menus() {
        if (!made) {
            images.table["Empty Image"] = emptyImage;
            SRMenuRoles roles;
            roles.recording = &recording;
            roles.images = &images;
            roles.defaults = &defaults;
            roles.platform.isKextAvailable = [this] { return kext; };
            made = std::make_unique<SRMenuController>(std::move(roles));
            made->connectSourceSelection(sources);
            sessions.window = &sessionsWindow;
            made->connectSessions(sessions, toolbar);
        }
        return *made;
    }
    AppKit::MenuItem& item(int tag) {
        AppKit::MenuItem* found = menus().mainItemWithTag(tag);
        EXPECT_NE(found, nullptr) << "no item with tag " << tag;
        return *found;
    }
    bool enabled(int tag) { return item(tag).validate(); }
    void addSession(const std::string& path, bool macAudio) {
        auto session = std::make_shared<SRSession>();
        session->setRecFromMacAudio(macAudio);
        sessions.sessions[path] = session;
    }

    FakeRecording recording;
    std::uint32_t& state = recording.state;
    bool kext = true;
    std::shared_ptr<AppKit::Image> emptyImage = AppKit::Image::empty();
    TableImages images;
    AppKit::Window sessionsWindow{AppKit::Rect(0, 0, 200, 100), AppKit::kTitledWindowMask};
    MenuCalls calls;
    Strings& ran = calls.ran;
    FakeSources sources{calls};
    FakeMenuSessions sessions{calls};
    FakeToolbar toolbar{calls};
    std::unique_ptr<SRMenuController> made;
};

struct ValidationCase {
    const char* name;
    std::uint32_t state;
    bool kext;
    std::map<int, bool> enabled;
};
void PrintTo(const ValidationCase& c, std::ostream* os) {
    *os << c.name;
}

class MenuValidation : public MenuControllerTest,
                       public testing::WithParamInterface<ValidationCase> {};

TEST_P(MenuValidation, FollowsTheStateAndTheCaptureService) {
    state = GetParam().state;
    kext = GetParam().kext;
    for (auto [tag, expected] : GetParam().enabled) {
        EXPECT_EQ(enabled(tag), expected) << "tag " << tag;
    }
}

INSTANTIATE_TEST_SUITE_P(
    States, MenuValidation,
    testing::Values(ValidationCase{"Idle",
                                   kidl,
                                   true,
                                   {{1, true},
                                    {101, true},
                                    {107, true},
                                    {102, false},
                                    {103, false},
                                    {104, true},
                                    {105, true},
                                    {106, true}}},
                    ValidationCase{"Recording",
                                   krec,
                                   true,
                                   {{1, false},
                                    {101, false},
                                    {107, false},
                                    {102, true},
                                    {103, true},
                                    {104, false},
                                    {105, false},
                                    {106, false}}},
                    ValidationCase{"Paused", kpas, true, {{102, true}, {103, true}, {101, false}}},
                    ValidationCase{
                        "Saving", kcon, true, {{102, false}, {103, false}, {101, false}}},
                    ValidationCase{"IdleWithoutTheCaptureService",
                                   kidl,
                                   false,
                                   {{104, false}, {105, true}, {106, false}, {101, true}}}),
    SR_CASE_NAMES);

struct CheckCase {
    const char* name;
    bool mac, mic;
    int checked; // the one source item with a check mark; 0: none
};
void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.name;
}

class SourceCheckMarks : public MenuControllerTest,
                         public testing::WithParamInterface<CheckCase> {};

TEST_P(SourceCheckMarks, ShowTheDefaultSessionsSources) {
    storeSources(GetParam().mac, GetParam().mic);
    for (int tag : {104, 105, 106}) {
        item(tag).validate();
        EXPECT_EQ(item(tag).state(), tag == GetParam().checked ? 1 : 0) << "tag " << tag;
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, SourceCheckMarks,
                         testing::Values(CheckCase{"MacAudio", true, false, 104},
                                         CheckCase{"Input", false, true, 105},
                                         CheckCase{"Both", true, true, 106},
                                         CheckCase{"Neither", false, false, 0}),
                         SR_CASE_NAMES);

TEST_F(MenuControllerTest, ToolbarItemsNeedTheSessionsWindowToBeKey) {
    EXPECT_FALSE(enabled(300));
    EXPECT_FALSE(enabled(301));
    sessionsWindow.makeKeyAndOrderFront();
    spinUntil([&] { return sessionsWindow.isKeyWindow(); });
    ASSERT_TRUE(sessionsWindow.isKeyWindow());
    EXPECT_TRUE(enabled(300));
    EXPECT_TRUE(enabled(301));
    item(300).perform();
    EXPECT_EQ(ran, (Strings{"toggleToolbar"}));
}

struct ActionCase {
    const char* name;
    void (SRMenuController::*action)();
    const char* posted;
    bool fromTheMenuController;
};
void PrintTo(const ActionCase& c, std::ostream* os) {
    *os << c.name;
}

class MenuActions : public MenuControllerTest, public testing::WithParamInterface<ActionCase> {};

TEST_P(MenuActions, PostTheirNotifications) {
    const void* object = reinterpret_cast<const void*>(1);
    auto token = Foundation::NotificationCenter::defaultCenter().addObserver(
        GetParam().posted, nullptr, [&](const Foundation::Notification& n) { object = n.object; });
    takePosted();
    (menus().*GetParam().action)();
    EXPECT_EQ(takePosted(), (Strings{GetParam().posted}));
    EXPECT_EQ(object,
              GetParam().fromTheMenuController ? static_cast<const void*>(&menus()) : nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Actions, MenuActions,
    testing::Values(
        ActionCase{"Record", &SRMenuController::record, "SR_Record", false},
        ActionCase{"Pause", &SRMenuController::pause, "SR_Pause", false},
        ActionCase{"Stop", &SRMenuController::stop, "SR_Stop", false},
        ActionCase{"Timed", &SRMenuController::timeRecording, "SR_Request_Timed_Recording", false},
        ActionCase{"Sessions", &SRMenuController::showSessions, "SR_Show_Sessions", true},
        ActionCase{"History", &SRMenuController::showHistory, "SR_History_Show", false},
        ActionCase{"Equalizer", &SRMenuController::showEqualizer, "SRShowRecordingEQ", false},
        ActionCase{"ErrorLog", &SRMenuController::showErrorLog, "SR_Show_ErrorLog", false},
        ActionCase{"Preferences", &SRMenuController::showPrefs, "SR_Show_Preferences", false},
        ActionCase{"ShowHide", &SRMenuController::showHideController, "SRShowHideController",
                   true}),
    SR_CASE_NAMES);

TEST_F(MenuControllerTest, ChoosingAnItemValidatesItFirst) {
    state = krec;
    takePosted();
    EXPECT_FALSE(item(101).perform()) << "record ran while recording";
    EXPECT_TRUE(item(103).perform());
    EXPECT_EQ(takePosted(), (Strings{"SR_Stop"}));
    state = kidl;
    EXPECT_TRUE(item(104).perform());
    EXPECT_EQ(ran, (Strings{"selectMacAudio"}));
}

TEST_F(MenuControllerTest, SessionTitlesAreCutToFortyCharacters) {
    std::string forty(40, 'a');
    std::string accented;
    for (int i = 0; i < 41; ++i) {
        accented += "\xC3\xA9"; // e with an acute accent, two bytes
    }
    menus().updateSessionsMenus({forty, forty + "b", accented}, {"/s/1", "/s/2", "/s/3"}, {});
    AppKit::Menu& dock = *menus().dockSessionItem().submenu();
    ASSERT_EQ(dock.numberOfItems(), 3);
    EXPECT_EQ(dock.itemAtIndex(0)->title(), forty);
    EXPECT_EQ(dock.itemAtIndex(1)->title(), forty);
    EXPECT_EQ(dock.itemAtIndex(2)->title(), accented.substr(0, 80));
    EXPECT_EQ(dock.itemAtIndex(0)->tag(), 10000);
    EXPECT_EQ(*dock.itemAtIndex(1)->representedObject().string(), "/s/2");
    EXPECT_EQ(dock.itemAtIndex(0)->image(), emptyImage) << "a session without icon";
}

TEST_F(MenuControllerTest, RebuildingKeepsTheFixedItemsAndOnlyTheNewSessions) {
    menus().updateSessionsMenus({"One", "Two", "Three"}, {"/1", "/2", "/3"}, {});
    menus().updateSessionsMenus({"Four", "Five"}, {"/4", "/5", "/6"}, {});
    AppKit::Menu& main = menus().mainSessionMenu();
    ASSERT_EQ(main.numberOfItems(), 3 + 2);
    EXPECT_EQ(main.itemAtIndex(0)->title(), "Show Sessions");
    EXPECT_EQ(main.itemAtIndex(3)->title(), "Four");
    EXPECT_EQ(main.itemAtIndex(4)->title(), "Five");
    AppKit::Menu& dock = *menus().dockSessionItem().submenu();
    ASSERT_EQ(dock.numberOfItems(), 2) << "the title list ends the walk";
    main.itemAtIndex(4)->perform();
    EXPECT_EQ(ran, (Strings{"/5"}));
}

TEST_F(MenuControllerTest, SessionItemsNeedIdleAndTheCaptureServiceForMacAudio) {
    addSession("/mac", true);
    addSession("/mic", false);
    menus().updateSessionsMenus({"Mac", "Mic", "Gone"}, {"/mac", "/mic", "/gone"}, {});
    AppKit::Menu& dock = *menus().dockSessionItem().submenu();
    auto enabledAt = [&](int i) { return dock.itemAtIndex(i)->validate(); };
    EXPECT_TRUE(enabledAt(0));
    EXPECT_TRUE(enabledAt(1));
    EXPECT_TRUE(enabledAt(2)) << "a session that is not loaded";
    kext = false;
    EXPECT_FALSE(enabledAt(0));
    EXPECT_TRUE(enabledAt(1));
    EXPECT_TRUE(enabledAt(2));
    kext = true;
    state = krec;
    EXPECT_FALSE(enabledAt(0));
    EXPECT_FALSE(enabledAt(1));
}

TEST_F(MenuControllerTest, AModalRunTurnsTheDockOffAndItsEndLeavesTheRecordingItems) {
    AppKit::Menu& dock = menus().dockMenu();
    post(kSRAppBeginModal);
    for (const auto& entry : dock.items()) {
        EXPECT_FALSE(entry->isEnabled()) << entry->title();
    }
    EXPECT_FALSE(dock.itemAtIndex(0)->validate()) << "validation enabled a dock item";
    post(kSRAppEndModal);
    EXPECT_TRUE(dock.itemAtIndex(0)->isEnabled());
    for (int i = 1; i <= 4; ++i) {
        EXPECT_FALSE(dock.itemAtIndex(i)->isEnabled()) << dock.itemAtIndex(i)->title();
    }
    for (int i = 5; i < dock.numberOfItems(); ++i) {
        EXPECT_TRUE(dock.itemAtIndex(i)->isEnabled()) << dock.itemAtIndex(i)->title();
    }
    EXPECT_TRUE(dock.itemAtIndex(1)->validate())
        << "validation did not decide the record item again";
}

TEST_F(MenuControllerTest, TheDockStaysOffUntilTheOutermostModalRunEnds) {
    AppKit::Menu& dock = menus().dockMenu();
    AppKit::MenuItem& record = *dock.itemAtIndex(1);
    post(kSRAppBeginModal); // the preferences
    post(kSRAppBeginModal); // their sound settings
    post(kSRAppEndModal);
    EXPECT_FALSE(record.validate()) << "the dock's Record came back while the preferences run";
    EXPECT_FALSE(dock.itemAtIndex(0)->isEnabled());
    post(kSRAppEndModal);
    EXPECT_TRUE(record.validate());
    EXPECT_TRUE(dock.itemAtIndex(0)->isEnabled());
}

TEST_F(MenuControllerTest, BothShowHideItemsTakeTheControllersTitle) {
    menus();
    Foundation::NotificationCenter::defaultCenter().post(
        SRNote::kShowHideControllerChanged, nullptr,
        Foundation::Dictionary{
            {"SRShowHideControllerTitle", Foundation::Value("Show Controller")}});
    EXPECT_EQ(menus().mainShowHide().title(), "Show Controller");
    EXPECT_EQ(menus().dockShowHide().title(), "Show Controller");
    post(SRNote::kShowHideControllerChanged);
    EXPECT_EQ(menus().dockShowHide().title(), "Show Controller") << "an empty notice retitled";
}

// Hiding the controller can leave a desktop without a tray no visible way back: the hiding item
// says how it comes back; the showing item needs no such word.
TEST_F(MenuControllerTest, TheHidingItemsSayHowTheControllerComesBack) {
    for (AppKit::MenuItem* item : {&menus().mainShowHide(), &menus().dockShowHide()}) {
        EXPECT_NE(item->toolTip().find("start Sonarel Pro again"), std::string::npos)
            << item->title();
    }
    auto retitle = [](const char* title) {
        Foundation::NotificationCenter::defaultCenter().post(
            SRNote::kShowHideControllerChanged, nullptr,
            Foundation::Dictionary{{"SRShowHideControllerTitle", Foundation::Value(title)}});
    };
    retitle("Show Controller");
    EXPECT_EQ(menus().mainShowHide().toolTip(), "");
    EXPECT_EQ(menus().dockShowHide().toolTip(), "");
    retitle("Hide Controller");
    EXPECT_NE(menus().dockShowHide().toolTip(), "");
}

TEST_F(MenuControllerTest, TheCloseItemIsLeftToTheApplicationObject) {
    AppKit::MenuItem& close = item(100);
    EXPECT_EQ(close.target(), nullptr);
    EXPECT_EQ(item(101).target(), &menus());
}

TEST_F(MenuControllerTest, InstallingHandsTheMenusToTheApplication) {
    menus().install(*app);
    EXPECT_EQ(app->mainMenu(), &menus().mainMenu());
    EXPECT_EQ(app->dockMenu(), &menus().dockMenu());
    made.reset();
    EXPECT_EQ(app->dockMenu(), nullptr);
}

} // namespace
