#include "SRAppServicesAdapter.h"

#include "Application/SRHistoryController.h"
#include "Application/SRLogRouter.h"

SRAppServicesAdapter::SRAppServicesAdapter(SRLogRouter& router, SRHistoryController& history,
                                           std::function<bool()> terminate,
                                           std::function<void()> checkSaveDir)
    : mRouter(router), mHistory(history), mTerminate(std::move(terminate)),
      mCheckSaveDir(std::move(checkSaveDir)) {
    SRAppServices::setShared(this);
}

SRAppServicesAdapter::~SRAppServicesAdapter() {
    if (&SRAppServices::shared() == this) {
        SRAppServices::setShared(nullptr);
    }
}

void SRAppServicesAdapter::logError(const std::string& title, const std::string& message) {
    mRouter.logError(title, message);
}

void SRAppServicesAdapter::logWarning(const std::string& title, const std::string& message) {
    mRouter.logWarning(title, message);
}

void SRAppServicesAdapter::logMessage(const std::string& title, const std::string& message) {
    mRouter.logMessage(title, message);
}

void SRAppServicesAdapter::takeEarlyEntry(const SREarlyLogEntry& entry) {
    using Kind = SREarlyLogEntry::Kind;
    switch (entry.kind) {
    case Kind::Error:
        mRouter.logEarlier(SRLogRouter::Kind::Error, entry.title, entry.message, entry.date);
        break;
    case Kind::Warning:
        mRouter.logEarlier(SRLogRouter::Kind::Warning, entry.title, entry.message, entry.date);
        break;
    case Kind::Message:
        mRouter.logEarlier(SRLogRouter::Kind::Message, entry.title, entry.message, entry.date);
        break;
    case Kind::History:
        addRecordingToHistory(entry.title);
        break;
    }
}

void SRAppServicesAdapter::showLog() {
    mRouter.showLog();
}

void SRAppServicesAdapter::addRecordingToHistory(const std::string& path) {
    mHistory.addRecordingFileToHistory(path);
}

bool SRAppServicesAdapter::terminate() {
    return mTerminate ? mTerminate() : false;
}

void SRAppServicesAdapter::checkSaveDir() {
    if (mCheckSaveDir) {
        mCheckSaveDir();
    }
}
