#pragma once
// The music library's file "iTunes Music Library.xml": an XML property list with its tracks
// (under "Tracks", keyed by track ID) and its playlists (under "Playlists"; a smart playlist
// carries "Smart Info"). Reading treats the file as outside data: counts, lengths and sizes are
// bounded, wrong types are skipped, and damaged input gives an error, never a crash. Any thread.

#include "Foundation/Date.h"
#include "Foundation/Error.h"
#include "Foundation/ValueFwd.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace MediaLibrary {

inline constexpr std::size_t kMaxLibraryBytes = 64u << 20;
inline constexpr std::size_t kMaxTracks = 500000;
inline constexpr std::size_t kMaxPlaylists = 20000;
inline constexpr std::size_t kMaxPlaylistItems = 500000;
inline constexpr std::size_t kMaxTextBytes = 4096;

struct Track {
    std::int64_t trackID = 0;
    std::string name;
    std::string location; // POSIX path of the track's file
    std::int64_t size = 0;
    Foundation::Date dateAdded;
};

struct Playlist {
    std::string name;
    std::int64_t playlistID = 0;
    bool smart = false;
    bool master = false;
    std::vector<std::int64_t> trackIDs;
};

struct Library {
    std::string musicFolder; // POSIX path
    std::vector<Track> tracks;
    std::vector<Playlist> playlists;

    const Track* track(std::int64_t trackID) const;
    Playlist* playlist(const std::string& name);
    std::int64_t nextTrackID() const;
    std::int64_t nextPlaylistID() const;
};

// Parses the file's bytes.
std::optional<Library> parseLibrary(std::span<const std::uint8_t> bytes,
                                    Foundation::Error* error = nullptr);
std::optional<Library> readLibrary(const std::string& path, Foundation::Error* error = nullptr);
// The property list of the library, and writing it as the XML file (atomically).
Foundation::Value libraryValue(const Library& library);
bool writeLibrary(const std::string& path, const Library& library,
                  Foundation::Error* error = nullptr);

} // namespace MediaLibrary
