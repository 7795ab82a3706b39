#pragma once
// Disk space held back on the file system of a folder, so that a file there can still be
// finished when the disk fills: an unnamed file whose blocks are allocated but hold nothing.
// It has no name in the folder, so nothing of it is ever left behind, not even after a crash.
// Private to this library; one thread at a time.

#include "Carbon/MacErrors.h"
#include "Carbon/MacTypes.h"

#include <cstdint>
#include <string>

namespace QuickTimeMovies {

class DiskReserve {
public:
    DiskReserve() = default;
    ~DiskReserve() { release(); }
    DiskReserve(const DiskReserve&) = delete;
    DiskReserve& operator=(const DiskReserve&) = delete;

    // Holds at least bytes on the file system of folder (nothing is given back when bytes is
    // smaller than what is held). dskFulErr when the disk has no room for it (what was held
    // before stays held), ioErr when the file system cannot hold space at all.
    OSErr grow(const std::string& folder, std::uint64_t bytes);
    // Gives the space back to the file system.
    void release();
    std::uint64_t held() const { return mHeld; }

private:
    int mFd = -1;
    std::uint64_t mHeld = 0;
};

} // namespace QuickTimeMovies
