#include "AutomatorCommand.h"

#include "Automator/AMActionError.h"
#include "Automator/AMActionRun.h"
#include "Automator/AMParameterText.h"

#include <ostream>

namespace AutomatorTool {
namespace {

bool failWith(std::string* error, std::string message) {
    if (error) {
        *error = std::move(message);
    }
    return false;
}

// Reads the options of `run` from arguments[index...].
bool parseRunOptions(const std::vector<std::string>& arguments, std::size_t index,
                     AutomatorCommand& command, std::string* error) {
    for (; index < arguments.size(); ++index) {
        const std::string& option = arguments[index];
        if (option != "-p" && option != "--input") {
            return failWith(error, "unknown argument: " + option);
        }
        if (index + 1 >= arguments.size()) {
            return failWith(error, option + " needs a value");
        }
        const std::string& value = arguments[++index];
        if (option == "--input") {
            command.inputs.push_back(value);
            continue;
        }
        std::size_t equals = value.find('=');
        if (equals == std::string::npos || equals == 0) {
            return failWith(error, "-p takes KEY=VALUE, not " + value);
        }
        command.parameters.emplace_back(value.substr(0, equals), value.substr(equals + 1));
    }
    return true;
}

} // namespace

std::string usageText() {
    return "usage: sonarel-automator run PLUGIN [-p KEY=VALUE]... [--input PATH]...\n"
           "       sonarel-automator show PLUGIN\n";
}

std::optional<AutomatorCommand> parseCommand(const std::vector<std::string>& arguments,
                                             std::string* error) {
    if (arguments.empty()) {
        failWith(error, "no command given");
        return std::nullopt;
    }
    AutomatorCommand command;
    const std::string& verb = arguments[0];
    if (verb == "run") {
        command.verb = AutomatorCommand::Verb::Run;
    } else if (verb == "show") {
        command.verb = AutomatorCommand::Verb::Show;
    } else {
        failWith(error, "unknown command: " + verb);
        return std::nullopt;
    }
    if (arguments.size() < 2 || arguments[1].empty()) {
        failWith(error, verb + " needs a plug-in");
        return std::nullopt;
    }
    command.plugin = arguments[1];
    if (command.verb == AutomatorCommand::Verb::Show) {
        if (arguments.size() > 2) {
            failWith(error, "unknown argument: " + arguments[2]);
            return std::nullopt;
        }
        return command;
    }
    if (!parseRunOptions(arguments, 2, command, error)) {
        return std::nullopt;
    }
    return command;
}

std::unique_ptr<Automator::AMActionPlugin> loadAction(const AutomatorCommand& command,
                                                      std::string* error) {
    auto plugin = Automator::AMActionPlugin::load(command.plugin, error);
    if (!plugin) {
        return nullptr;
    }
    Foundation::Dictionary& parameters = plugin->action().parameters();
    for (const auto& [key, text] : command.parameters) {
        auto value = Automator::AMParameterFromText(parameters.find(key), text);
        if (!value) {
            failWith(error, "the value of " + key + " does not fit its parameter: " + text);
            return nullptr;
        }
        parameters.set(key, *value);
    }
    return plugin;
}

int runAction(Automator::AMActionPlugin& plugin, const AutomatorCommand& command, std::ostream& out,
              std::ostream& err) {
    Automator::AMBundleAction& action = plugin.action();
    action.awakeFromNib();
    Foundation::Array input;
    for (const std::string& path : command.inputs) {
        input.emplace_back(path);
    }
    Automator::AMRunResult result = action.runOnWorkerThread(input);
    if (result.failed()) {
        err << Automator::AMErrorText(result.error) << '\n' << std::flush;
        return kExitActionFailed;
    }
    for (const Foundation::Value& item : result.output) {
        out << Automator::AMParameterText(item) << '\n';
    }
    out << std::flush;
    return kExitSuccess;
}

void printParameters(const Automator::AMBundleAction& action, std::ostream& out) {
    for (const auto& [key, value] : action.parameters()) {
        out << key << '=' << Automator::AMParameterText(value) << '\n';
    }
    out << std::flush;
}

} // namespace AutomatorTool
