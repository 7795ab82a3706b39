#include "AppKit/RunLoopHost.h"

#include <QAbstractEventDispatcher>
#include <QTimerEvent>

#include <climits>
#include <cmath>
#include <cstdlib>

namespace AppKit {

RunLoopHost::RunLoopHost(Foundation::RunLoop& loop)
    : loop_(loop), notifier_(loop.wakeUpDescriptor(), QSocketNotifier::Read) {
    QObject::connect(&notifier_, &QSocketNotifier::activated, this, [this] { service(); });
    notifier_.setEnabled(true);
    arm();
}

RunLoopHost::~RunLoopHost() {
    notifier_.setEnabled(false);
    disarm();
}

void RunLoopHost::service() {
    loop_.runDue();
    arm();
}

void RunLoopHost::timerEvent(QTimerEvent* event) {
    if (event->timerId() == timerId_) {
        service();
    }
}

void RunLoopHost::disarm() {
    if (timerId_ != 0) {
        killTimer(timerId_);
        timerId_ = 0;
    }
}

void RunLoopHost::arm() {
    Foundation::Date next = loop_.nextCoalescedFireDate();
    if (next >= Foundation::Date::distantFuture()) {
        disarm();
        return;
    }
    double seconds = next.timeIntervalSince(loop_.now());
    double ms = std::ceil(seconds * 1000.0);
    if (!(ms > 0)) {
        ms = 0;
    }
    int wanted = ms > double(INT_MAX) ? INT_MAX : int(ms);
    // The timer repeats, and Qt keeps a repeating timer's phase: while the loop's timers come
    // due at a steady cadence it already fires when the loop wants it next (within its
    // millisecond rounding) and is left as it is.
    if (wanted > 0 && timerId_ != 0) {
        auto* dispatcher = QAbstractEventDispatcher::instance(thread());
        if (dispatcher != nullptr && std::abs(dispatcher->remainingTime(timerId_) - wanted) <= 1) {
            return;
        }
    }
    disarm();
    timerId_ = startTimer(wanted, Qt::PreciseTimer);
}

} // namespace AppKit
