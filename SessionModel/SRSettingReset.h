#pragma once
// What the user is told, once, of a stored value that was put back: a number of the settings or
// of a session file that its field cannot hold or that lies outside its range, or a default
// session that could not be read at all. The error log shows the title with the text. Any thread.

#include <string>

inline constexpr const char* kSRSettingResetTitle = "Setting Reset";

// "The setting "KEY" held no number it can have, and is back to its default 50."; with a file,
// "The setting "KEY" of FILE ..." (a session file names itself).
std::string SRNumberResetText(const std::string& key, double fallback,
                              const std::string& file = std::string());
// "The setting "KEY" could not be read (WHY), and is back to that of a new session."
std::string SRSessionRebuiltText(const std::string& key, const std::string& why);
