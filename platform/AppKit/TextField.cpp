#include "AppKit/TextField.h"

namespace AppKit {

TextField::TextField(const Rect& frame, bool editable) : View(frame) {
    setEditable(editable);
    if (!editable) {
        background_ = false;
        bezeled_ = false;
        applyStyle();
    }
}

std::string TextField::stringValue() const {
    return edit_ ? edit_->text().toStdString() : label_->text().toStdString();
}

void TextField::setStringValue(const std::string& text) {
    QString value = QString::fromStdString(text);
    if (edit_) {
        edit_->setText(value);
    } else {
        label_->setText(value);
    }
}

void TextField::setEditable(bool editable) {
    if (editable == isEditable() && (edit_ || label_)) {
        return;
    }
    std::string text = (edit_ || label_) ? stringValue() : std::string();
    delete edit_;
    delete label_;
    edit_ = nullptr;
    label_ = nullptr;
    if (editable) {
        edit_ = new QLineEdit(this);
    } else {
        label_ = new QLabel(this);
        label_->setTextFormat(Qt::PlainText);
        label_->setWordWrap(true);
        label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    qtWidget()->setGeometry(rect());
    qtWidget()->show();
    setStringValue(text);
    applyStyle();
}

void TextField::setFont(const Font& font) {
    font_ = font;
    applyStyle();
}

void TextField::setTextColor(const Color& color) {
    color_ = color;
    applyStyle();
}

void TextField::setDrawsBackground(bool flag) {
    background_ = flag;
    applyStyle();
}

void TextField::setBezeled(bool flag) {
    bezeled_ = flag;
    applyStyle();
}

void TextField::applyStyle() {
    QWidget* w = qtWidget();
    w->setFont(font_.qt());
    QPalette palette = w->palette();
    palette.setColor(QPalette::Text, color_.qt());
    palette.setColor(QPalette::WindowText, color_.qt());
    w->setPalette(palette);
    w->setAutoFillBackground(background_);
    if (edit_) {
        edit_->setFrame(bezeled_);
    }
}

} // namespace AppKit
