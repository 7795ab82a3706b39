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

// Finishes the movie at path in place; false when it holds no readable sound (it stays as it
// was).
bool finishMovie(const std::string& path);

// Writes the MPEG-4 file at mpeg4 (replaced) from the AAC movie at movie, then removes the
// movie; false when no whole MPEG-4 file could be written (the movie stays, no file is left at
// mpeg4).
bool exportMovie(const std::string& movie, const std::string& mpeg4);

} // namespace SRLeftMovies
