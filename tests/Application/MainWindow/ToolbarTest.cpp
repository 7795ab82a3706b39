#include "FakeRoles.h"
#include "MainWindowFixture.h"

#include "Application/MainWindow/SRMainNotifications.h"
#include "Application/MainWindow/SRToolbarController.h"
#include "Application/MainWindow/SRToolbarView.h"
#include "SessionModel/SRSession.h"
#include "Application/Views/SRImageRepository.h"

#include <QAction>
#include <set>

using Strings = std::vector<std::string>;

namespace {

class FakeSessions : public SRToolbarSessions {
public:
    int selectedRow() const override { return row; }
    int numberOfSelectedRows() const override { return rows; }
    std::shared_ptr<SRSession> selectedSession() const override { return session; }
    void addSession(SRToolbarController& s) override { note("addSession", s); }
    void removeSession(SRToolbarController& s) override { note("removeSession", s); }
    void editSession(SRToolbarController& s) override { note("editSession", s); }
    void scheduleSession(SRToolbarController& s) override { note("scheduleSession", s); }
    void unscheduleSession(SRToolbarController& s) override { note("unscheduleSession", s); }
    void startSessionNow(SRToolbarController& s) override { note("startSessionNow", s); }
    void shareSession(SRToolbarController& s) override { note("shareSession", s); }
    void duplicateSession(SRToolbarController& s) override { note("duplicateSession", s); }
    void timedRecording(SRToolbarController& s) override { note("timedRecording", s); }

    void note(const char* call, SRToolbarController& sender) {
        calls.push_back(call);
        senders.push_back(&sender);
    }
    int row = -1;
    int rows = 0;
    std::shared_ptr<SRSession> session;
    Strings calls;
    std::vector<SRToolbarController*> senders;
};

class ToolbarTest : public MainWindowFixture {
protected:
    ToolbarTest() { toolbar.awakeFromNib(); }
    SRToolbarEnvironment environment() {
        SRToolbarEnvironment env;
        env.recording = &recording;
        env.images = &named;
        env.defaults = &defaults;
        return env;
    }
    void select(int count, bool busy = false, bool scheduled = false) {
        sessions.rows = count;
        sessions.row = count > 0 ? 0 : -1;
        sessions.session = count > 0 ? std::make_shared<SRSession>() : nullptr;
        if (sessions.session) {
            sessions.session->setBusy(busy);
            if (scheduled) {
                sessions.session->setStartDate(Foundation::Date::now());
            }
        }
    }
    std::set<std::string> enabledItems() {
        std::set<std::string> enabled;
        for (const std::string& id : toolbar.allowedItemIdentifiers()) {
            if (toolbar.validateToolbarItem(*toolbar.itemForItemIdentifier(id))) {
                enabled.insert(id);
            }
        }
        return enabled;
    }

