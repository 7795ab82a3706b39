#pragma once
// What a file is to the sessions: a session file (HFS type 'sNsF', creator 'sNcr') or a
// packaged session file (creator 'sNcr' with another type), told by its codes; a copy that lost
// them (a backup, a sync, a mail attachment) is still told by its extension and content: a
// ".snrl" file holding a session archive, a ".snps" file (read as a package when opened).
// Codes are read from the file itself, never through a link. Any thread.

#include <cstdint>
#include <string>

enum class SRSessionFileKind { None, Session, Package };

inline constexpr std::uint32_t kSRSessionFileType = 0x734E7346;    // 'sNsF'
inline constexpr std::uint32_t kSRPackageFileType = 0x734E7051;    // 'sNpQ'
inline constexpr std::uint32_t kSRSessionFileCreator = 0x734E6372; // 'sNcr'
inline constexpr const char* kSRSessionExtension = "snrl";
inline constexpr const char* kSRPackageExtension = "snps";
// Largest session archive read, from a file or the settings: a session takes a few KiB, and a
// thousand times that still holds every excluded date a calendar keeps. Beyond it the reading
// would cost far more memory than the bytes themselves.
inline constexpr std::size_t kSRMaxSessionFileBytes = 4u << 20;
// Most values a session archive's property list holds: a session takes a few hundred, and each
// excluded date three more. The bound keeps what reading a hostile archive costs to tens of MB.
inline constexpr std::size_t kSRMaxSessionArchiveValues = 1u << 16;

// Without codes and with codes, as the sessions controller opens files: any file with both
// codes that is not a session file counts as a package.
SRSessionFileKind SRSessionFileKindOf(const std::string& path);
// Whether the file has the two codes of a session file.
bool SRHasSessionFileCodes(const std::string& path);
// Whether the file has codes of another kind than a session file's.
bool SRHasOtherFileCodes(const std::string& path);
// Whether the last component of the path ends in ".snrl" (in any case).
bool SRHasSessionExtension(const std::string& path);
