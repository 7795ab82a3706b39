#pragma once
// The names and paths of the recording controller's files, as plain functions: where a run keeps
// its temporary recordings and the plan of where each is to go. The delivery of recordings and
// their recovery after a run that ended both read them.

#include "Foundation/Date.h"

#include <cstdint>
#include <string>
#include <vector>

namespace SRRecFiles {

inline constexpr const char* kTempFileName = "Sonarel_Temp";
inline constexpr std::uint32_t kMaxNamingTries = 1000;
// Beside the temporary file: where its recording is to be delivered.
inline constexpr const char* kDeliveryPlanName = "Delivery.plist";
inline constexpr const char* kPlanFolder = "Folder";
inline constexpr const char* kPlanName = "Name";

std::string lastComponent(const std::string& path);
// "." for a bare name, "/" for a file at the root.
std::string folderOf(const std::string& path);
std::string extensionOf(const std::string& path);
// The temporary recordings of one kind in a run folder: "Sonarel_Temp.ext", and the
// "Sonarel_Temp N.ext" that took its place while it was kept there.
std::vector<std::string> temporaryFilesIn(const std::string& folder, const std::string& extension);
// The date in local time by a strftime format.
std::string formatLocal(Foundation::Date date, const char* format);
bool isNonEmptyFile(const std::string& path);
// The name with the file's extension in place of its own.
std::string withExtensionOf(const std::string& name, const std::string& file);

} // namespace SRRecFiles
