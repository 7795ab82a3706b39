#include "SRLevelBar.h"

#include <QPainter>
#include <algorithm>

SRLevelBar::SRLevelBar(QWidget* parent) : QWidget(parent) {
    setMinimumSize(120, 8);
}

void SRLevelBar::setRange(float low, float high) {
    mLow = low;
    mHigh = high > low ? high : low + 1.0f;
}

void SRLevelBar::setLevel(float level) {
    mLevel = level;
}

void SRLevelBar::setLowLevelMark(float level) {
    mMark = level;
}

int SRLevelBar::xFor(float value) const {
    const float share = std::clamp((value - mLow) / (mHigh - mLow), 0.0f, 1.0f);
    return int(share * float(width()));
}

void SRLevelBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    painter.fillRect(QRect(0, 0, xFor(mLevel), height()), palette().highlight());
    if (mMark > mLow) {
        painter.setPen(palette().text().color());
        painter.drawLine(xFor(mMark), 0, xFor(mMark), height());
    }
}
