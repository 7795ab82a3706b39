#include "AppKit/RunLoopHost.h"

#include <QAbstractEventDispatcher>
#include <QTimerEvent>

#include <glib.h>

#include <climits>
#include <cmath>
#include <cstdlib>

namespace AppKit {

struct RunLoopHost::GlibSource {
    GSource base; // first: glib hands the source back as this
    RunLoopHost* host;
    gpointer wakeTag;
    gint64 due; // glib's monotonic time of the date prepare found, or -1 when none

    static RunLoopHost::GlibSource* of(GSource* source) {
        return reinterpret_cast<RunLoopHost::GlibSource*>(source);
    }

    // Each iteration asks the loop once; the poll's end is checked against the date found then
    // (what changes it meanwhile comes from another thread, which wakes the descriptor).
    static gboolean prepare(GSource* source, gint* timeout) {
        GlibSource* self = of(source);
        *timeout = self->host->millisecondsToNext();
        self->due = *timeout < 0 ? -1 : g_source_get_time(source) + gint64(*timeout) * 1000;
        return *timeout == 0;
    }

    static gboolean check(GSource* source) {
        GlibSource* self = of(source);
        return (g_source_query_unix_fd(source, self->wakeTag) & G_IO_IN) != 0 ||
               (self->due >= 0 && g_source_get_time(source) >= self->due);
    }

    static gboolean dispatch(GSource* source, GSourceFunc, gpointer) {
        of(source)->host->loop_.runDue();
        return G_SOURCE_CONTINUE;
    }

    static GSourceFuncs funcs;
};

GSourceFuncs RunLoopHost::GlibSource::funcs = {&prepare, &check, &dispatch, nullptr, nullptr,
                                               nullptr};

namespace {

// Qt's glib dispatcher iterates glib's default context on the main thread, nested loops too.
bool qtRunsOnGlib(QObject& object) {
    auto* dispatcher = QAbstractEventDispatcher::instance(object.thread());
    return dispatcher != nullptr && dispatcher->inherits("QEventDispatcherGlib");
}

} // namespace

RunLoopHost::RunLoopHost(Foundation::RunLoop& loop) : loop_(loop) {
    if (qtRunsOnGlib(*this)) {
        GSource* source = g_source_new(&GlibSource::funcs, sizeof(GlibSource));
        source_ = GlibSource::of(source);
        source_->host = this;
        source_->due = -1;
        source_->wakeTag = g_source_add_unix_fd(source, loop.wakeUpDescriptor(), G_IO_IN);
        // A timer's callback may run a modal loop, which must go on serving the run loop.
        g_source_set_can_recurse(source, TRUE);
        // As Qt's timers after their first firing: served when no event of the window system or
        // of Qt waits, so that a chain of work due at once never starves them.
        g_source_set_priority(source, G_PRIORITY_DEFAULT_IDLE);
        g_source_attach(source, g_main_context_default());
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(loop.wakeUpDescriptor(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { service(); });
    notifier_->setEnabled(true);
    arm();
}

RunLoopHost::~RunLoopHost() {
    if (source_ != nullptr) {
        g_source_destroy(&source_->base);
        g_source_unref(&source_->base);
        return;
    }
    notifier_->setEnabled(false);
    disarm();
}

void RunLoopHost::service() {
    loop_.runDue();
    // The glib source asks for the next date before every poll.
    if (source_ == nullptr) {
        arm();
    }
}

int RunLoopHost::millisecondsToNext() const {
    Foundation::Date next = loop_.nextCoalescedFireDate();
    if (next >= Foundation::Date::distantFuture()) {
        return -1;
    }
    double ms = std::ceil(next.timeIntervalSince(loop_.now()) * 1000.0);
    if (!(ms > 0)) {
        return 0;
    }
    return ms > double(INT_MAX) ? INT_MAX : int(ms);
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
    int wanted = millisecondsToNext();
    if (wanted < 0) {
        disarm();
        return;
    }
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
