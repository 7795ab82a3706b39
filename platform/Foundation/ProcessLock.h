#pragma once
// A lock on a file that one process holds while it lives: the kernel frees it when the process
// ends, however it ends, so a free lock tells that nobody is left behind it. The file may carry
// a short text for the processes that find the lock taken (where to reach its holder). Any
// thread; one object per lock.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Foundation {

class ProcessLock {
public:
    // Takes the lock on the file at path, made with mode 0600 when missing and never reached
    // through a symbolic link. None when another process holds it (*error EWOULDBLOCK) or the
    // file cannot be opened (*error the errno).
    static std::unique_ptr<ProcessLock> tryLock(const std::string& path, int* error = nullptr);
    // Whether some process holds the lock on the file at path; false when there is no file.
    static bool isHeld(const std::string& path);
    // The text the holder left in the file, at most maxBytes; none when there is none.
    static std::optional<std::string> readText(const std::string& path, std::size_t maxBytes);

    ~ProcessLock();
    ProcessLock(const ProcessLock&) = delete;
    ProcessLock& operator=(const ProcessLock&) = delete;

    // Replaces the file's text; false when it could not be written whole.
    bool writeText(std::string_view text);
    const std::string& path() const { return path_; }

private:
    ProcessLock(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    int fd_;
    std::string path_;
};

// A folder only the user can enter: made with mode 0700 when missing (its missing parents
// too), closed to others when it is the user's own. False for a symbolic link, a folder of
// another user or anything that is no folder: nothing is made or changed there.
bool makePrivateFolder(const std::string& path);

} // namespace Foundation
