// The library file is written by another application: any bytes must parse or be refused.
#include "MediaLibrary/LibraryFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto library = MediaLibrary::parseLibrary({data, size});
    if (library) {
        for (const auto& playlist : library->playlists) {
            (void)library->track(playlist.trackIDs.empty() ? 0 : playlist.trackIDs.front());
        }
        (void)library->nextTrackID();
    }
    return 0;
}
