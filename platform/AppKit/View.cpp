#include "AppKit/View.h"

#include "AppKit/Screen.h"
#include "AppKit/Window.h"

#include "Foundation/RunLoop.h"

#include <QMetaObject>
#include <QMouseEvent>
#include <QPaintEvent>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace AppKit {

namespace {

std::mutex gOffMainThreadMutex;
OffMainThreadViewHandler gOffMainThreadHandler;

void offMainThreadByDefault(const View&) {
#ifndef NDEBUG
    std::fprintf(stderr, "a view was asked to redraw off the main thread\n");
    std::abort();
#endif
}

void reportOffMainThread(const View& view) {
    OffMainThreadViewHandler handler;
    {
        std::lock_guard lock(gOffMainThreadMutex);
        handler = gOffMainThreadHandler;
    }
    if (handler)
        handler(view);
    else
        offMainThreadByDefault(view);
}

} // namespace

void SetOffMainThreadViewHandler(OffMainThreadViewHandler handler) {
    std::lock_guard lock(gOffMainThreadMutex);
    gOffMainThreadHandler = std::move(handler);
}

void View::update() {
    if (Foundation::RunLoop::isMainThread()) {
        QWidget::update();
        return;
    }
    reportOffMainThread(*this);
    // Qt drops the queued call when the view goes first.
    QMetaObject::invokeMethod(
        this, [this] { QWidget::update(); }, Qt::QueuedConnection);
}

View::View(const Rect& frame) : QWidget(nullptr), frame_(frame), laidOutSize_(frame.size) {
    resize(int(std::lround(frame.size.width)), int(std::lround(frame.size.height)));
}

View::~View() = default;

void View::setFrame(const Rect& frame) {
    frame_ = frame;
    applyGeometry();
}

void View::setFrameSize(Size size) {
    setFrame(Rect(frame_.origin.x, frame_.origin.y, size.width, size.height));
}

void View::setFrameOrigin(Point origin) {
    setFrame(Rect(origin.x, origin.y, frame_.size.width, frame_.size.height));
}

void View::applyGeometry() {
    if (auto* parent = superview()) {
        setGeometry(parent->childGeometry(frame_));
    } else {
        resize(int(std::lround(frame_.size.width)), int(std::lround(frame_.size.height)));
    }
    // A hidden widget hears of its new size only when shown; its subviews must follow now.
    layoutSubviews();
}

QRect View::childGeometry(const Rect& r) const {
    int h = int(std::lround(r.size.height));
    int y =
        isFlipped() ? int(std::lround(r.origin.y)) : height() - int(std::lround(r.origin.y)) - h;
    return QRect(int(std::lround(r.origin.x)), y, int(std::lround(r.size.width)), h);
}

void View::addSubview(View* view) {
    view->setParent(this);
    view->applyGeometry();
    view->show();
    view->raise();
}

void View::removeFromSuperview() {
    if (superview() != nullptr) {
        hide();
        setParent(nullptr);
    }
}

View* View::superview() const {
    return dynamic_cast<View*>(parentWidget());
}

std::vector<View*> View::subviews() const {
    std::vector<View*> out;
    for (QObject* child : children()) {
        if (auto* view = dynamic_cast<View*>(child)) {
            out.push_back(view);
        }
    }
    return out;
}

Window* View::window() const {
    return Window::forWidget(QWidget::window());
}

void View::setToolTipText(const std::string& text) {
    setToolTip(QString::fromStdString(text));
}

std::string View::toolTipText() const {
    return toolTip().toStdString();
}

void View::drawRect(GraphicsContext&, const Rect&) {}

View* View::hitTest(Point inSuperview) {
    Rect f = frame_;
    if (superview() == nullptr) {
        f.origin = Point{0, 0};
    }
    return f.contains(inSuperview) ? this : nullptr;
}

Point View::fromQt(const QPointF& p) const {
    if (isFlipped()) {
        return Point{float(p.x()), float(p.y())};
    }
    return Point{float(p.x()), float(height() - p.y())};
}

QPointF View::toQt(Point p) const {
    if (isFlipped()) {
        return QPointF(p.x, p.y);
    }
    return QPointF(p.x, height() - p.y);
}

void View::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (isFlipped()) {
        // Flipped views take Qt's own coordinates; a context of height 0 would mirror them.
        GraphicsContext context(painter, float(height()));
        QRect r = event->rect();
        drawRect(context, Rect(float(r.x()), float(r.y()), float(r.width()), float(r.height())));
        return;
    }
    GraphicsContext context(painter, float(height()));
    QRect r = event->rect();
    drawRect(context, Rect(float(r.x()), float(height() - r.y() - r.height()), float(r.width()),
                           float(r.height())));
}

