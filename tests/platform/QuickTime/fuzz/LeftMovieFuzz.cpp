// A movie file left in the temporary folder is outside data: whatever its bytes, opening it,
// flattening it and exporting it must refuse or copy what is whole, never read or write outside
// what the file holds. The input is the file's bytes as they stand.
#include "QuickTime/MovieExport.h"
#include "QuickTime/Movies.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

const std::string& folder() {
    static const std::string made = [] {
        char pattern[] = "/tmp/left-movie-fuzz-XXXXXX";
        const char* dir = mkdtemp(pattern);
        return std::string(dir == nullptr ? "/tmp" : dir);
    }();
    return made;
}

void writeFile(const std::string& path, const std::uint8_t* bytes, std::size_t size) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes, 1, size, f);
        std::fclose(f);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string left = folder() + "/left.mov";
    const std::string flat = folder() + "/flat.mov";
    const std::string mpeg4 = folder() + "/out.m4a";
    writeFile(left, bytes, size);
    short refNum = 0;
    if (OpenMovieFile(left.c_str(), &refNum, 1) != noErr)
        return 0;
    Movie movie = nullptr;
    if (NewMovieFromFile(&movie, refNum, nullptr, nullptr, 0, nullptr) == noErr) {
        DisposeMovie(FlattenMovieData(movie, 0, flat.c_str(), FOUR_CHAR("TVOD"), smSystemScript,
                                      createMovieFileDeleteCurFile));
        ConvertMovieToFile(movie, nullptr, mpeg4.c_str(), kQTFileTypeMP4, 0, smSystemScript,
                           nullptr, createMovieFileDeleteCurFile, nullptr);
    }
    CloseMovieFile(refNum);
    DisposeMovie(movie);
    std::remove(flat.c_str());
    std::remove(mpeg4.c_str());
    return 0;
}
