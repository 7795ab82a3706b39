#pragma once
// Copying the packets of a movie file into a new file of a given layout, untouched: the MPEG-4
// export writes them as an MPEG-4 audio file, flattening writes them as a finished movie with
// its index after the samples. Private to this library.

#include "QuickTime/Movies.h"

#include <string>

namespace QuickTimeMovies {

struct RemuxOptions {
    const char* format = "mov"; // the writer's name: "mov" for a movie, "ipod" for MPEG-4 audio
    bool aacOnly = false;       // a source with any other sound is refused (noCodecErr)
    // The source may end in a packet cut short (its writer ended before finishing it): the copy
    // ends with the last whole packet instead of failing.
    bool toLastWholePacket = false;
    Movie progress = nullptr; // whose progress procedure follows the copy (none when null)
};

// Copies every packet of source into target (an existing file is replaced). When the disk
// fills, the packets copied until then are finished into a complete file and the answer is
// dskFulErr; complete tells whether target is a whole file. A failure with no complete file
// leaves target removed.
OSErr remuxMovieFile(const std::string& source, const std::string& target,
                     const RemuxOptions& options, bool* complete);

// Whether the file at path is a movie with a sound track that can be read.
bool isReadableMovieFile(const std::string& path);

} // namespace QuickTimeMovies