MouseEvent View::makeEvent(const QPointF& local, const QPointF& global, int clicks,
                           Qt::KeyboardModifiers modifiers) const {
    MouseEvent e;
    e.location = fromQt(local);
    Rect screen = fromQtGlobal(QRect(global.toPoint(), QSize(0, 0)));
    e.screenLocation = screen.origin;
    e.clickCount = clicks;
    e.modifiers = modifiersFromQt(modifiers);
    return e;
}

void View::mousePressEvent(QMouseEvent* event) {
    press(event, 1);
}

void View::mouseDoubleClickEvent(QMouseEvent* event) {
    press(event, 2);
}

void View::press(QMouseEvent* event, int clicks) {
    // Only the main button clicks; the others go to the window (its menu, for the right one).
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    QPointF inParent = mapToParent(event->position());
    Point p = superview() ? superview()->fromQt(inParent) : fromQt(event->position());
    if (hitTest(p) == nullptr) {
        event->ignore(); // through to what lies beneath
        return;
    }
    tracking_ = true;
    passedOn_ = false;
    mouseDown(makeEvent(event->position(), event->globalPosition(), clicks, event->modifiers()));
    if (passedOn_) {
        // A view that does not take clicks hands the whole click (its drags and its release
        // too) to the view it lies in.
        tracking_ = false;
        event->ignore();
    }
}

void View::mouseDown(const MouseEvent&) {
    passedOn_ = true;
}

void View::mouseMoveEvent(QMouseEvent* event) {
    if (!tracking_) {
        event->ignore();
        return;
    }
    if (event->buttons() & Qt::LeftButton) {
        mouseDragged(makeEvent(event->position(), event->globalPosition(), 1, event->modifiers()));
    }
}

void View::mouseReleaseEvent(QMouseEvent* event) {
    if (!tracking_) {
        event->ignore();
        return;
    }
    tracking_ = false;
    mouseUp(makeEvent(event->position(), event->globalPosition(), 1, event->modifiers()));
}

void View::enterEvent(QEnterEvent* event) {
    mouseEntered(makeEvent(event->position(), event->globalPosition(), 0, event->modifiers()));
}

void View::leaveEvent(QEvent*) {
    mouseExited(MouseEvent{});
}

void View::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (superview() == nullptr) {
        frame_.size = Size{float(width()), float(height())};
    }
    layoutSubviews();
}

namespace {

// Shares delta among the flexible parts of one axis: the low margin moves the origin, the size
// grows; the high margin takes its share by staying out of both.
void shareAxis(float delta, bool lowMargin, bool sizable, bool highMargin, float& origin,
               float& length) {
    const int parts = int(lowMargin) + int(sizable) + int(highMargin);
    if (parts == 0 || delta == 0) {
        return;
    }
    const float share = delta / float(parts);
    if (lowMargin) {
        origin += share;
    }
    if (sizable) {
        length = std::max(0.0f, length + share);
    }
}

// A plain Qt widget inside a view (a control's own widget, a page's form) fills the view.
QWidget* fillingWidget(QObject* child) {
    auto* widget = qobject_cast<QWidget*>(child);
    const bool plain =
        widget != nullptr && dynamic_cast<View*>(widget) == nullptr && !widget->isWindow();
    return plain ? widget : nullptr;
}

} // namespace

void View::resizeWithOldSuperviewSize(Size delta) {
    const unsigned m = autoresizingMask_;
    shareAxis(delta.width, m & kViewMinXMargin, m & kViewWidthSizable, m & kViewMaxXMargin,
              frame_.origin.x, frame_.size.width);
    shareAxis(delta.height, m & kViewMinYMargin, m & kViewHeightSizable, m & kViewMaxYMargin,
              frame_.origin.y, frame_.size.height);
}

QSize View::minimumSizeHint() const {
    QSize size;
    for (QObject* child : children()) {
        if (QWidget* widget = fillingWidget(child)) {
            size = size.expandedTo(widget->minimumSizeHint());
        }
    }
    return size.isValid() ? size : QWidget::minimumSizeHint();
}

void View::layoutSubviews() {
    const Size delta{frame_.size.width - laidOutSize_.width,
                     frame_.size.height - laidOutSize_.height};
    laidOutSize_ = frame_.size;
    for (View* child : subviews()) {
        if (autoresizesSubviews_) {
            child->resizeWithOldSuperviewSize(delta);
        }
        child->applyGeometry();
    }
    for (QObject* child : children()) {
        if (QWidget* widget = fillingWidget(child)) {
            widget->setGeometry(rect());
        }
    }
}

} // namespace AppKit
