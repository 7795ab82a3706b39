#pragma once
// The file a movie (or an exported MPEG-4 file) is written into, with disk space held back for
// the movie resource that ends it. The writer appends the samples and writes the resource last;
// on a full disk that resource would find no room and the whole file would be unreadable. So
// room for it, and for what may still be on its way to the file, is held in a reserve that grows
// with the index: when the reserve cannot grow, or a write finds the disk full, the file takes
// no more samples, the reserve is given back and the resource is written into its space.
// Private to this library; one thread at a time.

#include "QuickTime/DiskReserve.h"
#include "QuickTime/MovieIndexEstimate.h"

#include <memory>
#include <string>

struct AVIOContext;

namespace QuickTimeMovies {

class MovieFile {
public:
    // Makes the file at path (an existing one is replaced). noErr and the file, or fnfErr,
    // dskFulErr (no room for the first reserve), memFullErr.
    static OSErr create(const std::string& path, std::unique_ptr<MovieFile>* out);
    ~MovieFile();
    MovieFile(const MovieFile&) = delete;
    MovieFile& operator=(const MovieFile&) = delete;

    // The writer's output; it stays owned by this file.
    AVIOContext* io() const { return mIO; }

    // The track's packets differ in size (the index then lists each one).
    void setVariableSizes(bool variable) { mIndex = MovieIndexEstimate(variable); }
    // Makes room for packets more of bytes in all, each lasting duration, and the index that
    // then ends the file. false once the disk is full: nothing more is to be written but the
    // movie resource.
    bool makeRoomFor(std::uint64_t packets, std::uint64_t bytes, std::int64_t duration);
    // Counts packets that were handed to the writer.
    void added(std::uint64_t packets, std::uint64_t bytes, std::int64_t duration) {
        mIndex.add(packets, bytes, duration);
    }
    // Bytes the writer holds in memory until it writes the fragment they belong to; the reserve
    // covers them. fragmentWritten: they reached the file.
    void holding(std::uint64_t bytes) { mHeld += bytes; }
    void fragmentWritten() { mHeld = 0; }
    // The disk was found full; no more samples are taken.
    bool full() const { return mFull; }
    // Writes what is buffered and gives the reserve back (the movie resource is written).
    // The write status (dskFulErr, ioErr), noErr when everything reached the file.
    OSErr close();

    // The status of a failed write of the writer: dskFulErr for a full disk, else ioErr.
    static OSErr statusOf(int avError);

private:
    MovieFile() = default;
    static int writePacket(void* opaque, std::uint8_t* data, int size);
    static std::int64_t seek(void* opaque, std::int64_t offset, int whence);
    int writeAll(const std::uint8_t* data, int size);

    std::string mFolder;
    int mFd = -1;
    AVIOContext* mIO = nullptr;
    DiskReserve mReserve;
    MovieIndexEstimate mIndex{false};
    std::uint64_t mHeld = 0;
    bool mFull = false;
};

} // namespace QuickTimeMovies
