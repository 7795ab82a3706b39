#pragma once
// A view: a rectangle of a window that draws itself and takes the mouse, in y-up coordinates
// whose origin is its lower-left corner (unless isFlipped() says they run downward). Its frame
// is given in the superview's coordinates; the conversion to Qt's geometry happens here, also
// when the superview is resized: a subview keeps its distance from the superview's bottom-left
// corner unless its autoresizing mask lets its margins or its size take up the change.
// Subclasses draw in drawRect() and react in the mouse functions. Main thread.

#include "AppKit/Event.h"
#include "AppKit/GraphicsContext.h"

#include <QWidget>
#include <functional>
#include <string>

namespace AppKit {

class Window;

// Which parts of a subview take up a change of its superview's size; the change along an axis
// is shared equally among the parts named for it. Min Y is the bottom margin (y grows upward).
enum AutoresizingMask : unsigned {
    kViewNotSizable = 0,
    kViewMinXMargin = 1,
    kViewWidthSizable = 2,
    kViewMaxXMargin = 4,
    kViewMinYMargin = 8,
    kViewHeightSizable = 16,
    kViewMaxYMargin = 32,
};

class View;

// Hears of a view asked to redraw off the main thread, a fault of the caller: a debug build
// stops there by default, and a test installs its own to see it. Any thread.
using OffMainThreadViewHandler = std::function<void(const View& view)>;
// Replaces the handler; an empty one restores the default.
void SetOffMainThreadViewHandler(OffMainThreadViewHandler handler);

class View : public QWidget {
public:
    explicit View(const Rect& frame = Rect());
    ~View() override;

    Rect frame() const { return frame_; }
    void setFrame(const Rect& frame);
    void setFrameSize(Size size);
    void setFrameOrigin(Point origin);
    // The view's own rectangle: origin (0, 0) and the frame's size.
    Rect bounds() const { return Rect(0, 0, frame_.size.width, frame_.size.height); }

    void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
    unsigned autoresizingMask() const { return autoresizingMask_; }
    // Whether the subviews follow this view's size changes by their masks (the default).
    void setAutoresizesSubviews(bool flag) { autoresizesSubviews_ = flag; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }

    // Adds view as the topmost subview; this view owns it.
    void addSubview(View* view);
    // Hands the view back to nobody; the caller owns it again.
    void removeFromSuperview();
    View* superview() const;
    std::vector<View*> subviews() const;
    Window* window() const;

    // Asks for a redraw. Main thread: a request from any other thread is a fault of its caller,
    // which OffMainThreadViewHandler hears of; the redraw itself is done on the main thread.
    void setNeedsDisplay() { update(); }
    using QWidget::update;
    void update();
    void setToolTipText(const std::string& text);
    std::string toolTipText() const;

    virtual bool isFlipped() const { return false; }
    // Draws the view; dirty is the part that needs it, in the view's coordinates.
    virtual void drawRect(GraphicsContext& context, const Rect& dirty);
    // Point in the superview's coordinates; the view that takes a click there, or nullptr to
    // let it through to what lies beneath.
    virtual View* hitTest(Point inSuperview);
    // A view that does not replace mouseDown passes the click, with its drags and release, to
    // its superview.
    virtual void mouseDown(const MouseEvent& event);
    virtual void mouseDragged(const MouseEvent&) {}
    virtual void mouseUp(const MouseEvent&) {}
    virtual void mouseEntered(const MouseEvent&) {}
    virtual void mouseExited(const MouseEvent&) {}

    // Converts a point of Qt's widget coordinates into the view's coordinates, and back.
    Point fromQt(const QPointF& point) const;
    QPointF toQt(Point point) const;
    // A rectangle of this view's coordinates as Qt geometry of a child widget.
    QRect childGeometry(const Rect& rect) const;
    // At least what the plain Qt widgets that fill the view need, so a Qt layout or a tab
    // widget holding the view does not squeeze their rows into one another.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    MouseEvent makeEvent(const QPointF& local, const QPointF& global, int clicks,
                         Qt::KeyboardModifiers modifiers) const;
    void press(QMouseEvent* event, int clicks);
    void layoutSubviews();
    void applyGeometry();
    void resizeWithOldSuperviewSize(Size delta);

    Rect frame_;
    Size laidOutSize_; // the size the subviews' frames were last fitted to
    unsigned autoresizingMask_ = kViewNotSizable;
    bool autoresizesSubviews_ = true;
    bool tracking_ = false;
    bool passedOn_ = false;
};

} // namespace AppKit
