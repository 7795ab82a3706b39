// The window of `show` with the view a plug-in makes, edited and closed as a user does,
// offscreen.

#include "tools/sonarel-automator/ActionViewWindow.h"
#include "tools/sonarel-automator/AutomatorCommand.h"
#include "QtTestApplication.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <sstream>

namespace {

TEST(ActionViewWindow, EditsParametersThroughThePluginsView) {
    qtTestApplication();
    AutomatorTool::AutomatorCommand command;
    command.verb = AutomatorTool::AutomatorCommand::Verb::Show;
    command.plugin = SONAREL_ECHO_ACTION;
    command.parameters = {{"Prefix", "first"}};
    std::string error;
    auto plugin = AutomatorTool::loadAction(command, &error);
    ASSERT_TRUE(plugin) << error;
    Automator::AMViewProvider* provider = plugin->action().viewProvider();
    ASSERT_NE(provider, nullptr);

    AutomatorTool::ActionViewWindow window(plugin->action(), *provider, "EchoAction");
    window.show();
    auto* field = window.findChild<QLineEdit*>("Prefix");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(window.actionView(), field);
    EXPECT_EQ(field->text(), "first"); // set up after the view was made

    field->selectAll();
    QTest::keyClicks(field, "second");
    auto* done = window.findChild<QPushButton*>();
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->text(), "Done");
    QTest::mouseClick(done, Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());

    std::ostringstream out;
    AutomatorTool::printParameters(plugin->action(), out);
    EXPECT_EQ(out.str(), "Prefix=second\nRepeat=1\nFailWith=\nTimerSeconds=-1\n");
}

} // namespace
