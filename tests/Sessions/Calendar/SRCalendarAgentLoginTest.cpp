#include "Calendar/SRCalendarAgentLogin.h"

#include "TempHome.h"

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

TEST_F(CalendarAgentLoginTest, NoTemplateInstallsNothing) {
    EXPECT_FALSE(SRCalendarAgentLogin::install());
    SRCalendarAgentLogin::remove();
}

} // namespace
