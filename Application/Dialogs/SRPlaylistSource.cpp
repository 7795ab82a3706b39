#include "SRPlaylistSource.h"

#include "MediaLibrary/MusicLibraryApp.h"
#include "Utils/SRiTunesCommands.h"

namespace {
class SRiTunesPlaylistSource : public SRPlaylistSource {
public:
    std::optional<std::vector<std::string>> playlists(const std::string& source) override {
        std::vector<std::string> names = source == MediaLibrary::kSourceLibrary
                                             ? mCommands.getLibraryPlaylists()
                                             : mCommands.getPlaylistsFromSource(source);
        if (names.empty()) {
            return std::nullopt;
        }
        return names;
    }

private:
    SRiTunesCommands mCommands;
};
} // namespace

std::unique_ptr<SRPlaylistSource> makeiTunesPlaylistSource() {
    return std::make_unique<SRiTunesPlaylistSource>();
}
