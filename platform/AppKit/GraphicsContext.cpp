#include "AppKit/GraphicsContext.h"

#include <QTextDocument>

namespace AppKit {

GraphicsContext::GraphicsContext(QPainter& painter, float height)
    : painter_(painter), height_(height) {}

QRectF GraphicsContext::toQt(const Rect& r) const {
    return QRectF(r.origin.x, height_ - r.origin.y - r.size.height, r.size.width, r.size.height);
}

void GraphicsContext::fillRect(const Rect& rect, const Color& color) {
    painter_.fillRect(toQt(rect), color.qt());
}

void GraphicsContext::clearRect(const Rect& rect) {
    auto mode = painter_.compositionMode();
    painter_.setCompositionMode(QPainter::CompositionMode_Clear);
    painter_.fillRect(toQt(rect), Qt::transparent);
    painter_.setCompositionMode(mode);
}

void GraphicsContext::fillOval(const Rect& rect, const Color& color) {
    painter_.save();
    painter_.setRenderHint(QPainter::Antialiasing);
    painter_.setPen(Qt::NoPen);
    painter_.setBrush(color.qt());
    painter_.drawEllipse(toQt(rect));
    painter_.restore();
}

void GraphicsContext::strokeRect(const Rect& rect, const Color& color, float width) {
    painter_.save();
    painter_.setPen(QPen(color.qt(), width));
    painter_.setBrush(Qt::NoBrush);
    painter_.drawRect(toQt(rect));
    painter_.restore();
}

void GraphicsContext::drawImage(const Image& image, Point at, float opacity) {
    Size s = image.size();
    drawImage(image, Rect(at.x, at.y, s.width, s.height), opacity);
}

void GraphicsContext::drawImage(const Image& image, const Rect& into, float opacity) {
    const QImage& pixels = image.bitmap();
    if (pixels.isNull() || into.isEmpty()) {
        return;
    }
    painter_.save();
    painter_.setOpacity(painter_.opacity() * opacity);
    painter_.setRenderHint(QPainter::SmoothPixmapTransform);
    painter_.drawImage(toQt(into), pixels);
    painter_.restore();
}

void GraphicsContext::drawText(const AttributedString& text, const Rect& rect) {
    QTextDocument document;
    text.layOut(document);
    QRectF target = toQt(rect);
    document.setTextWidth(target.width());
    painter_.save();
    painter_.translate(target.topLeft());
    document.drawContents(&painter_, QRectF(0, 0, target.width(), target.height()));
    painter_.restore();
}

} // namespace AppKit
