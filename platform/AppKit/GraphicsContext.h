#pragma once
// Drawing into a view in its y-up coordinates (origin at the lower-left corner): rectangles,
// ovals, images (upright, their bottom-left corner at the given point) and styled text. The
// flip to Qt's downward coordinates happens here and nowhere else. Main thread.

#include "AppKit/AttributedString.h"
#include "AppKit/Geometry.h"
#include "AppKit/Image.h"

#include <QPainter>

namespace AppKit {

class GraphicsContext {
public:
    // Draws on painter for a surface height points tall.
    GraphicsContext(QPainter& painter, float height);

    void fillRect(const Rect& rect, const Color& color);
    // Makes the rectangle fully transparent (what "fill with the clear colour" means).
    void clearRect(const Rect& rect);
    void fillOval(const Rect& rect, const Color& color);
    void strokeRect(const Rect& rect, const Color& color, float width = 1);
    // The image at its size with its bottom-left corner at point, source-over.
    void drawImage(const Image& image, Point at, float opacity = 1);
    void drawImage(const Image& image, const Rect& into, float opacity = 1);
    // Text laid out from the top of the rectangle down, clipped to it.
    void drawText(const AttributedString& text, const Rect& rect);

    QPainter& painter() { return painter_; }

private:
    QRectF toQt(const Rect& rect) const;

    QPainter& painter_;
    float height_;
};

} // namespace AppKit
