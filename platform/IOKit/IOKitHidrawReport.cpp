#include "IOKitHidrawReport.h"

#include <linux/hidraw.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <vector>

namespace {

constexpr std::uint32_t kFeatureReport = 2;
constexpr std::uint32_t kMaxReportBytes = 4096;

IOReturn WriteFailure(int error) {
    return error == ENODEV || error == EPIPE ? kIOReturnNoDevice : kIOReturnError;
}

// Waits until the descriptor takes data or the deadline passes.
IOReturn WaitWritable(int fd, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return kIOReturnTimeout;
        pollfd p{fd, POLLOUT, 0};
        const int ready = poll(&p, 1, int(std::min<long long>(left.count(), 60000)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return kIOReturnError;
        if (ready == 0)
            continue; // the loop ends it once the deadline has passed
        if ((p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
            return kIOReturnNoDevice;
        return kIOReturnSuccess;
    }
}

} // namespace

IOReturn IOKitHidrawSendReport(int fd, std::uint32_t type, std::uint32_t reportID,
                               const void* bytes, std::uint32_t size, std::uint32_t timeoutMS) {
    if (fd < 0)
        return kIOReturnNotOpen;
    if (reportID > 0xFF || size > kMaxReportBytes || (bytes == nullptr && size != 0))
        return kIOReturnBadArgument;
    std::vector<unsigned char> report(size + 1);
    report[0] = static_cast<unsigned char>(reportID);
    std::copy_n(static_cast<const unsigned char*>(bytes), size, report.begin() + 1);
    if (type == kFeatureReport) {
        return ioctl(fd, HIDIOCSFEATURE(report.size()), report.data()) < 0 ? WriteFailure(errno)
                                                                           : kIOReturnSuccess;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMS);
    for (;;) {
        const ssize_t written = write(fd, report.data(), report.size());
        if (written == ssize_t(report.size()))
            return kIOReturnSuccess;
        if (written >= 0)
            return kIOReturnError; // a report goes out whole or not at all
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return WriteFailure(errno);
        if (const IOReturn ready = WaitWritable(fd, deadline); ready != kIOReturnSuccess)
            return ready;
    }
}
