#pragma once
// Hosts a Foundation run loop in Qt's event loop, so work handed over from other threads and
// changes of timers or modes are served at once and nested Qt event loops (modal runs, menus)
// keep serving it. Main thread.
//
// Where Qt's event loop runs on the glib main context (the usual case), the run loop is a glib
// source of that context: each iteration asks the loop for its next fire date in its current mode,
// and polls its wake-up descriptor with the rest. A firing then costs glib's poll and the pass, and
// no Qt event. Where Qt runs another event dispatcher, one repeating Qt timer is armed for the
// next fire date and a socket notifier watches the wake-up descriptor.

#include "Foundation/RunLoop.h"

#include <QObject>
#include <QSocketNotifier>

#include <memory>

namespace AppKit {

class RunLoopHost : public QObject {
public:
    explicit RunLoopHost(Foundation::RunLoop& loop = Foundation::RunLoop::main());
    ~RunLoopHost() override;

    // Serves what is due now and arms the timer for what comes next.
    void service();

    // Whole milliseconds until the loop's next fire date in its current mode, rounded up so that a
    // wait of that long never ends before it: 0 when something is due, -1 when nothing is to come.
    int millisecondsToNext() const;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    struct GlibSource;

    void arm();
    void disarm();

    Foundation::RunLoop& loop_;
    GlibSource* source_ = nullptr; // the glib source, when Qt runs on glib's main context
    int timerId_ = 0;              // otherwise the Qt timer, 0 while none is armed
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace AppKit
