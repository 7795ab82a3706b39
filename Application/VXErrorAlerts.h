#pragma once
// The alert half of the error utilities (the console dump is Utils/VXErrorUtils.h, which has
// no user interface): alert panels with "Continue" and "Quit" for a missing object and a
// failed call; "Quit" ends the application through its normal termination, so every
// will-terminate observer runs. Texts are shown as they are, never used as formats.
// Main thread.

#include <cstdint>
#include <optional>
#include <string>

namespace VXErrorUtils {

// When object is null: the alert "NULL: " message " line: " lineNumber.
void reportNull(const void* object, unsigned lineNumber, const std::optional<std::string>& message);
// When code is not 0: the alert "Error: " code " " message " line: " lineNumber.
void reportError(std::int32_t code, unsigned lineNumber, const std::optional<std::string>& message);

// The alert texts (a missing message is left out).
std::string nullText(unsigned lineNumber, const std::optional<std::string>& message);
std::string errorText(std::int32_t code, unsigned lineNumber,
                      const std::optional<std::string>& message);

} // namespace VXErrorUtils
