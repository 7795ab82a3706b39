// sonarel-automator: loads a workflow action from its plug-in and runs it, or shows its view
// for editing its parameters.

#include "ActionViewWindow.h"
#include "AutomatorCommand.h"

#include <QApplication>
#include <QFileInfo>
#include <iostream>

namespace {

int usageError(const std::string& message) {
    std::cerr << "sonarel-automator: " << message << '\n' << AutomatorTool::usageText();
    return AutomatorTool::kExitUsage;
}

int showAction(Automator::AMActionPlugin& plugin, int argc, char** argv) {
    Automator::AMViewProvider* provider = plugin.action().viewProvider();
    if (!provider) {
        std::cerr << "sonarel-automator: " << plugin.path() << " has no view\n";
        return AutomatorTool::kExitActionFailed;
    }
    QApplication application(argc, argv);
    int status = 0;
    {
        AutomatorTool::ActionViewWindow window(
            plugin.action(), *provider,
            QFileInfo(QString::fromStdString(plugin.path())).baseName());
        window.show();
        status = application.exec();
    }
    AutomatorTool::printParameters(plugin.action(), std::cout);
    return status == 0 ? AutomatorTool::kExitSuccess : AutomatorTool::kExitActionFailed;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string error;
    auto command = AutomatorTool::parseCommand(arguments, &error);
    if (!command) {
        return usageError(error);
    }
    auto plugin = AutomatorTool::loadAction(*command, &error);
    if (!plugin) {
        return usageError(error);
    }
    if (command->verb == AutomatorTool::AutomatorCommand::Verb::Show) {
        return showAction(*plugin, argc, argv);
    }
    return AutomatorTool::runAction(*plugin, *command, std::cout, std::cerr);
}
