#include "Utils/SRAppServices.h"

#include "Foundation/Log.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <utility>

namespace {

using Kind = SREarlyLogEntry::Kind;

SRConsoleAppServices& consoleServices() {
    static SRConsoleAppServices services;
    return services;
}

std::atomic<SRAppServices*> installed{nullptr};

// The entries the console logged while keeping is on. The mutex also orders installing
// against keeping, so that no entry falls between the kept ones and the installed services.
std::mutex gEarlyMutex;
bool gKeeping = false;
std::deque<SREarlyLogEntry> gEarly;

// Keeps the entry when keeping is on and no services are installed; false when it is not kept.
bool keep(Kind kind, const std::string& title, const std::string& message) {
    std::lock_guard lock(gEarlyMutex);
    if (!gKeeping || installed.load(std::memory_order_acquire) != nullptr) {
        return false;
    }
    if (gEarly.size() >= SRAppServices::kMaxEarlyEntries) {
        gEarly.pop_front();
    }
    gEarly.push_back(SREarlyLogEntry{kind, title, message, Foundation::Date::now()});
    return true;
}

// An entry the console took while other services were being installed goes on to them.
void logToConsole(Kind kind, const std::string& title, const std::string& message) {
    if (kind == Kind::History) {
        Foundation::log("History: " + title);
    } else {
        Foundation::log(title + ": " + message);
    }
    if (keep(kind, title, message)) {
        return;
    }
    SRAppServices* services = installed.load(std::memory_order_acquire);
    if (services != nullptr) {
        services->takeEarlyEntry(SREarlyLogEntry{kind, title, message, Foundation::Date::now()});
    }
}

} // namespace

SRAppServices& SRAppServices::shared() {
    SRAppServices* services = installed.load(std::memory_order_acquire);
    return services != nullptr ? *services : consoleServices();
}

void SRAppServices::setShared(SRAppServices* services) {
    std::deque<SREarlyLogEntry> early;
    {
        std::lock_guard lock(gEarlyMutex);
        installed.store(services, std::memory_order_release);
        if (services != nullptr && gKeeping) {
            gKeeping = false;
            early = std::exchange(gEarly, {});
        }
    }
    for (const SREarlyLogEntry& entry : early) {
        services->takeEarlyEntry(entry);
    }
}

void SRAppServices::keepEarlyEntries() {
    std::lock_guard lock(gEarlyMutex);
    gKeeping = true;
}

void SRAppServices::takeEarlyEntry(const SREarlyLogEntry& entry) {
    switch (entry.kind) {
    case Kind::Error:
        logError(entry.title, entry.message);
        break;
    case Kind::Warning:
        logWarning(entry.title, entry.message);
        break;
    case Kind::Message:
        logMessage(entry.title, entry.message);
        break;
    case Kind::History:
        addRecordingToHistory(entry.title);
        break;
    }
}

void SRAppServices::logWarning(const std::string& title, const std::string& message) {
    Foundation::log(title + ": " + message);
}

void SRAppServices::logMessage(const std::string& title, const std::string& message) {
    Foundation::log(title + ": " + message);
}

void SRAppServices::addRecordingToHistory(const std::string& path) {
    Foundation::log("History: " + path);
}

void SRConsoleAppServices::logError(const std::string& title, const std::string& message) {
    logToConsole(Kind::Error, title, message);
}

void SRConsoleAppServices::logWarning(const std::string& title, const std::string& message) {
    logToConsole(Kind::Warning, title, message);
}

void SRConsoleAppServices::logMessage(const std::string& title, const std::string& message) {
    logToConsole(Kind::Message, title, message);
}

void SRConsoleAppServices::addRecordingToHistory(const std::string& path) {
    logToConsole(Kind::History, path, std::string());
}
