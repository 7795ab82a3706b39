#include "Sessions/Window/SRSessionsTable.h"

#include "FakeSessionsRoles.h"
#include "tests/platform/Foundation/TempHome.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using Foundation::Date;

class SessionsTableTest : public ::testing::Test {
protected:
    std::shared_ptr<SRSession> add(const std::string& name,
                                   SRSession::OptionalDate start = std::nullopt,
                                   SRSession::OptionalDate end = std::nullopt) {
        auto session = std::make_shared<SRSession>(start, end);
        session->setDesc(name);
        env.list().push_back(session);
        return session;
    }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const auto& s : env.list())
            out.push_back(s->sessionDesc().value_or(""));
        return out;
    }

    TempHome home;
    FakeSessionsParts env;
    SRSessionsTable table{env.files, env.calendar, env.recording, env.view};
};

TEST_F(SessionsTableTest, ClicksSortAscendingThenDescendingAndChangesKeepTheOrder) {
    add("Bravo");
    add("Charlie");
    add("Alpha");

    table.sortColumn("DESCRIPTION", false);
    EXPECT_EQ(table.sortIndicator("DESCRIPTION"), -1);
    EXPECT_EQ(names(), (std::vector<std::string>{"Alpha", "Bravo", "Charlie"}));

    table.sortColumn("DESCRIPTION", false);
    EXPECT_EQ(table.sortIndicator("DESCRIPTION"), 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"Charlie", "Bravo", "Alpha"}));

    add("Delta");
    table.resort();
    EXPECT_EQ(table.sortDirection(), 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"Delta", "Charlie", "Bravo", "Alpha"}));
}

TEST_F(SessionsTableTest, ScheduledSessionsComeFirstByStartTime) {
    add("Zulu");
    add("Late", Date(2000), Date(3000));
    add("Early", Date(1000), Date(1500));
    add("Alpha");

    table.sortColumn("DESCRIPTION", false); // launch order
    table.sortColumn("START_TIME", false);  // another column always starts ascending
    EXPECT_EQ(table.sortDirection(), -1);
    EXPECT_EQ(table.sortIndicator("DESCRIPTION"), 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"Early", "Late", "Alpha", "Zulu"}));
}

TEST_F(SessionsTableTest, TheEnabledColumnRemembersItsDirectionButSortsNothing) {
    add("Bravo");
    add("Alpha");
    const int reloads = env.view.reloads;
    table.sortColumn("ENABLED", false);
    EXPECT_EQ(table.sortIndicator("ENABLED"), -1);
    EXPECT_EQ(table.previousSort(), "ENABLED");
    EXPECT_EQ(names(), (std::vector<std::string>{"Bravo", "Alpha"}));
    EXPECT_EQ(env.view.reloads, reloads);
}

TEST_F(SessionsTableTest, CellsShowTheScheduleOrPlaceholders) {
    auto unscheduled = add("Idle");
    auto scheduled = add("Show", Date(1000), Date(1000 + 3725));
    scheduled->setRecFromMacAudio(true);
    scheduled->setRecFromMicAudio(true);
    scheduled->setBusy(true);
    auto nameless = add("x");
    nameless->setDesc(std::nullopt);

    EXPECT_EQ(table.cellText(0, "START_TIME"), "Not Scheduled");
    EXPECT_EQ(table.cellText(0, "DURATION"), "------");
    EXPECT_EQ(table.cellText(1, "DURATION"), "01:02:05");
    EXPECT_EQ(table.cellText(1, "DESCRIPTION").rfind("Show\nMac Audio Output ", 0), 0u);
    EXPECT_EQ(table.cellText(2, "DESCRIPTION"), "Error!");
    EXPECT_EQ(table.cellText(9, "START_TIME"), "Error!");
    EXPECT_EQ(table.cellText(0, "OTHER"), "Error!");
    EXPECT_EQ(table.statusImageName(0), "Input Audio");
    EXPECT_EQ(table.statusImageName(1), "Both Audio Active");
    EXPECT_FALSE(table.statusImageName(9));

    table.setEnabled(0, false);
    EXPECT_FALSE(unscheduled->enabled());
    // Every session is written: each has its file, holding what it holds now.
    for (const auto& session : env.list()) {
        const auto stored = FakeSessionsParts::readBack(session->sessionFilePath());
        ASSERT_NE(stored, nullptr) << session->sessionDesc().value_or("");
        EXPECT_EQ(stored->sessionDesc(), session->sessionDesc());
        EXPECT_EQ(stored->enabled(), session->enabled());
    }
    EXPECT_FALSE(FakeSessionsParts::readBack(unscheduled->sessionFilePath())->enabled());
}

