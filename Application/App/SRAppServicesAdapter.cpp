#include "SRAppServicesAdapter.h"

#include "SRHistoryController.h"
#include "SRLogRouter.h"
#include "Utils/SRHistoryKeys.h"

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

void SRAppServicesAdapter::showLog() {
    mRouter.showLog();
}

void SRAppServicesAdapter::addRecordingToHistory(const std::string& path) {
    mHistory.addRecordingToHistory(Foundation::Dictionary{{SR_File_Path, path}});
}

bool SRAppServicesAdapter::terminate() {
    return mTerminate ? mTerminate() : false;
}

void SRAppServicesAdapter::checkSaveDir() {
    if (mCheckSaveDir) {
        mCheckSaveDir();
    }
}
