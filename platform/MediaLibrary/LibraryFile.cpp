#include "MediaLibrary/LibraryFile.h"

#include "Foundation/FileManager.h"
#include "Foundation/PropertyList.h"
#include "Foundation/Value.h"

#include <algorithm>
#include <glib.h>

namespace MediaLibrary {
namespace {

std::optional<std::string> boundedText(const Foundation::Dictionary& d, const char* key) {
    const Foundation::Value* v = d.find(key);
    const std::string* s = v ? v->string() : nullptr;
    if (!s || s->size() > kMaxTextBytes) {
        return std::nullopt;
    }
    return *s;
}

std::int64_t integerOf(const Foundation::Dictionary& d, const char* key) {
    const Foundation::Value* v = d.find(key);
    return v && v->integer() ? *v->integer() : 0;
}

// Locations are file URLs; plain absolute paths are taken as they are.
std::string pathOfLocation(const std::string& location) {
    if (!location.empty() && location[0] == '/') {
        return location;
    }
    char* path = g_filename_from_uri(location.c_str(), nullptr, nullptr);
    std::string out = path ? path : "";
    g_free(path);
    return out;
}

std::string locationOfPath(const std::string& path) {
    char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string out = uri ? uri : "";
    g_free(uri);
    return out;
}

std::optional<Track> trackFrom(const Foundation::Value& value) {
    const Foundation::Dictionary* d = value.dictionary();
    if (!d) {
        return std::nullopt;
    }
    Track track;
    track.trackID = integerOf(*d, "Track ID");
    track.name = boundedText(*d, "Name").value_or("");
    track.location = pathOfLocation(boundedText(*d, "Location").value_or(""));
    track.size = integerOf(*d, "Size");
    if (const Foundation::Value* date = d->find("Date Added"); date && date->date()) {
        track.dateAdded = *date->date();
    }
    return track.trackID > 0 ? std::optional<Track>(track) : std::nullopt;
}

std::optional<Playlist> playlistFrom(const Foundation::Value& value) {
    const Foundation::Dictionary* d = value.dictionary();
    std::optional<std::string> name = d ? boundedText(*d, "Name") : std::nullopt;
    if (!name) {
        return std::nullopt;
    }
    Playlist playlist;
    playlist.name = *name;
    playlist.playlistID = integerOf(*d, "Playlist ID");
    playlist.smart = d->contains("Smart Info");
    const Foundation::Value* master = d->find("Master");
    playlist.master = master && master->boolean().value_or(false);
    const Foundation::Value* items = d->find("Playlist Items");
    if (items && items->array()) {
        for (const Foundation::Value& item : *items->array()) {
            if (playlist.trackIDs.size() >= kMaxPlaylistItems) {
                break;
            }
            if (const Foundation::Dictionary* entry = item.dictionary()) {
                playlist.trackIDs.push_back(integerOf(*entry, "Track ID"));
            }
        }
    }
    return playlist;
}

} // namespace

const Track* Library::track(std::int64_t trackID) const {
    for (const Track& t : tracks) {
        if (t.trackID == trackID) {
            return &t;
        }
    }
    return nullptr;
}

Playlist* Library::playlist(const std::string& name) {
    for (Playlist& p : playlists) {
        if (p.name == name) {
            return &p;
        }
    }
    return nullptr;
}

std::int64_t Library::nextTrackID() const {
    std::int64_t next = 1000;
    for (const Track& t : tracks) {
        next = std::max(next, t.trackID + 1);
    }
    return next;
}

std::int64_t Library::nextPlaylistID() const {
    std::int64_t next = 100;
    for (const Playlist& p : playlists) {
        next = std::max(next, p.playlistID + 1);
    }
    return next;
}

std::optional<Library> parseLibrary(std::span<const std::uint8_t> bytes, Foundation::Error* error) {
    if (bytes.size() > kMaxLibraryBytes) {
        Foundation::fail(error, Foundation::Error::LimitExceeded, "library file too large");
        return std::nullopt;
    }
    std::optional<Foundation::Value> root = Foundation::PropertyList::fromBytes(bytes, error);
    const Foundation::Dictionary* top = root ? root->dictionary() : nullptr;
    if (!top) {
        if (root) {
            Foundation::fail(error, Foundation::Error::WrongType, "library is not a dictionary");
        }
        return std::nullopt;
    }
    Library library;
    library.musicFolder = pathOfLocation(boundedText(*top, "Music Folder").value_or(""));
    if (const Foundation::Value* tracks = top->find("Tracks"); tracks && tracks->dictionary()) {
        if (tracks->dictionary()->size() > kMaxTracks) {
            Foundation::fail(error, Foundation::Error::LimitExceeded, "too many tracks");
            return std::nullopt;
        }
        for (const auto& [key, value] : *tracks->dictionary()) {
            if (std::optional<Track> track = trackFrom(value)) {
                library.tracks.push_back(std::move(*track));
            }
        }
    }
    if (const Foundation::Value* lists = top->find("Playlists"); lists && lists->array()) {
        if (lists->array()->size() > kMaxPlaylists) {
            Foundation::fail(error, Foundation::Error::LimitExceeded, "too many playlists");
            return std::nullopt;
        }
        for (const Foundation::Value& value : *lists->array()) {
            if (std::optional<Playlist> playlist = playlistFrom(value)) {
                library.playlists.push_back(std::move(*playlist));
            }
        }
    }
    return library;
}

std::optional<Library> readLibrary(const std::string& path, Foundation::Error* error) {
    std::optional<Foundation::Bytes> bytes =
        Foundation::FileManager::readFile(path, kMaxLibraryBytes, error);
    if (!bytes) {
        return std::nullopt;
    }
    return parseLibrary(*bytes, error);
}

Foundation::Value libraryValue(const Library& library) {
    Foundation::Dictionary tracks;
    for (const Track& t : library.tracks) {
        tracks.set(std::to_string(t.trackID),
                   Foundation::Dictionary{{"Track ID", t.trackID},
                                          {"Name", t.name},
                                          {"Size", t.size},
                                          {"Date Added", t.dateAdded},
                                          {"Location", locationOfPath(t.location)}});
    }
    Foundation::Array playlists;
    for (const Playlist& p : library.playlists) {
        Foundation::Dictionary d{{"Name", p.name}, {"Playlist ID", p.playlistID}};
        if (p.master) {
            d.set("Master", true);
        }
        if (p.smart) {
            d.set("Smart Info", Foundation::Bytes{0, 0, 0, 1});
        }
        Foundation::Array items;
        for (std::int64_t id : p.trackIDs) {
            items.push_back(Foundation::Dictionary{{"Track ID", id}});
        }
        d.set("Playlist Items", std::move(items));
        playlists.push_back(std::move(d));
    }
    return Foundation::Dictionary{{"Major Version", 1},
                                  {"Minor Version", 1},
                                  {"Music Folder", locationOfPath(library.musicFolder)},
                                  {"Tracks", std::move(tracks)},
                                  {"Playlists", std::move(playlists)}};
}

bool writeLibrary(const std::string& path, const Library& library, Foundation::Error* error) {
    return Foundation::PropertyList::writeFile(path, libraryValue(library),
                                               Foundation::PropertyListFormat::Xml, error);
}

} // namespace MediaLibrary