    RepositoryImages named;
    SRImageRepository& images = named.repository;
    FakeRecording recording;
    std::uint32_t& state = recording.state;
    FakeSessions sessions;
    AppKit::Window window{AppKit::Rect(0, 0, 400, 300), AppKit::kTitledWindowMask};
    SRToolbarController toolbar{sessions, &window, environment()};
};

const std::set<std::string> kStandard{kSRToolbarSeparatorItem, kSRToolbarSpaceItem,
                                      kSRToolbarFlexibleSpaceItem};
std::set<std::string> withStandard(std::set<std::string> ids) {
    ids.insert(kStandard.begin(), kStandard.end());
    return ids;
}

struct RuleCase {
    const char* name;
    int selected;
    bool busy, scheduled;
    std::uint32_t state;
    std::set<std::string> enabled;
};
void PrintTo(const RuleCase& c, std::ostream* os) {
    *os << c.name;
}

class ToolbarRules : public ToolbarTest, public testing::WithParamInterface<RuleCase> {};

TEST_P(ToolbarRules, EnableTheItemsBySelectionAndState) {
    const RuleCase& c = GetParam();
    select(c.selected, c.busy, c.scheduled);
    state = c.state;
    EXPECT_EQ(enabledItems(), c.enabled);
}

INSTANTIATE_TEST_SUITE_P(
    Selections, ToolbarRules,
    testing::Values(RuleCase{"NothingSelected", 0, false, false, kidl,
                             withStandard({"add_session", "customize_toolbar"})},
                    RuleCase{"AnIdleUnscheduledSession", 1, false, false, kidl,
                             withStandard({"add_session", "customize_toolbar", "remove_session",
                                           "edit_session", "schedule_session", "start_session",
                                           "timed_recording", "clone_session", "share_session"})},
                    RuleCase{"AScheduledSession", 1, false, true, kidl,
                             withStandard({"add_session", "customize_toolbar", "remove_session",
                                           "edit_session", "unschedule_session", "start_session",
                                           "timed_recording", "clone_session", "share_session"})},
                    RuleCase{"WhileRecording", 1, false, false, krec,
                             withStandard({"add_session", "customize_toolbar", "remove_session",
                                           "edit_session", "schedule_session", "clone_session",
                                           "share_session"})},
                    RuleCase{"ABusySession", 1, true, false, kidl,
                             withStandard({"add_session", "customize_toolbar", "clone_session",
                                           "share_session"})},
                    RuleCase{"TwoSessions", 2, false, false, kidl, {"remove_session"}},
                    RuleCase{"TwoSessionsTheReportedOneBusy", 2, true, false, kidl, {}}),
    SR_CASE_NAMES);

struct ItemCase {
    const char* id;
    const char* label;
    const char* image;
    const char* forwardsTo;
};
void PrintTo(const ItemCase& c, std::ostream* os) {
    *os << c.id;
}

class ToolbarItems : public ToolbarTest, public testing::WithParamInterface<ItemCase> {};

TEST_P(ToolbarItems, ShowTheirLabelAndImageAndForwardWithTheToolbarAsSender) {
    SRToolbarItem* item = toolbar.itemForItemIdentifier(GetParam().id);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item, toolbar.itemForItemIdentifier(GetParam().id)) << "not the same item";
    EXPECT_EQ(item->label, GetParam().label);
    EXPECT_FALSE(item->toolTip.empty());
    EXPECT_EQ(item->image, images.valueForKey(GetParam().image));
    item->action();
    EXPECT_EQ(sessions.calls, (Strings{GetParam().forwardsTo}));
    EXPECT_EQ(sessions.senders.at(0), &toolbar);
}

INSTANTIATE_TEST_SUITE_P(
    Items, ToolbarItems,
    testing::Values(
        ItemCase{"add_session", "New", "Toolbar Add", "addSession"},
        ItemCase{"remove_session", "Delete", "Toolbar Remove", "removeSession"},
        ItemCase{"edit_session", "Edit", "Toolbar Edit", "editSession"},
        ItemCase{"schedule_session", "Schedule", "Toolbar Schedule", "scheduleSession"},
        ItemCase{"unschedule_session", "Unschedule", "Toolbar Unschedule", "unscheduleSession"},
        ItemCase{"start_session", "Record Now", "Toolbar Start", "startSessionNow"},
        ItemCase{"share_session", "Share", "Toolbar Sharing", "shareSession"},
        ItemCase{"clone_session", "Clone", "Toolbar Clone", "duplicateSession"},
        ItemCase{"timed_recording", "Timed Recording", "Toolbar Timed", "timedRecording"}),
    [](const auto& info) { return std::string(info.param.id); });

TEST_F(ToolbarTest, DefaultAndAllowedArrangements) {
    EXPECT_EQ(toolbar.defaultItemIdentifiers(),
              (Strings{"add_session", "remove_session", "edit_session", "schedule_session",
                       "unschedule_session", "start_session", "share_session",
                       kSRToolbarFlexibleSpaceItem, "customize_toolbar"}));
    EXPECT_EQ(toolbar.allowedItemIdentifiers().size(), 13u);
    EXPECT_EQ(toolbar.itemIdentifiers(), toolbar.defaultItemIdentifiers());
    EXPECT_EQ(toolbar.itemForItemIdentifier("customize_toolbar")->toolTip,
              "Customize the toolbar.  You can find some additional features here.");
    EXPECT_EQ(toolbar.itemForItemIdentifier("no_such_item"), nullptr);
    EXPECT_TRUE(toolbar.itemForItemIdentifier(kSRToolbarSeparatorItem)->label.empty());
}

