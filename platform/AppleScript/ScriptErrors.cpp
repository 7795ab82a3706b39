#include "ScriptErrors.h"

#include "Foundation/Value.h"

Foundation::Dictionary ScriptError::errorInfo() const {
    return AppleScriptErrorInfo(number, message);
}
