#include "ScriptErrors.h"

#include "Foundation/Value.h"

std::optional<std::int64_t> ScriptErrorNumber(const Foundation::Dictionary& errorInfo) {
    const Foundation::Value* number = errorInfo.find(NSAppleScriptErrorNumber);
    return number ? number->integer() : std::nullopt;
}

std::optional<std::string> ScriptErrorMessage(const Foundation::Dictionary& errorInfo) {
    const Foundation::Value* message = errorInfo.find(NSAppleScriptErrorMessage);
    if (message && message->string()) {
        return *message->string();
    }
    return std::nullopt;
}

ScriptErrorInfo::ScriptErrorInfo() : info_(std::make_unique<Foundation::Dictionary>()) {}

ScriptErrorInfo::~ScriptErrorInfo() = default;

bool ScriptErrorInfo::empty() const {
    return info_->empty();
}
