#pragma once
// Polls one file's modification date on a repeating timer of a run loop (default mode only)
// and calls its target when the date has moved past the latest one seen. The first date seen
// is the time the watcher was made, so a file last changed before that never triggers it. A
// missing or unreadable file is tried again at the next poll. No user interface; main thread.

#include "Foundation/Date.h"
#include "Foundation/RunLoop.h"
#include "Foundation/Timer.h"

#include <functional>
#include <memory>
#include <string>

class SRFileWatcher {
public:
    using Target = std::function<void()>;

    SRFileWatcher(std::string path, Target target, double interval,
                  Foundation::RunLoop& loop = Foundation::RunLoop::main());
    // Stops the timer.
    ~SRFileWatcher();
    SRFileWatcher(const SRFileWatcher&) = delete;
    SRFileWatcher& operator=(const SRFileWatcher&) = delete;

    // One poll, as the timer does it.
    void checkForFileChange();

    const std::string& path() const { return mFilePath; }
    Foundation::Date lastChanged() const { return mLastChanged; }

private:
    std::shared_ptr<Foundation::Timer> mTimer;
    Target mTarget;
    Foundation::Date mLastChanged;
    std::string mFilePath;
};
