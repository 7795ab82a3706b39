#pragma once
// Hosts a Foundation run loop in Qt's event loop: one repeating Qt timer armed for the loop's
// next fire date in its current mode, and a socket notifier on its wake-up descriptor, so work
// handed over from other threads and changes of timers or modes are served at once. Nested Qt event
// loops (modal runs, menus) keep serving it. Main thread.

#include "Foundation/RunLoop.h"

#include <QObject>
#include <QSocketNotifier>

namespace AppKit {

class RunLoopHost : public QObject {
public:
    explicit RunLoopHost(Foundation::RunLoop& loop = Foundation::RunLoop::main());
    ~RunLoopHost() override;

    // Serves what is due now and arms the timer for what comes next.
    void service();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void arm();
    void disarm();

    Foundation::RunLoop& loop_;
    int timerId_ = 0; // the Qt timer, 0 while none is armed
    QSocketNotifier notifier_;
};

} // namespace AppKit
