#include "IOKitHIDWatcher.h"
#include "IOKitHidrawReport.h"
#include "IOKitServices.h"

#include <fcntl.h>
#include <hidapi/hidapi.h>
#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// One hidraw device, opened for the time between open() and close().
class HidrawDevice : public IOKitHIDDevice {
public:
    explicit HidrawDevice(std::string path) : path_(std::move(path)) {}
    ~HidrawDevice() override { close(); }

    IOReturn open(std::uint32_t) override {
        std::lock_guard<std::mutex> hold(lock_);
        if (fd_ >= 0) {
            return kIOReturnExclusiveAccess;
        }
        // Non-blocking, so that a report waits no longer than its time-out.
        fd_ = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        return fd_ >= 0 ? kIOReturnSuccess : kIOReturnNotPermitted;
    }
    IOReturn close() override {
        std::lock_guard<std::mutex> hold(lock_);
        if (fd_ < 0) {
            return kIOReturnNotOpen;
        }
        ::close(fd_);
        fd_ = -1;
        return kIOReturnSuccess;
    }
    IOReturn setReport(std::uint32_t type, std::uint32_t reportID, const void* bytes,
                       std::uint32_t size, std::uint32_t timeoutMS) override {
        std::lock_guard<std::mutex> hold(lock_);
        return IOKitHidrawSendReport(fd_, type, reportID, bytes, size, timeoutMS);
    }

private:
    std::mutex lock_;
    std::string path_;
    int fd_ = -1;
};

class HidrawService : public IOKitService {
public:
    HidrawService(std::string path, int vendor, int product)
        : device_(std::make_shared<HidrawDevice>(std::move(path))), vendor_(vendor),
          product_(product) {}
    std::shared_ptr<IOKitHIDDevice> hidDevice() override { return device_; }
    CFDictionaryRef copyProperties() override { return IOKitHIDProperties(vendor_, product_); }

private:
    std::shared_ptr<HidrawDevice> device_;
    int vendor_, product_;
};

} // namespace

struct IOKitHIDWatcher::Impl {
    std::uint16_t vendor = 0, product = 0;
    std::map<std::string, std::uint64_t> registered; // path -> registration
    udev* manager = nullptr;
    udev_monitor* monitor = nullptr;
    int stopFd = -1;
    std::thread thread;

    ~Impl() {
        if (thread.joinable()) {
            const std::uint64_t one = 1;
            (void)!write(stopFd, &one, sizeof one);
            thread.join();
        }
        for (auto& [path, id] : registered) {
            IOKitUnregisterService(id);
        }
        if (stopFd >= 0) {
            ::close(stopFd);
        }
        if (monitor != nullptr) {
            udev_monitor_unref(monitor);
        }
        if (manager != nullptr) {
            udev_unref(manager);
        }
    }

    // Brings the registrations in line with the devices present now.
    void refresh() {
        std::map<std::string, std::pair<int, int>> present;
        hid_device_info* list = hid_enumerate(vendor, product);
        for (hid_device_info* d = list; d != nullptr; d = d->next) {
            if (d->path != nullptr) {
                present[d->path] = {d->vendor_id, d->product_id};
            }
        }
        hid_free_enumeration(list);
        for (auto it = registered.begin(); it != registered.end();) {
            if (present.count(it->first) == 0) {
                IOKitUnregisterService(it->second);
                it = registered.erase(it);
            } else {
                ++it;
            }
        }
        for (auto& [path, ids] : present) {
            if (registered.count(path) == 0) {
                registered[path] = IOKitRegisterService(
                    "IOHIDDevice", std::make_shared<HidrawService>(path, ids.first, ids.second));
            }
        }
    }

    void follow() {
        pollfd fds[2] = {{udev_monitor_get_fd(monitor), POLLIN, 0}, {stopFd, POLLIN, 0}};
        while (poll(fds, 2, -1) >= 0 || errno == EINTR) {
            if ((fds[1].revents & POLLIN) != 0) {
                return;
            }
            if ((fds[0].revents & POLLIN) != 0) {
                if (udev_device* d = udev_monitor_receive_device(monitor)) {
                    udev_device_unref(d);
                }
                refresh();
            }
        }
    }
};

IOKitHIDWatcher::IOKitHIDWatcher(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
IOKitHIDWatcher::~IOKitHIDWatcher() = default;

std::unique_ptr<IOKitHIDWatcher> IOKitHIDWatcher::Start(std::uint16_t vendorID,
                                                        std::uint16_t productID) {
    if (hid_init() != 0) {
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->vendor = vendorID;
    impl->product = productID;
    impl->manager = udev_new();
    if (impl->manager != nullptr) {
        impl->monitor = udev_monitor_new_from_netlink(impl->manager, "udev");
    }
    if (impl->monitor != nullptr &&
        udev_monitor_filter_add_match_subsystem_devtype(impl->monitor, "hidraw", nullptr) >= 0 &&
        udev_monitor_enable_receiving(impl->monitor) >= 0) {
        impl->stopFd = eventfd(0, EFD_CLOEXEC);
    }
    impl->refresh();
    if (impl->stopFd >= 0) {
        Impl* raw = impl.get();
        impl->thread = std::thread([raw] { raw->follow(); });
    }
    return std::unique_ptr<IOKitHIDWatcher>(new IOKitHIDWatcher(std::move(impl)));
}
