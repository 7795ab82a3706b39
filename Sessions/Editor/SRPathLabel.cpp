#include "SRPathLabel.h"

#include <QPainter>
#include <QStyle>

SRPathLabel::SRPathLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, sizePolicy().verticalPolicy());
}

void SRPathLabel::setPath(const QString& path) {
    setText(path);
    setToolTip(path);
}

QString SRPathLabel::shownText() const {
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
}

QSize SRPathLabel::minimumSizeHint() const {
    // Room for the start and the end of a path around the ellipsis.
    const QSize hint = QLabel::minimumSizeHint();
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("/home/\u2026/Folder")),
                 hint.height());
}

void SRPathLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(),
                          shownText(), foregroundRole());
}
