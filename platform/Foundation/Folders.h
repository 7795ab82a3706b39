#pragma once
// The user's folders, mapped onto the XDG ones. Each is computed from the environment at the
// call (HOME, XDG_*_HOME, TMPDIR and $XDG_CONFIG_HOME/user-dirs.dirs), never cached, so a test
// that points HOME at a temporary folder sees only that folder. No trailing slash. Any thread.

#include <optional>
#include <string>
#include <string_view>

namespace Foundation::Folders {

std::string homeFolder();
std::string applicationSupportFolder(); // $XDG_DATA_HOME, else ~/.local/share
std::string cachesFolder();             // $XDG_CACHE_HOME, else ~/.cache
std::string preferencesFolder();        // $XDG_CONFIG_HOME, else ~/.config
std::string temporaryFolder();          // $TMPDIR, else /tmp
std::string desktopFolder();            // XDG_DESKTOP_DIR, else ~/Desktop
std::string musicFolder();              // XDG_MUSIC_DIR, else ~/Music
std::string documentsFolder();          // XDG_DOCUMENTS_DIR, else ~/Documents

// The value of one entry (such as "XDG_MUSIC_DIR") of a user-dirs.dirs text, with "$HOME"
// replaced by home; none when the entry is missing, malformed or not absolute.
std::optional<std::string> userDirFromText(std::string_view text, std::string_view entry,
                                           const std::string& home);

} // namespace Foundation::Folders
