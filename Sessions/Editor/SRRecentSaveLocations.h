#pragma once
// The user default that lists the folders recently chosen to save recordings in: the session
// editor offers them, the save-location chooser adds to them.

inline constexpr const char* kSRRecentSaveLocations = "RecentSaveLocations";