TEST_F(SessionsTableTest, TheDescriptionIsThreeRunsInTheirStyles) {
    using Style = SRSessionsTable::TextStyle;
    auto device = add("Mic");
    device->setRecFromMacAudio(false);
    device->setInputDeviceName(std::string("USB Mic"));
    auto system = add("Radio");
    system->setRecFromMacAudio(true);
    system->setInputDeviceName(std::string("USB Mic"));

    const auto mic = table.cellRuns(0, "DESCRIPTION");
    ASSERT_EQ(mic.size(), 3u);
    EXPECT_EQ(mic[0], (SRSessionsTable::StyledRun{"Mic\n", Style::MainLine}));
    EXPECT_EQ(mic[1], (SRSessionsTable::StyledRun{"USB Mic ", Style::Device}));
    EXPECT_EQ(mic[2].style, Style::BottomLine);
    // The system audio names itself even when a device is set too.
    EXPECT_EQ(table.cellRuns(1, "DESCRIPTION")[1].text, "Mac Audio Output ");
    EXPECT_EQ(table.cellRuns(0, "START_TIME"),
              (std::vector<SRSessionsTable::StyledRun>{{"Not Scheduled", Style::BottomLine}}));

    const auto main = SRSessionsTable::fontFor(Style::MainLine);
    const auto bold = SRSessionsTable::fontFor(Style::Device);
    const auto bottom = SRSessionsTable::fontFor(Style::BottomLine);
    EXPECT_EQ(std::string(main.family), "Helvetica");
    EXPECT_EQ(main.pointSize, 15.0f);
    EXPECT_EQ(std::string(bold.family), "Helvetica Bold");
    EXPECT_TRUE(bold.bold);
    EXPECT_EQ(bold.pointSize, 10.0f);
    EXPECT_EQ(bottom.pointSize, 10.0f);
    EXPECT_FALSE(bottom.bold);
}

// Selections and which items they enable: record now, new, delete, edit, clone, schedule,
// share.
struct MenuCase {
    const char* name;
    std::vector<std::size_t> rows;
    SRRecState state;
    std::vector<bool> enabled;
};

class MenuRulesTest : public SessionsTableTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(MenuRulesTest, EnablesItemsForTheSelection) {
    add("Free");
    add("Busy")->setBusy(true);
    add("Scheduled", Date(1000), Date(2000));
    env.recording.state = GetParam().state;
    const int tags[] = {SRSessionsTable::kRecordNowTag, SRSessionsTable::kNewTag,
                        SRSessionsTable::kDeleteTag,    SRSessionsTable::kEditTag,
                        SRSessionsTable::kCloneTag,     SRSessionsTable::kScheduleTag,
                        SRSessionsTable::kShareTag};
    std::vector<bool> enabled;
    for (int tag : tags)
        enabled.push_back(table.validateMenuItem(tag, GetParam().rows, false));
    EXPECT_EQ(enabled, GetParam().enabled);
}

