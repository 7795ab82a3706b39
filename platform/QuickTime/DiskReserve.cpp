#include "QuickTime/DiskReserve.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace QuickTimeMovies {

namespace {

// An unnamed file in folder: one made without a name where the file system can, else a hidden
// one whose name goes at once.
int openUnnamed(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    std::string pattern = folder + "/.movie-reserve-XXXXXX";
    const int named = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (named >= 0)
        ::unlink(pattern.c_str());
    return named;
}

} // namespace

OSErr DiskReserve::grow(const std::string& folder, std::uint64_t bytes) {
    if (bytes <= mHeld)
        return noErr;
    if (bytes > std::uint64_t(LLONG_MAX))
        return paramErr;
    if (mFd < 0 && (mFd = openUnnamed(folder)) < 0)
        return errno == ENOSPC || errno == EDQUOT ? dskFulErr : ioErr;
    const int status = ::posix_fallocate(mFd, 0, off_t(bytes));
    if (status == ENOSPC || status == EDQUOT || status == EFBIG)
        return dskFulErr;
    if (status != 0)
        return ioErr;
    mHeld = bytes;
    return noErr;
}

void DiskReserve::release() {
    if (mFd < 0)
        return;
    // The blocks go back now, not when the last descriptor of the file closes.
    (void)::ftruncate(mFd, 0);
    ::close(mFd);
    mFd = -1;
    mHeld = 0;
}

} // namespace QuickTimeMovies
