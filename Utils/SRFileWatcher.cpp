#include "Utils/SRFileWatcher.h"

#include "Foundation/FileManager.h"
#include "Utils/SRFileNotifier.h"

SRFileWatcher::SRFileWatcher(std::string path, Target target, double interval,
                             Foundation::RunLoop& loop)
    : mTarget(std::move(target)), mLastChanged(loop.now()), mFilePath(std::move(path)) {
    mTimer = loop.scheduleTimer(interval, true, Foundation::RunLoopMode::Default,
                                [this](Foundation::Timer&) { checkForFileChange(); });
}

SRFileWatcher::SRFileWatcher(std::string path, Target target, Foundation::RunLoop& loop, Notified)
    : mTarget(std::move(target)), mLastChanged(loop.now()), mFilePath(std::move(path)) {}

std::unique_ptr<SRFileWatcher> SRFileWatcher::notified(std::string path, Target target,
                                                       double fallbackInterval,
                                                       Foundation::RunLoop& loop) {
    std::unique_ptr<SRFileWatcher> watcher(
        new SRFileWatcher(path, std::move(target), loop, Notified{}));
    SRFileWatcher* self = watcher.get();
    watcher->mNotifier = SRFileNotifier::start(
        std::move(path), [self] { self->checkForFileChange(); }, loop);
    if (!watcher->mNotifier) {
        watcher->mTimer =
            loop.scheduleTimer(fallbackInterval, true, Foundation::RunLoopMode::Default,
                               [self](Foundation::Timer&) { self->checkForFileChange(); });
    }
    return watcher;
}

SRFileWatcher::~SRFileWatcher() {
    if (mNotifier) {
        mNotifier->stop();
    }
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
