#include "AppKit/RunLoopHost.h"

#include <climits>
#include <cmath>

namespace AppKit {

RunLoopHost::RunLoopHost(Foundation::RunLoop& loop)
    : loop_(loop), notifier_(loop.wakeUpDescriptor(), QSocketNotifier::Read) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { service(); });
    QObject::connect(&notifier_, &QSocketNotifier::activated, this, [this] { service(); });
    notifier_.setEnabled(true);
    arm();
}

RunLoopHost::~RunLoopHost() {
    notifier_.setEnabled(false);
    timer_.stop();
}

void RunLoopHost::service() {
    loop_.runDue();
    arm();
}

void RunLoopHost::arm() {
    Foundation::Date next = loop_.nextCoalescedFireDate();
    if (next >= Foundation::Date::distantFuture()) {
        timer_.stop();
        return;
    }
    double seconds = next.timeIntervalSince(loop_.now());
    double ms = std::ceil(seconds * 1000.0);
    if (!(ms > 0)) {
        ms = 0;
    }
    timer_.start(ms > double(INT_MAX) ? INT_MAX : int(ms));
}

} // namespace AppKit
