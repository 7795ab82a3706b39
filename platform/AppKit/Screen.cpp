#include "AppKit/Screen.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace AppKit {

namespace {

// The Qt y of the first screen's bottom edge: where y-up coordinates have y = 0.
int baseline() {
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary == nullptr) {
        return 0;
    }
    QRect g = primary->geometry();
    return g.top() + g.height();
}

} // namespace

QRect toQtGlobal(const Rect& r) {
    int x = int(std::lround(r.origin.x));
    int w = int(std::lround(r.size.width));
    int h = int(std::lround(r.size.height));
    int top = baseline() - int(std::lround(r.origin.y)) - h;
    return QRect(x, top, w, h);
}

Rect fromQtGlobal(const QRect& q) {
    return Rect(float(q.x()), float(baseline() - (q.y() + q.height())), float(q.width()),
                float(q.height()));
}

std::vector<Screen> Screen::screens() {
    std::vector<Screen> out;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary == nullptr) {
        return out;
    }
    auto add = [&out](QScreen* s) {
        out.push_back(Screen{fromQtGlobal(s->geometry()), fromQtGlobal(s->availableGeometry())});
    };
    add(primary);
    for (QScreen* s : QGuiApplication::screens()) {
        if (s != primary) {
            add(s);
        }
    }
    return out;
}

std::optional<Screen> Screen::mainScreen() {
    auto all = screens();
    if (all.empty()) {
        return std::nullopt;
    }
    return all.front();
}

} // namespace AppKit
