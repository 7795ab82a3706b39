#pragma once
// The application's identity, in one place for every layer that names it: the engine (the
// temporary-recordings folder, the MP3 tag), the dialogs (the about box, the new-version
// notice, the default scratch folder) and the application object (its defaults, its script
// name, the version query).

// The application's icon, the image the dock shows when no recording blinks it.
inline constexpr const char* kSRApplicationIcon = "SRP-icon";
// The name scripts address and the version query asks about.
inline constexpr const char* kSRApplicationName = "Sonarel Pro";
// The application's own version, as its information dictionary carries it.
inline constexpr const char* kSRApplicationVersion = "1.1.3";
// Names the application's user defaults and its folder among the caches.
inline constexpr const char* kSRBundleIdentifier = "com.kestrovasw.SonarelPro";
// The maker's web page: the about box's link and the comment of MP3 recordings' tags.
inline constexpr const char* kSRMakerWebAddress = "https://www.sonarel.example/";
