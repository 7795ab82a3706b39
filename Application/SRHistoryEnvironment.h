#pragma once
// What the history needs of the world around it: resolving a stored path, a file's dates,
// size and icon, showing and opening files, the date text, and playing an iTunes track. The
// desktop implementation is the default; tests give their own. Main thread.

#include "AppKit/Image.h"
#include "Foundation/Date.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct SRHistoryFileInfo {
    Foundation::Date creationDate;
    std::uint64_t size = 0;
};

class SRHistoryEnvironment {
public:
    virtual ~SRHistoryEnvironment() = default;

    // The path with links along it resolved; none when nothing is there.
    virtual std::optional<std::string> resolvePath(const std::string& path);
    // The file's creation date and size, read without following a final link.
    virtual std::optional<SRHistoryFileInfo> fileInfo(const std::string& resolvedPath);
    virtual std::shared_ptr<AppKit::Image> iconForFile(const std::string& resolvedPath);
    // The icon shown for every iTunes track.
    virtual std::shared_ptr<AppKit::Image> iTunesIcon();
    // The user's short date and time.
    virtual std::string formatDate(Foundation::Date date);
    virtual void reveal(const std::string& path);
    // Opens the file in the application the desktop gives its type; false when there is none
    // or it could not be started.
    virtual bool open(const std::string& resolvedPath);
    // Plays the track with this database ID in iTunes, through a bridge made for it.
    virtual void playTrack(std::int64_t databaseID);

    static SRHistoryEnvironment& desktop();
};
