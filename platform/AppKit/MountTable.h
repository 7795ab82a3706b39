#pragma once
// Where the mounted file systems are listed: the kernel's mount table of this process, or a
// table a test scripts. The volume watcher asks it on its own thread.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace AppKit {

class MountTable {
public:
    virtual ~MountTable() = default;
    // The descriptor that signals a change of the table (-1: the table never changes) and the
    // poll() events that say so. Called on the watcher's thread.
    virtual int changeDescriptor() const = 0;
    virtual short changeEvents() const = 0;
    // The mount points now, in the table's order, each once. Called on the watcher's thread.
    virtual std::vector<std::string> mountPoints() = 0;
};

// This process's mount table (/proc/self/mountinfo), whose descriptor the kernel signals with
// POLLPRI and POLLERR on every mount and unmount.
std::unique_ptr<MountTable> systemMountTable();

inline constexpr std::size_t kMaxMountPoints = 20000;
inline constexpr std::size_t kMaxMountInfoLine = 16384;

// The mount points of mountinfo text: the fifth field of each line, its octal escapes undone.
// Malformed lines and lines longer than kMaxMountInfoLine are skipped, a point listed again is
// kept once, and no more than kMaxMountPoints are read.
std::vector<std::string> parseMountInfo(std::string_view text);

} // namespace AppKit
