#pragma once
// A text field: an editable line, or a label (not editable, no bezel, no background) that
// wraps its text. Main thread.

#include "AppKit/AttributedString.h"
#include "AppKit/View.h"

#include <QLabel>
#include <QLineEdit>

namespace AppKit {

class TextField : public View {
public:
    explicit TextField(const Rect& frame, bool editable = true);

    std::string stringValue() const;
    void setStringValue(const std::string& text);
    void setEditable(bool editable);
    bool isEditable() const { return edit_ != nullptr; }
    void setFont(const Font& font);
    void setTextColor(const Color& color);
    const Color& textColor() const { return color_; }
    void setDrawsBackground(bool flag);
    void setBezeled(bool flag);

    QWidget* qtWidget() const { return edit_ ? static_cast<QWidget*>(edit_) : label_; }

private:
    void applyStyle();

    QLineEdit* edit_ = nullptr;
    QLabel* label_ = nullptr;
    Font font_ = Font::system(13);
    Color color_ = Color::black();
    bool background_ = true;
    bool bezeled_ = true;
};

} // namespace AppKit
