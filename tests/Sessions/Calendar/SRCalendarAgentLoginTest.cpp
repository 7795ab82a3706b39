#include "Sessions/Calendar/SRCalendarAgentLogin.h"

#include "tests/platform/Foundation/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class CalendarAgentLoginTest : public ::testing::Test {
protected:
    CalendarAgentLoginTest() { setenv("SONAREL_RESOURCES", home.file("res").c_str(), 1); }
    ~CalendarAgentLoginTest() override { unsetenv("SONAREL_RESOURCES"); }
    TempHome home;
};

TEST_F(CalendarAgentLoginTest, TheTemplateBecomesTheUsersAutostartEntryAndGoesAgain) {
    const std::string entry = "[Desktop Entry]\nType=Application\nExec=sonarel-calendar-agent\n";
    home.writeText("res/desktop/sonarel-calendar-agent.desktop", entry);
    EXPECT_EQ(SRCalendarAgentLogin::entryPath(),
              home.file("config/autostart/sonarel-calendar-agent.desktop"));
    ASSERT_TRUE(SRCalendarAgentLogin::install());
    EXPECT_EQ(home.readText("config/autostart/sonarel-calendar-agent.desktop"), entry);
    ASSERT_TRUE(SRCalendarAgentLogin::install()); // already there
    SRCalendarAgentLogin::remove();
    EXPECT_EQ(home.readText("config/autostart/sonarel-calendar-agent.desktop"), "");
}

struct ExecCase {
    const char* name;
    const char* program;
    const char* exec; // the Exec line written
};

class AgentExecLineTest : public ::testing::TestWithParam<ExecCase> {};

// The agent is named by its absolute path, so a login whose PATH does not hold its folder
// still starts it; the rest of the template stays as it is.
TEST_P(AgentExecLineTest, NamesTheProgramByItsPath) {
    const std::string head = "[Desktop Entry]\nType=Application\n";
    const std::string tail = "NoDisplay=true\n";
    EXPECT_EQ(SRCalendarAgentLogin::entryText(head + "Exec=sonarel-calendar-agent\n" + tail,
                                              GetParam().program),
              head + GetParam().exec + "\n" + tail);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, AgentExecLineTest,
    ::testing::Values(
        ExecCase{"Plain", "/opt/sonarel/bin/sonarel-calendar-agent",
                 "Exec=/opt/sonarel/bin/sonarel-calendar-agent"},
        ExecCase{"WithBlanks", "/home/a b/build/bin/sonarel-calendar-agent",
                 "Exec=\"/home/a b/build/bin/sonarel-calendar-agent\""},
        ExecCase{"WithQuoteDollarAndPercent", "/x/\"$1\"/50%/agent",
                 "Exec=\"/x/\\\\\"\\\\$1\\\\\"/50%%/agent\""},
        ExecCase{"NotFound", "", "Exec=sonarel-calendar-agent"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CalendarAgentLoginTest, NoTemplateInstallsNothing) {
    EXPECT_FALSE(SRCalendarAgentLogin::install());
    SRCalendarAgentLogin::remove();
}

} // namespace
