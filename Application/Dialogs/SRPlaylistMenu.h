#pragma once
// The items of a playlist pop-up: an item for the whole library (carrying the empty playlist
// name), a separator, then one item per playlist in the library's order, leaving out the
// library's own lists ("Library", "Purchased Music", "Party Shuffle", localized). No user
// interface.

#include <string>
#include <vector>

namespace SRPlaylistMenu {

struct Item {
    std::string title;
    std::string playlist;
    bool separator = false;
    bool operator==(const Item&) const = default;
};

std::vector<Item> items(const std::vector<std::string>& names, const std::string& libraryTitle);

} // namespace SRPlaylistMenu
