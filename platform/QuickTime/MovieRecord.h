#pragma once
// What a movie, its track and its media hold. Private to this library.

#include "QuickTime/MovieFile.h"
#include "QuickTime/Movies.h"

#include <memory>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVStream;
struct AVPacket;

struct MediaRecord {
    TrackRecord* track = nullptr;
    TimeScale timeScale = 0;
    std::int64_t duration = 0; // in time-scale units
    bool editing = false;
    AVStream* stream = nullptr; // made by the first sample
    OSType format = 0;
    short compressionID = 0;
    std::uint32_t bytesPerFrame = 0;
    std::uint32_t samplesPerPacket = 0;
    std::int64_t fragmentStart = 0; // media time where the fragment being gathered starts
};

struct TrackRecord {
    MovieRecord* movie = nullptr;
    MediaRecord* media = nullptr;
};

struct MovieRecord {
    std::string path;
    short resRefNum = 0;
    AVFormatContext* output = nullptr;
    std::unique_ptr<QuickTimeMovies::MovieFile> file; // the output's I/O
    AVPacket* packet = nullptr;
    bool headerWritten = false;
    bool resourceWritten = false;
    // Finished in fragments: laid out flat at the close, unless an export took its place first
    // (the working movie of an export is let go, so copying it once more is only a cost).
    bool flattenPending = false;
    TrackRecord* track = nullptr;
    bool active = false;
    MovieProgressUPP progress = nullptr;
    long progressRefcon = 0;
    // Read from a file that was there (OpenMovieFile): it has its movie resource, and its last
    // samples may be cut short.
    bool readFromFile = false;
    bool handedOut = false; // NewMovieFromFile gave it to its caller, who disposes of it
};

namespace QuickTimeMovies {

// Records the status of the movie call that just ended on this thread, and answers it.
OSErr setMoviesError(OSErr err);
// Calls the movie's progress procedure, when it has one; its answer (0 to go on).
OSErr reportProgress(Movie movie, short message, double fraction);

} // namespace QuickTimeMovies
