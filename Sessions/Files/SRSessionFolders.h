#pragma once
// Where the sessions keep their files: the default save folder of recordings, the
// application's support folder, the session files' folder and the folder of processors taken
// out of imported packages. Computed from the environment at each call. Any thread.

#include <string>

namespace SRSessionFolders {

// The localized "~/Music/Sonarel Pro Recordings" inside the user's music folder.
std::string saveFolder();
// "<Application Support>/Sonarel Pro".
std::string supportFolder();
// "<Application Support>/Sonarel Pro/Sessions".
std::string sessionsFolder();
// "<Application Support>/Sonarel Pro/Sessions/Processors".
std::string processorsFolder();

} // namespace SRSessionFolders
