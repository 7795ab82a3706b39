#pragma once
// The scripts the recording action sends to the application, as source text. The device UID
// and the save location go in as string literals (backslashes and quotes escaped), the format
// as a bare enumerator of the application's vocabulary. Any thread.

#include <optional>
#include <string>
#include <string_view>

// The application the action drives, by its name.
inline constexpr const char* kRAApplicationName = "Sonarel Pro";

// Whether the format is one of the enumerators the action may send: "AAC", "AACB", "AIFF",
// "MP3", "MOV" (exactly so written).
bool RAIsRecordFormat(std::string_view format);

// Chooses the available source whose unique id is uid (the first source when none has it),
// sets it and the format, and starts recording into location. Nothing when the format is not
// one of RAIsRecordFormat's.
std::optional<std::string> RAStartScriptSource(std::string_view uid, std::string_view format,
                                               std::string_view location);
// Stops the recording.
std::string RAStopScriptSource();
// Answers the path of the newest saved recording.
std::string RASavedPathScriptSource();
// Answers the application's recording state (an enumerator, idle when it is free).
std::string RAStateScriptSource();
