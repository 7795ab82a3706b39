#include "SRLeftMovies.h"

#include "QuickTime/AIFFHeader.h"
#include "QuickTime/MovieExport.h"
#include "QuickTime/Movies.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SRLeftMovies {

namespace {

constexpr OSType kMovieCreator = FOUR_CHAR("TVOD");
constexpr SInt8 kReadPermission = 1;

// The movie of a file opened for reading; no movie when it holds none. Closed when it goes.
class LeftMovie {
public:
    explicit LeftMovie(const std::string& path) {
        mOpen = OpenMovieFile(path.c_str(), &mRefNum, kReadPermission) == noErr;
        if (mOpen && NewMovieFromFile(&mMovie, mRefNum, nullptr, nullptr, 0, nullptr) != noErr)
            mMovie = nullptr;
    }
    ~LeftMovie() {
        if (mOpen)
            CloseMovieFile(mRefNum);
        DisposeMovie(mMovie);
    }
    LeftMovie(const LeftMovie&) = delete;
    LeftMovie& operator=(const LeftMovie&) = delete;
    Movie movie() const { return mMovie; }

private:
    bool mOpen = false;
    short mRefNum = 0;
    Movie mMovie = nullptr;
};

void keepTimesOf(const struct stat& source, const std::string& path) {
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

} // namespace

bool finishAIFF(const std::string& path) {
    struct stat source {};
    const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool read = ::fstat(fd, &source) == 0;
    const bool repaired = read && RepairAIFFLength(fd) == noErr;
    ::close(fd);
    if (repaired)
        keepTimesOf(source, path);
    return repaired;
}

MovieFinish finishMovie(const std::string& path) {
    struct stat source {};
    if (::stat(path.c_str(), &source) != 0)
        return MovieFinish::Unreadable;
    const std::string finished = path + ".finished";
    {
        LeftMovie left(path);
        if (left.movie() == nullptr)
            return MovieFinish::Unreadable;
        Movie flat = FlattenMovieData(left.movie(), 0, finished.c_str(), kMovieCreator,
                                      smSystemScript, createMovieFileDeleteCurFile);
        if (flat == nullptr)
            return GetMoviesError() == invalidMedia ? MovieFinish::NoAudio
                                                    : MovieFinish::Unreadable;
        DisposeMovie(flat);
    }
    keepTimesOf(source, finished);
    if (std::rename(finished.c_str(), path.c_str()) != 0) {
        std::remove(finished.c_str());
        return MovieFinish::Unreadable;
    }
    return MovieFinish::Finished;
}

namespace {

constexpr std::size_t kHeadBytes = 4096; // the headers this system writes fit in it

std::uint32_t bigEndian32(const unsigned char* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

// The frame count of the COMM chunk among the first chunks of an AIFF or AIFF-C file; none when
// the head holds no such chunk.
std::optional<std::uint32_t> aiffFrames(const unsigned char* head, std::size_t size) {
    if (size < 12 || std::memcmp(head, "FORM", 4) != 0 ||
        (std::memcmp(head + 8, "AIFF", 4) != 0 && std::memcmp(head + 8, "AIFC", 4) != 0))
        return std::nullopt;
    for (std::size_t at = 12; at + 8 <= size;) {
        const std::uint64_t length = bigEndian32(head + at + 4);
        if (std::memcmp(head + at, "COMM", 4) == 0)
            return at + 14 <= size ? std::optional(bigEndian32(head + at + 10)) : std::nullopt;
        at += 8 + length + (length & 1);
    }
    return std::nullopt;
}

// The size of the ID3v2 tag the file begins with (header and footer included); none without one.
std::optional<std::uint64_t> id3v2Size(const unsigned char* head, std::size_t size) {
    if (size < 10 || std::memcmp(head, "ID3", 3) != 0)
        return std::nullopt;
    std::uint64_t length = 0;
    for (int i = 6; i < 10; ++i) {
        if ((head[i] & 0x80) != 0)
            return std::nullopt; // not a synchsafe size: no tag of ours
        length = (length << 7) | head[i];
    }
    const bool footer = (head[5] & 0x10) != 0;
    return 10 + length + (footer ? 10 : 0);
}

} // namespace

bool holdsNoAudio(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    unsigned char head[kHeadBytes];
    ssize_t got = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        got = ::pread(fd, head, sizeof head, 0);
    ::close(fd);
    if (got < 0)
        return false;
    if (got == 0)
        return true;
    const auto size = std::size_t(got);
    if (auto frames = aiffFrames(head, size))
        return *frames == 0;
    if (auto tag = id3v2Size(head, size))
        return std::uint64_t(st.st_size) <= *tag;
    return false;
}

bool exportMovie(const std::string& movie, const std::string& mpeg4) {
    struct stat source {};
    if (::stat(movie.c_str(), &source) != 0)
        return false;
    OSErr err = noErr;
    {
        LeftMovie left(movie);
        if (left.movie() == nullptr)
            return false;
        // The default exporter passes the sound through, as the recorder's export does.
        err = ConvertMovieToFile(left.movie(), nullptr, mpeg4.c_str(), kQTFileTypeMP4, 0,
                                 smSystemScript, nullptr, createMovieFileDeleteCurFile, nullptr);
    }
    if (err != noErr) {
        std::remove(mpeg4.c_str()); // the movie holds more: it is what is kept
        return false;
    }
    keepTimesOf(source, mpeg4);
    std::remove(movie.c_str());
    return true;
}

} // namespace SRLeftMovies