TEST_F(ToolbarTest, RecordNowSetsTheRecordingFlagUntilTheSessionsClearIt) {
    EXPECT_FALSE(toolbar.recording());
    toolbar.start();
    EXPECT_TRUE(toolbar.recording());
    toolbar.setRecording(false);
    EXPECT_FALSE(toolbar.recording());
}

TEST_F(ToolbarTest, MenuItemsNeedTheSessionsWindowToBeKey) {
    AppKit::MenuItem show("Toolbar");
    show.setTag(300);
    AppKit::MenuItem edit("Edit");
    edit.setTag(200);
    AppKit::MenuItem other("Other");
    other.setTag(5);
    EXPECT_FALSE(toolbar.validateMenuItem(show));
    EXPECT_FALSE(toolbar.validateMenuItem(edit));
    window.makeKeyAndOrderFront();
    spinUntil([&] { return window.isKeyWindow(); });
    ASSERT_TRUE(window.isKeyWindow());
    EXPECT_TRUE(toolbar.validateMenuItem(edit));
    EXPECT_TRUE(toolbar.validateMenuItem(show));
    EXPECT_EQ(show.title(), "Hide Toolbar");
    EXPECT_FALSE(toolbar.validateMenuItem(other));
    toolbar.toggleToolbarShown(show);
    EXPECT_FALSE(toolbar.isVisible());
    EXPECT_EQ(show.title(), "Show Toolbar");
}

TEST_F(ToolbarTest, TheArrangementAndVisibilityAreKeptInTheDefaults) {
    toolbar.setItemIdentifiers({"clone_session", "not_allowed", kSRToolbarSpaceItem});
    AppKit::MenuItem show("Toolbar");
    toolbar.toggleToolbarShown(show);
    SRToolbarController again{sessions, &window, environment()};
    again.awakeFromNib();
    EXPECT_EQ(again.itemIdentifiers(), (Strings{"clone_session", kSRToolbarSpaceItem}));
    EXPECT_FALSE(again.isVisible());
}

TEST_F(ToolbarTest, ThePaletteRunsOnlyWhileTheSessionsWindowIsVisible) {
    int runs = 0;
    toolbar.setRunPalette([&] { ++runs; });
    toolbar.runToolbarCustomizationPalette();
    EXPECT_EQ(runs, 0);
    window.orderFront();
    toolbar.itemForItemIdentifier("customize_toolbar")->action();
    EXPECT_EQ(runs, 1);
}

TEST_F(ToolbarTest, TheBarShowsTheArrangementEnabledByTheRules) {
    SRToolbarView view(toolbar);
    ASSERT_NE(view.actionForIdentifier("add_session"), nullptr);
    EXPECT_EQ(view.actionForIdentifier("clone_session"), nullptr) << "only in the palette";
    EXPECT_TRUE(view.actionForIdentifier("add_session")->isEnabled());
    EXPECT_FALSE(view.actionForIdentifier("edit_session")->isEnabled());
    select(1);
    view.refreshEnabledStates();
    EXPECT_TRUE(view.actionForIdentifier("edit_session")->isEnabled());
    view.actionForIdentifier("edit_session")->trigger();
    EXPECT_EQ(sessions.calls, (Strings{"editSession"}));
    select(0);
    view.actionForIdentifier("edit_session")->trigger();
    EXPECT_EQ(sessions.calls.size(), 1u) << "a disabled item forwarded";
    toolbar.setItemIdentifiers({"timed_recording"});
    EXPECT_NE(view.actionForIdentifier("timed_recording"), nullptr);
    EXPECT_EQ(view.actionForIdentifier("add_session"), nullptr);
}

TEST_F(ToolbarTest, ThePaletteChangesTheBarOnlyWhenConfirmed) {
    SRToolbarView view(toolbar);
    window.orderFront();
    whenModal([&](QWidget*) { app->stopModalWithCode(0); });
    toolbar.runToolbarCustomizationPalette();
    EXPECT_EQ(toolbar.itemIdentifiers(), toolbar.defaultItemIdentifiers());
    whenModal([&](QWidget*) { app->stopModalWithCode(1); });
    toolbar.runToolbarCustomizationPalette();
    EXPECT_EQ(toolbar.itemIdentifiers(), toolbar.defaultItemIdentifiers())
        << "confirming the palette unchanged altered the bar";
}

} // namespace
