#pragma once
// SRUtils: path strings. Aliases are symbolic links (chains followed); HFS-style paths name the
// volume first and separate components with ":". Main thread; no state.

#include <cstdint>
#include <optional>
#include <string>

namespace SRUtils {

// The tilde-expanded path with every alias along it resolved, from the root down.
std::string resolveAlias(const std::string& path, bool isDirectory);
// The target of the path's last component when that is an alias to something that exists,
// else the tilde-expanded path.
std::string resolveSingleAlias(const std::string& path, bool isDirectory);
// The same location in the other form, or none.
std::optional<std::string> posixPathFromHFSPath(const std::string& hfsPath, bool isDir);
std::optional<std::string> hfsPathFromPosixPath(const std::string& posixPath, bool isDir);
// True when a folder exists at the (resolved) path afterwards, made with its missing parents.
bool createDir(const std::string& path);
// The path when nothing is there, else the first free "base N.ext" for N = 1 ... maxTries.
std::optional<std::string> iteratedPath(const std::string& path, std::uint32_t maxTries);
// Whether both name the same file: equal creation dates, devices, file numbers and
// modification dates
// (tilde expanded, links not followed).
bool path(const std::string& path1, const std::string& path2);
// The user's Desktop folder (made when missing), or none.
std::optional<std::string> getDesktopPath();
std::string getRootName();

} // namespace SRUtils
