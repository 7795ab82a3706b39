#include "VXErrorAlerts.h"

#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "Foundation/LocalizedString.h"

namespace VXErrorUtils {

namespace {

void alertAndMaybeQuit(const std::string& text) {
    int answer = AppKit::runAlertPanel("", text, Foundation::localizedString("Continue"), "",
                                       Foundation::localizedString("Quit"));
    if (answer == AppKit::kAlertOtherReturn) {
        if (auto* app = AppKit::Application::shared()) {
            app->terminate();
        }
    }
}

} // namespace

std::string nullText(unsigned lineNumber, const std::optional<std::string>& message) {
    return "NULL: " + message.value_or("") + " line: " + std::to_string(lineNumber);
}

std::string errorText(std::int32_t code, unsigned lineNumber,
                      const std::optional<std::string>& message) {
    return "Error: " + std::to_string(code) + " " + message.value_or("") +
           " line: " + std::to_string(lineNumber);
}

void reportNull(const void* object, unsigned lineNumber,
                const std::optional<std::string>& message) {
    if (object == nullptr) {
        alertAndMaybeQuit(nullText(lineNumber, message));
    }
}

void reportError(std::int32_t code, unsigned lineNumber,
                 const std::optional<std::string>& message) {
    if (code != 0) {
        alertAndMaybeQuit(errorText(code, lineNumber, message));
    }
}

} // namespace VXErrorUtils
