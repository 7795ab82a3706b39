// The floor that the idle application's figures are read against: a bare Qt window on the same
// display, with nothing of ours in it, at rest or woken by one repeating timer that does nothing;
// and, below that, what a wake-up costs on this machine at all: a process without Qt that only
// waits for a timer descriptor.
//   bench_idle_floor [PERIOD_MS]          (no period: no timer)
//   bench_idle_floor --bare PERIOD_MS
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

int bareWakeUps(int period) {
    int fd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    if (fd < 0 || period <= 0) {
        return 1;
    }
    timespec every{period / 1000, long(period % 1000) * 1000000L};
    itimerspec spec{every, every};
    timerfd_settime(fd, 0, &spec, nullptr);
    for (;;) {
        pollfd wait{fd, POLLIN, 0};
        std::uint64_t expirations;
        if (poll(&wait, 1, -1) > 0 && read(fd, &expirations, sizeof expirations) < 0) {
            return 1;
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], "--bare") == 0) {
        return bareWakeUps(std::atoi(argv[2]));
    }
    QApplication app(argc, argv);
    QWidget window;
    window.resize(400, 160);
    window.show();
    QTimer timer;
    if (argc > 1) {
        int period = std::atoi(argv[1]);
        if (period > 0) {
            timer.setTimerType(Qt::PreciseTimer);
            QObject::connect(&timer, &QTimer::timeout, [] {});
            timer.start(period);
        }
    }
    return app.exec();
}
