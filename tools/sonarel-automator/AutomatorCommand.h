#pragma once
// The workflow runner's command line and its run command, apart from main() so that tests
// drive them in-process. Main thread.

#include "Automator/AMActionPlugin.h"

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace AutomatorTool {

// Exit statuses of the runner.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitActionFailed = 1;
inline constexpr int kExitUsage = 2;

struct AutomatorCommand {
    enum class Verb { Run, Show };
    Verb verb = Verb::Run;
    std::string plugin;
    std::vector<std::pair<std::string, std::string>> parameters; // -p KEY=VALUE, in order
    std::vector<std::string> inputs;                             // --input PATH, in order
};

// The usage text, ending in a newline.
std::string usageText();

// The command of the arguments after the program name; nothing with *error set when they are
// not a command.
std::optional<AutomatorCommand> parseCommand(const std::vector<std::string>& arguments,
                                             std::string* error);

// Loads the command's plug-in and sets the command's parameters on its action, each typed
// after the action's default; nothing with *error set when the plug-in does not load or a
// value does not fit its parameter.
std::unique_ptr<Automator::AMActionPlugin> loadAction(const AutomatorCommand& command,
                                                      std::string* error);

// `run`: sets the action up, runs it with the inputs and prints each output item on its own
// line to out; on an action error prints it to err. The exit status.
int runAction(Automator::AMActionPlugin& plugin, const AutomatorCommand& command, std::ostream& out,
              std::ostream& err);

// The action's parameters, one KEY=VALUE a line, as `run -p` takes them.
void printParameters(const Automator::AMBundleAction& action, std::ostream& out);

} // namespace AutomatorTool
