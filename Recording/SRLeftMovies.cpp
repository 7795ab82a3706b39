#include "SRLeftMovies.h"

#include "QuickTime/AIFFHeader.h"
#include "QuickTime/MovieExport.h"
#include "QuickTime/Movies.h"

#include <cstdio>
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

bool finishMovie(const std::string& path) {
    struct stat source {};
    if (::stat(path.c_str(), &source) != 0)
        return false;
    const std::string finished = path + ".finished";
    {
        LeftMovie left(path);
        if (left.movie() == nullptr)
            return false;
        Movie flat = FlattenMovieData(left.movie(), 0, finished.c_str(), kMovieCreator,
                                      smSystemScript, createMovieFileDeleteCurFile);
        if (flat == nullptr)
            return false;
        DisposeMovie(flat);
    }
    keepTimesOf(source, finished);
    if (std::rename(finished.c_str(), path.c_str()) != 0) {
        std::remove(finished.c_str());
        return false;
    }
    return true;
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
