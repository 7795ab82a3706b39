#pragma once
// Where the save panels get a music-library source's playlist names: "library" for the
// library itself, otherwise the name of a source (an iPod, another player). The default one
// asks the iTunes bridge. Main thread.

#include <memory>
#include <optional>
#include <string>
#include <vector>

class SRPlaylistSource {
public:
    virtual ~SRPlaylistSource() = default;
    // The playlist names in the library's order; none when the source gives no list.
    virtual std::optional<std::vector<std::string>> playlists(const std::string& source) = 0;
};

// Asks a new iTunes bridge: its library playlists for "library", else the source's.
std::unique_ptr<SRPlaylistSource> makeiTunesPlaylistSource();
