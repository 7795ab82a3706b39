#include "AppKit/MountTable.h"

#include "Carbon/Volumes.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <unordered_set>

namespace AppKit {

namespace {

// The table of a machine with many containers stays well below this.
constexpr std::size_t kMaxMountInfoBytes = 16 * 1024 * 1024;

// The n-th (from 0) field of a line whose fields are separated by single blanks.
std::string_view field(std::string_view line, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t blank = line.find(' ');
        if (blank == std::string_view::npos)
            return {};
        line.remove_prefix(blank + 1);
    }
    return line.substr(0, line.find(' '));
}

class ProcMountTable : public MountTable {
public:
    ProcMountTable() : fd_(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC)) {}
    ~ProcMountTable() override {
        if (fd_ >= 0)
            ::close(fd_);
    }
    ProcMountTable(const ProcMountTable&) = delete;
    ProcMountTable& operator=(const ProcMountTable&) = delete;

    int changeDescriptor() const override { return fd_; }
    // The table is always readable; only the priority event marks a change.
    short changeEvents() const override { return POLLPRI; }
    std::vector<std::string> mountPoints() override { return parseMountInfo(readAll()); }

private:
    std::string readAll() const {
        std::string text;
        if (fd_ < 0)
            return text;
        char buffer[65536];
        for (off_t offset = 0; text.size() < kMaxMountInfoBytes;) {
            const ssize_t got = ::pread(fd_, buffer, sizeof buffer, offset);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            text.append(buffer, std::size_t(got));
            offset += got;
        }
        return text;
    }

    int fd_;
};

} // namespace

std::unique_ptr<MountTable> systemMountTable() {
    return std::make_unique<ProcMountTable>();
}

std::vector<std::string> parseMountInfo(std::string_view text) {
    std::vector<std::string> points;
    std::unordered_set<std::string> seen;
    while (!text.empty() && points.size() < kMaxMountPoints) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.size() > kMaxMountInfoLine)
            continue;
        const std::string_view point = field(line, 4);
        if (point.empty() || point.front() != '/')
            continue;
        std::string path = Volume_UnescapeMountField(point);
        // No path holds a NUL; one that seems to is not a mount point.
        if (path.find('\0') == std::string::npos && seen.insert(path).second)
            points.push_back(std::move(path));
    }
    return points;
}

} // namespace AppKit
