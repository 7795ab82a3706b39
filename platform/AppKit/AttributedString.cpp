#include "AppKit/AttributedString.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QTextCursor>
#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace AppKit {

namespace {

// Whether the system has the family, asked of the font database once per family: the database
// asks the font configuration each time, which costs more than drawing the text.
bool hasFamily(const std::string& family) {
    static std::mutex lock;
    static std::map<std::string, bool, std::less<>> known;
    std::lock_guard<std::mutex> hold(lock);
    auto it = known.find(family);
    if (it == known.end()) {
        it = known.emplace(family, QFontDatabase::hasFamily(QString::fromStdString(family))).first;
    }
    return it->second;
}

} // namespace

Font Font::named(const std::string& family, float size, bool bold) {
    if (hasFamily(family)) {
        return Font{family, size, bold};
    }
    return Font{"", size, bold};
}

QFont Font::qt() const {
    QFont font = family.empty() ? QGuiApplication::font() : QFont(QString::fromStdString(family));
    // A point of the desktop's layouts is one pixel at the normal scale, as the layouts here
    // are drawn; Qt's points would scale with the screen's dots per inch.
    font.setPixelSize(std::max(1, int(std::lround(pointSize))));
    font.setBold(bold);
    return font;
}

AttributedString::AttributedString(std::string text, TextAttributes attributes) {
    append(std::move(text), attributes);
}

void AttributedString::append(std::string text, TextAttributes attributes) {
    runs_.push_back(Run{std::move(text), attributes});
}

void AttributedString::append(const AttributedString& other) {
    runs_.insert(runs_.end(), other.runs_.begin(), other.runs_.end());
}

std::string AttributedString::string() const {
    std::string out;
    for (const Run& run : runs_) {
        out += run.text;
    }
    return out;
}

void AttributedString::layOut(QTextDocument& document) const {
    document.setDocumentMargin(0);
    QTextCursor cursor(&document);
    for (const auto& run : runs_) {
        QTextCharFormat format;
        format.setFont(run.attributes.font.qt());
        format.setForeground(run.attributes.color.qt());
        QTextBlockFormat block;
        block.setLineHeight(run.attributes.lineSpacing, QTextBlockFormat::LineDistanceHeight);
        QString piece = QString::fromStdString(run.text);
        QStringList lines = piece.split('\n');
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0) {
                cursor.insertBlock(block, format);
            } else {
                cursor.mergeBlockFormat(block);
            }
            cursor.insertText(lines[i], format);
        }
    }
}

float AttributedString::heightForWidth(float width) const {
    QTextDocument document;
    layOut(document);
    document.setTextWidth(width);
    return float(document.size().height());
}

} // namespace AppKit
