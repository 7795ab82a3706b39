#pragma once
// Files and folders: existence, creating, removing, moving, copying, attributes, HFS type and
// creator codes (kept in the Finder-info extended attribute), free space, tilde expansion and
// atomic file writes. Any thread; each call stands alone.

#include "Foundation/Date.h"
#include "Foundation/Error.h"
#include "Foundation/ValueFwd.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Foundation {

enum class FileType { Regular, Directory, SymbolicLink, Other };

struct FileAttributes {
    FileType type = FileType::Other;
    std::uint64_t size = 0;
    Date modificationDate;
    // The birth time where the file system keeps one, else the modification date.
    Date creationDate;
    std::uint32_t permissions = 0; // the mode's 07777 bits
    std::uint64_t fileNumber = 0;  // inode
    std::uint64_t deviceNumber = 0;
};

// HFS four-character codes, 0 when unset.
struct TypeAndCreator {
    std::uint32_t type = 0;
    std::uint32_t creator = 0;
    bool operator==(const TypeAndCreator&) const = default;
};

namespace FileManager {

// The extended attribute that holds the 32-byte Finder-info record.
inline constexpr const char* kFinderInfoAttribute = "user.com.apple.FinderInfo";

// "~" and "~/..." become the home folder, "~name/..." that user's home; others unchanged.
std::string expandTilde(const std::string& path);

// Whether something is at path; followLinks decides whether a link to nothing counts.
bool fileExists(const std::string& path, bool followLinks = true);
bool isDirectory(const std::string& path, bool followLinks = true);

// Creates the folder (and with intermediates its missing parents). An existing folder is fine.
bool createDirectory(const std::string& path, bool withIntermediates, Error* error = nullptr);
// Removes a file, a link (not its target) or a folder with everything in it.
bool removeItem(const std::string& path, Error* error = nullptr);
// Renames; across file systems copies (as copyItem) and then removes the source. Fails when to
// exists.
bool moveItem(const std::string& from, const std::string& to, Error* error = nullptr);
// Copies a file, a link or a folder tree. Fails when to exists. The copy is written under a
// hidden name beside to and renamed once whole: a failed copy leaves nothing at to.
bool copyItem(const std::string& from, const std::string& to, Error* error = nullptr);
// Names in a folder, sorted, without "." and "..".
std::optional<std::vector<std::string>> contentsOfDirectory(const std::string& path,
                                                            Error* error = nullptr);

std::optional<FileAttributes> attributesOfItem(const std::string& path, bool followLinks,
                                               Error* error = nullptr);
bool setPermissions(const std::string& path, std::uint32_t permissions, Error* error = nullptr);

// The codes from the Finder-info attribute: {0, 0} when the file has none; an error when the
// file is missing or its file system refuses extended attributes.
std::optional<TypeAndCreator> typeAndCreator(const std::string& path, Error* error = nullptr);
// Writes the codes (big-endian type at byte 0, creator at byte 4), keeping the other 24 bytes.
bool setTypeAndCreator(const std::string& path, TypeAndCreator codes, Error* error = nullptr);

// A named extended attribute of the file (not of a link's target): none when the file has
// none of that name, it is larger than maxBytes, or the file system keeps none.
std::optional<Bytes> extendedAttribute(const std::string& path, const std::string& name,
                                       std::size_t maxBytes);
bool setExtendedAttribute(const std::string& path, const std::string& name, const Bytes& value,
                          Error* error = nullptr);

// Free bytes for an unprivileged user on the volume that holds path (tilde expanded).
std::optional<std::uint64_t> freeSpace(const std::string& path, Error* error = nullptr);

// Writes all of data to fd, retrying short writes and interruptions; false on failure with
// errno set.
bool writeAll(int fd, const void* data, std::size_t size);

// Every read of a file that a user, a script, a calendar or a folder names goes through these:
// the file is opened without waiting (a FIFO without a writer, a device), and only a regular
// file within maxBytes is read. Anything else is refused at once with an error that names the
// file and says it is not a regular file (FileReadFailed) or too large (LimitExceeded).
// Whether path (links followed) is a regular file, without opening it.
bool isRegularFile(const std::string& path, Error* error = nullptr);
// A read-only descriptor of the regular file, which the caller closes; -1 with the error.
int openRegularFile(const std::string& path, std::size_t maxBytes, Error* error = nullptr);

// Whole-file reads and writes. The read is openRegularFile's. The write goes to a temporary file in
// the same folder that is flushed and renamed over path, so readers see the old or the new
// contents, never a mixture.
std::optional<Bytes> readFile(const std::string& path, std::size_t maxBytes,
                              Error* error = nullptr);
bool writeFileAtomically(const std::string& path, const Bytes& contents, Error* error = nullptr);
// The same with the codes set on the temporary file before it takes the name, so that the
// file never appears without them (a file system without extended attributes gets none).
bool writeFileAtomically(const std::string& path, const Bytes& contents, TypeAndCreator codes,
                         Error* error = nullptr);

} // namespace FileManager
} // namespace Foundation
