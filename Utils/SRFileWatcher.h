#pragma once
// Watches one file and calls its target when its modification date has moved past the latest
// one seen. The first date seen is the time the watcher was made, so a file last changed before
// that never triggers it. A polling watcher reads the date on a repeating timer of a run loop
// (default mode only); a notified one is woken by the kernel's file notification when the file,
// or the folder that holds it, changes, and looks at the date then (in the default mode too), so
// a file nobody touches costs nothing. A missing or unreadable file is tried again at the next
// poll or notification. No user interface; main thread unless said otherwise.

#include "Foundation/Date.h"
#include "Foundation/RunLoop.h"
#include "Foundation/Timer.h"

#include <functional>
#include <memory>
#include <string>

class SRFileNotifier;

class SRFileWatcher {
public:
    using Target = std::function<void()>;

    // A watcher that polls every interval seconds.
    SRFileWatcher(std::string path, Target target, double interval,
                  Foundation::RunLoop& loop = Foundation::RunLoop::main());
    // A watcher woken by file notification; where the system gives none, one that polls every
    // fallbackInterval seconds.
    static std::unique_ptr<SRFileWatcher>
    notified(std::string path, Target target, double fallbackInterval,
             Foundation::RunLoop& loop = Foundation::RunLoop::main());
    // Stops the timer or the notification.
    ~SRFileWatcher();
    SRFileWatcher(const SRFileWatcher&) = delete;
    SRFileWatcher& operator=(const SRFileWatcher&) = delete;

    // One look at the file, as the timer or a notification does it.
    void checkForFileChange();

    const std::string& path() const { return mFilePath; }
    Foundation::Date lastChanged() const { return mLastChanged; }
    // Whether file notification wakes this watcher (else its timer polls).
    bool isNotified() const { return mNotifier != nullptr; }

private:
    struct Notified {};
    SRFileWatcher(std::string path, Target target, Foundation::RunLoop& loop, Notified);

    std::shared_ptr<Foundation::Timer> mTimer;
    std::shared_ptr<SRFileNotifier> mNotifier;
    Target mTarget;
    Foundation::Date mLastChanged;
    std::string mFilePath;
};
