#include "Utils/SRFileWatcher.h"

#include "Foundation/FileManager.h"

SRFileWatcher::SRFileWatcher(std::string path, Target target, double interval,
                             Foundation::RunLoop& loop)
    : mTarget(std::move(target)), mLastChanged(loop.now()), mFilePath(std::move(path)) {
    mTimer = loop.scheduleTimer(interval, true, Foundation::RunLoopMode::Default,
                                [this](Foundation::Timer&) { checkForFileChange(); });
}

SRFileWatcher::~SRFileWatcher() {
    if (mTimer) {
        mTimer->invalidate();
    }
}

void SRFileWatcher::checkForFileChange() {
    auto attributes = Foundation::FileManager::attributesOfItem(mFilePath, false);
    if (!attributes) {
        return;
    }
    if (mLastChanged < attributes->modificationDate) {
        mLastChanged = attributes->modificationDate;
        if (mTarget) {
            mTarget();
        }
    }
}