INSTANTIATE_TEST_SUITE_P(
    Selections, MenuRulesTest,
    ::testing::Values(
        MenuCase{"NoSelection", {}, kidl, {false, true, false, false, false, false, false}},
        MenuCase{"OneFree", {0}, kidl, {true, true, true, true, true, true, true}},
        MenuCase{"OneFreeWhileRecording", {0}, krec, {false, true, true, true, true, true, true}},
        MenuCase{"OneBusy", {1}, kidl, {false, true, false, false, true, false, true}},
        MenuCase{"OneScheduled", {2}, kidl, {true, true, true, true, true, false, true}},
        MenuCase{"TwoRows", {0, 2}, kidl, {false, true, true, false, true, false, false}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionsTableTest, SessionEntriesAreDisabledWhileRecordingOrBusy) {
    auto free = add("Free");
    auto busy = add("Busy");
    busy->setBusy(true);
    EXPECT_TRUE(table.validateMenuItem(SRSessionsTable::kSessionEntryTag, {}, false, free.get()));
    EXPECT_FALSE(table.validateMenuItem(SRSessionsTable::kSessionEntryTag, {}, true, free.get()));
    EXPECT_FALSE(table.validateMenuItem(SRSessionsTable::kSessionEntryTag, {}, false, busy.get()));
    EXPECT_FALSE(table.validateMenuItem(SRSessionsTable::kSessionEntryTag, {}, false, nullptr));
}

TEST_F(SessionsTableTest, DeletingSkipsBusySessionsAndRemovesFilesAndEvents) {
    for (int i = 0; i < 6; ++i) {
        // The number first: GCC 12 at -O3 falsely warns (-Wrestrict) on "S" + a temporary.
        const std::string n = std::to_string(i);
        auto s = add("S" + n);
        home.writeText("s" + n, "x");
        s->setSessionFilePath(home.file("s" + n));
    }
    env.list()[2]->setBusy(true);
    env.list()[1]->setStartDate(Date(1000));
    env.list()[1]->setEventID(std::string("E"));
    env.list()[4]->setEventID(std::string("E")); // an event ID without a date: no calendar call

    table.removeSessions({4, 1, 2});

    EXPECT_EQ(names(), (std::vector<std::string>{"S0", "S2", "S3", "S5"}));
    EXPECT_EQ(env.calendar.removedEvents, std::vector<std::string>{home.file("s1")});
    struct stat info {};
    EXPECT_NE(stat(home.file("s1").c_str(), &info), 0);
    EXPECT_NE(stat(home.file("s4").c_str(), &info), 0);
    EXPECT_EQ(stat(home.file("s2").c_str(), &info), 0);
}

TEST_F(SessionsTableTest, ASessionFileThatCannotBeDeletedIsToldOnTheConsole) {
    // A file of a file system that refuses unlink even to root.
    const std::string stuck = "/proc/self/status";
    add("Stuck")->setSessionFilePath(stuck);
    add("Gone")->setSessionFilePath(home.file("never-written"));

    ::testing::internal::CaptureStderr();
    table.removeSessions({0, 1});
    const std::string console = ::testing::internal::GetCapturedStderr();

    EXPECT_TRUE(names().empty());
    EXPECT_NE(console.find("Could not delete the session file " + stuck + ": "),
              std::string::npos)
        << console;
    EXPECT_EQ(console.find("never-written"), std::string::npos) << console;
    EXPECT_FALSE(SRSessionsTable::deleteSessionFile(stuck));
    EXPECT_TRUE(SRSessionsTable::deleteSessionFile(home.file("never-written")));
}

TEST_F(SessionsTableTest, CloningGivesAnUnscheduledSessionWithItsOwnFile) {
    auto original = add("Morning", Date(1000), Date(2000));
    original->setSessionID(7);
    original->setSessionFilePath(home.file("morning.snrl"));
    original->setEventID(std::string("E"));

    table.duplicateSessions({0});

    ASSERT_EQ(env.list().size(), 2u);
    const auto& copy = env.list()[1];
    EXPECT_EQ(copy->sessionDesc(), "Morning copy");
    EXPECT_FALSE(copy->startDate());
    EXPECT_FALSE(copy->endDate());
    // Its own ID, given as its file is written: neither none nor the original's.
    EXPECT_NE(copy->sessionID(), 0u);
    EXPECT_NE(copy->sessionID(), original->sessionID());
    EXPECT_NE(copy->sessionFilePath(), original->sessionFilePath());
    // Only the copy is written, to a file of its own.
    EXPECT_EQ(FakeSessionsParts::storedDesc(copy->sessionFilePath()), "Morning copy");
    EXPECT_FALSE(FakeSessionsParts::readBack(copy->sessionFilePath())->startDate());
    EXPECT_FALSE(FakeSessionsParts::exists(original->sessionFilePath()));
    EXPECT_EQ(original->sessionDesc(), "Morning");
}

} // namespace
