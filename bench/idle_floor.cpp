// The floor that the idle application's figures are read against: a bare Qt window on the same
// display, with nothing of ours in it, at rest or woken by one repeating timer that does nothing.
//   bench_idle_floor [PERIOD_MS]   (no period: no timer)
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdlib>

int main(int argc, char** argv) {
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
