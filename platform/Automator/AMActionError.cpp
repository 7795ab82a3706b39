#include "Automator/AMActionError.h"

#include "Foundation/Value.h"

namespace Automator {

Foundation::Dictionary AMMakeError(std::string_view message, long number) {
    return Foundation::Dictionary{{kAMErrorMessageKey, Foundation::Value(message)},
                                  {kAMErrorNumberKey, Foundation::Value(number)}};
}

std::string AMErrorText(const Foundation::Dictionary& error) {
    const Foundation::Value* message = error.find(kAMErrorMessageKey);
    if (!message || !message->string()) {
        return Foundation::Value(error).description();
    }
    std::string text = *message->string();
    const Foundation::Value* number = error.find(kAMErrorNumberKey);
    if (number && number->integer()) {
        text += " (" + std::to_string(*number->integer()) + ")";
    }
    return text;
}

} // namespace Automator
