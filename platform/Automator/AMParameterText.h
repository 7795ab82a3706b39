#pragma once
// Parameters and items as one line of text, as a command-line host reads and prints them.
// Any thread.

#include "Foundation/ValueFwd.h"

#include <optional>
#include <string>
#include <string_view>

namespace Automator {

// A parameter's value from text, typed after the parameter's default: a number for a number
// ("5", "2.5"), a boolean for a boolean ("true"/"false", "yes"/"no", "1"/"0"), a string for
// anything else and for a key without a default. Nothing when the text does not fit the type.
std::optional<Foundation::Value> AMParameterFromText(const Foundation::Value* defaultValue,
                                                     std::string_view text);

// A value as one line: a string as it stands, a number in its shortest form ("5", "2.5"),
// "true"/"false", and the description of anything else.
std::string AMParameterText(const Foundation::Value& value);

} // namespace Automator
