#include "IOKitFakeHIDDevice.h"
#include "IOKitServices.h"

#include <mutex>

struct IOKitFakeHIDDevice::State : IOKitHIDDevice {
    mutable std::mutex lock;
    std::uint16_t vendor = 0, product = 0;
    std::vector<Report> reports;
    bool open_ = false;
    int opens = 0;
    IOReturn refusal = kIOReturnSuccess;

    IOReturn open(std::uint32_t) override {
        std::lock_guard<std::mutex> hold(lock);
        open_ = true;
        ++opens;
        return kIOReturnSuccess;
    }
    IOReturn close() override {
        std::lock_guard<std::mutex> hold(lock);
        open_ = false;
        return kIOReturnSuccess;
    }
    IOReturn setReport(std::uint32_t type, std::uint32_t id, const void* bytes, std::uint32_t size,
                       std::uint32_t timeoutMS) override {
        std::lock_guard<std::mutex> hold(lock);
        if (!open_) {
            return kIOReturnNotOpen;
        }
        if (refusal != kIOReturnSuccess) {
            return refusal;
        }
        const auto* b = static_cast<const std::uint8_t*>(bytes);
        reports.push_back(Report{type, id, timeoutMS, std::vector<std::uint8_t>(b, b + size)});
        return kIOReturnSuccess;
    }
};

namespace {

class FakeHIDService : public IOKitService {
public:
    explicit FakeHIDService(std::shared_ptr<IOKitFakeHIDDevice::State> state)
        : state_(std::move(state)) {}
    std::shared_ptr<IOKitHIDDevice> hidDevice() override { return state_; }
    CFDictionaryRef copyProperties() override {
        return IOKitHIDProperties(state_->vendor, state_->product);
    }

private:
    std::shared_ptr<IOKitFakeHIDDevice::State> state_;
};

} // namespace

IOKitFakeHIDDevice::IOKitFakeHIDDevice(std::uint16_t vendorID, std::uint16_t productID)
    : state_(std::make_shared<State>()) {
    state_->vendor = vendorID;
    state_->product = productID;
}

IOKitFakeHIDDevice::~IOKitFakeHIDDevice() {
    pullOut();
}

void IOKitFakeHIDDevice::plugIn() {
    if (registration_ == 0) {
        registration_ =
            IOKitRegisterService("IOHIDDevice", std::make_shared<FakeHIDService>(state_));
    }
}

void IOKitFakeHIDDevice::pullOut() {
    if (registration_ != 0) {
        IOKitUnregisterService(registration_);
        registration_ = 0;
    }
}

bool IOKitFakeHIDDevice::pluggedIn() const {
    return registration_ != 0;
}

std::vector<IOKitFakeHIDDevice::Report> IOKitFakeHIDDevice::reports() const {
    std::lock_guard<std::mutex> hold(state_->lock);
    return state_->reports;
}

bool IOKitFakeHIDDevice::isOpen() const {
    std::lock_guard<std::mutex> hold(state_->lock);
    return state_->open_;
}

int IOKitFakeHIDDevice::opens() const {
    std::lock_guard<std::mutex> hold(state_->lock);
    return state_->opens;
}

void IOKitFakeHIDDevice::refuseReports(IOReturn status) {
    std::lock_guard<std::mutex> hold(state_->lock);
    state_->refusal = status;
}
