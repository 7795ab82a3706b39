#include "Utils/SRAppServices.h"

#include "Foundation/Log.h"

#include <atomic>

namespace {

SRConsoleAppServices& consoleServices() {
    static SRConsoleAppServices services;
    return services;
}

std::atomic<SRAppServices*> installed{nullptr};

} // namespace

SRAppServices& SRAppServices::shared() {
    SRAppServices* services = installed.load(std::memory_order_acquire);
    return services != nullptr ? *services : consoleServices();
}

void SRAppServices::setShared(SRAppServices* services) {
    installed.store(services, std::memory_order_release);
}

void SRConsoleAppServices::logError(const std::string& title, const std::string& message) {
    Foundation::log(title + ": " + message);
}

void SRAppServices::logWarning(const std::string& title, const std::string& message) {
    Foundation::log(title + ": " + message);
}

void SRAppServices::addRecordingToHistory(const std::string& path) {
    Foundation::log("History: " + path);
}
