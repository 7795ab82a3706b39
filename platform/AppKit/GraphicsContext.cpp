#include "AppKit/GraphicsContext.h"

#include <QStaticText>
#include <QTextDocument>

#include <map>
#include <utility>

namespace AppKit {

namespace {

// One line of plain text laid out once for its font: views that redraw the same texts many
// times a second (an animated display) do not shape them again for every frame.
const QStaticText& laidOutLine(const QString& text, const QFont& font) {
    constexpr std::size_t kMaxLines = 64;
    static std::map<std::pair<QString, QString>, QStaticText> lines;
    auto key = std::make_pair(text, font.key());
    auto found = lines.find(key);
    if (found == lines.end()) {
        if (lines.size() >= kMaxLines) {
            lines.clear();
        }
        QStaticText line(text);
        line.setTextFormat(Qt::PlainText);
        line.prepare(QTransform(), font);
        found = lines.emplace(std::move(key), std::move(line)).first;
    }
    return found->second;
}

} // namespace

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
    QRectF target = toQt(rect);
    // A single line in one style that fits is drawn from its laid-out glyphs, where the
    // document below would lay it out anew.
    if (text.runs().size() == 1 && text.runs().front().attributes.lineSpacing == 0 &&
        text.runs().front().text.find('\n') == std::string::npos) {
        const auto& run = text.runs().front();
        const QFont font = run.attributes.font.qt();
        const QStaticText& line = laidOutLine(QString::fromStdString(run.text), font);
        if (line.size().width() <= target.width()) {
            painter_.save();
            painter_.setClipRect(target, Qt::IntersectClip);
            painter_.setFont(font);
            painter_.setPen(run.attributes.color.qt());
            painter_.drawStaticText(target.topLeft(), line);
            painter_.restore();
            return;
        }
    }
    QTextDocument document;
    text.layOut(document);
    document.setTextWidth(target.width());
    painter_.save();
    painter_.translate(target.topLeft());
    document.drawContents(&painter_, QRectF(0, 0, target.width(), target.height()));
    painter_.restore();
}

} // namespace AppKit
