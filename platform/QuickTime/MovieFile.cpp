#include "QuickTime/MovieFile.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace QuickTimeMovies {

namespace {

// What the writer may hold before it hands it to the file: it is still to be written when the
// disk is found full, so the reserve covers it.
constexpr int kBufferBytes = 65536;
// Grown reserves keep a quarter more than they need (at least this much), so that the reserve
// grows seldom.
constexpr std::uint64_t kMinimumGrowth = 256 * 1024;

bool isFullDisk(int error) {
    return error == ENOSPC || error == EDQUOT;
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

OSErr MovieFile::create(const std::string& path, std::unique_ptr<MovieFile>* out) {
    std::unique_ptr<MovieFile> file(new MovieFile());
    file->mFolder = folderOf(path);
    file->mFd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_RDWR | O_CLOEXEC, 0644);
    if (file->mFd < 0)
        return isFullDisk(errno) ? dskFulErr : fnfErr;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
    if (buffer == nullptr)
        return memFullErr;
    file->mIO = avio_alloc_context(buffer, kBufferBytes, 1, file.get(), nullptr,
                                   &MovieFile::writePacket, &MovieFile::seek);
    if (file->mIO == nullptr) {
        av_free(buffer);
        return memFullErr;
    }
    if (!file->makeRoomFor(0, 0, 0)) {
        file->close();
        ::unlink(path.c_str());
        return dskFulErr;
    }
    *out = std::move(file);
    return noErr;
}

MovieFile::~MovieFile() {
    close();
}

bool MovieFile::makeRoomFor(std::uint64_t packets, std::uint64_t bytes, std::int64_t duration) {
    if (mFull)
        return false;
    const std::uint64_t needed =
        mIndex.boundAfter(packets, bytes, duration) + mHeld + bytes + std::uint64_t(kBufferBytes);
    if (needed <= mReserve.held())
        return true;
    const std::uint64_t grown = needed + std::max(needed / 4, kMinimumGrowth);
    switch (mReserve.grow(mFolder, grown)) {
    case noErr:
        return true;
    case dskFulErr:
        // Still what the samples so far need; it goes back when the movie resource is written.
        mFull = true;
        return false;
    default:
        // A file system that cannot hold space back: the file is written as it comes.
        return true;
    }
}

int MovieFile::writeAll(const std::uint8_t* data, int size) {
    int done = 0;
    while (done < size) {
        const ssize_t n = ::write(mFd, data + done, size_t(size - done));
        if (n > 0) {
            done += int(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        const int error = n < 0 ? errno : ENOSPC;
        if (isFullDisk(error) && mReserve.held() > 0) {
            // The disk is full: what the writer still has, and the movie resource, go into the
            // space held for them.
            mFull = true;
            mReserve.release();
            continue;
        }
        if (isFullDisk(error))
            mFull = true;
        return AVERROR(error);
    }
    return size;
}

int MovieFile::writePacket(void* opaque, std::uint8_t* data, int size) {
    return static_cast<MovieFile*>(opaque)->writeAll(data, size);
}

std::int64_t MovieFile::seek(void* opaque, std::int64_t offset, int whence) {
    auto* file = static_cast<MovieFile*>(opaque);
    if (whence == AVSEEK_SIZE) {
        struct stat st {};
        return ::fstat(file->mFd, &st) != 0 ? AVERROR(errno) : std::int64_t(st.st_size);
    }
    const off_t at = ::lseek(file->mFd, off_t(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
}

OSErr MovieFile::statusOf(int avError) {
    return avError == AVERROR(ENOSPC) || avError == AVERROR(EDQUOT) ? dskFulErr : ioErr;
}

OSErr MovieFile::close() {
    OSErr status = noErr;
    if (mIO != nullptr) {
        avio_flush(mIO);
        if (mIO->error < 0)
            status = statusOf(mIO->error);
        av_freep(&mIO->buffer);
        avio_context_free(&mIO);
    }
    mReserve.release();
    if (mFd >= 0 && ::close(mFd) != 0 && status == noErr)
        status = ioErr;
    mFd = -1;
    return status;
}

} // namespace QuickTimeMovies
