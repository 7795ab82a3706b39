#pragma once
// The real HID backend: keeps one "IOHIDDevice" service registered for every hidraw device of
// the given vendor and product (0 for any) while the watcher lives, following hot-plug events
// of the device manager on a thread of its own. Devices are found through hidapi; reports go
// straight to the hidraw node, each within its time-out.

#include <cstdint>
#include <memory>

class IOKitHIDWatcher {
public:
    // Registers what is present now and starts following changes; none when the device
    // manager cannot be reached (what is present is registered all the same).
    static std::unique_ptr<IOKitHIDWatcher> Start(std::uint16_t vendorID, std::uint16_t productID);
    ~IOKitHIDWatcher(); // stops following and unregisters its services

    struct Impl; // internal

private:
    explicit IOKitHIDWatcher(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};
