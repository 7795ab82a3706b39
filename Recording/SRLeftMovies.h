#pragma once
// Finishing the file of a recording that a run which ended during it (killed, crashed) left
// unfinished: the movie, readable up to its last whole sample, is written again as a finished
// movie, or exported as the MPEG-4 file the recording was to become; an AIFF file's header is
// brought up to the whole frames on disk. The finished file keeps
// the modification time of the movie, which tells when the recording ended. Main thread, at
// launch, on files no running process writes.

#include <string>

namespace SRLeftMovies {

// The AIFF or AIFF-C file at path keeps every whole frame written; false when it is not one
// this system writes (it stays as it was).
bool finishAIFF(const std::string& path);

enum class MovieFinish {
    Finished, // the movie at path is finished in place
    NoAudio,  // it holds not one whole sample: it stays as it was, and there is nothing to keep
    Unreadable, // it holds no readable sound track: it stays as it was
};

// Finishes the movie at path in place.
MovieFinish finishMovie(const std::string& path);

// Whether the temporary file at path (an AIFF, AIFF-C or MP3 file, after finishAIFF) holds not
// one frame of audio: an AIFF file whose header counts none, an MP3 file that holds its tag and
// nothing after it. A file not laid out as this system writes it is taken to hold audio, so
// that it is kept as it is.
bool holdsNoAudio(const std::string& path);

// Writes the MPEG-4 file at mpeg4 (replaced) from the AAC movie at movie, then removes the
// movie; false when no whole MPEG-4 file could be written (the movie stays, no file is left at
// mpeg4).
bool exportMovie(const std::string& movie, const std::string& mpeg4);

} // namespace SRLeftMovies
