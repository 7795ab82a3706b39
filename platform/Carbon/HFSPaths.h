#pragma once
// HFS-style paths: the volume's name first, then the names from its root separated by ":"
// (a ":" inside a POSIX name is "/" in this form and the other way round). Volumes and their
// names are those of Volumes.h. Main thread.

#include <optional>
#include <string>

// The same location in the other form; none for a relative path or a volume not mounted.
// A folder's HFS path ends with ":".
std::optional<std::string> HFSPath_FromPOSIX(const std::string& posixPath, bool isDirectory);
std::optional<std::string> HFSPath_ToPOSIX(const std::string& hfsPath, bool isDirectory);
