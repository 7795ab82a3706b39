#include "KVShapedButton.h"

#include "AppKit/Menu.h"
#include "KVDarkenedImage.h"

#include <QApplication>
#include <QPalette>
#include <cmath>

namespace {

constexpr float kDisabledOpacity = 0.4f;
constexpr int kOpaqueAlpha = 127;

AppKit::Color highlightColor() {
    QColor c = QApplication::palette().color(QPalette::Highlight);
    return AppKit::Color{float(c.redF()), float(c.greenF()), float(c.blueF()), 0.5f};
}

} // namespace

KVShapedButton::KVShapedButton(const AppKit::Rect& frame, Type type) : View(frame), type_(type) {}

void KVShapedButton::setImage(std::shared_ptr<AppKit::Image> image) {
    image_ = std::move(image);
    setNeedsDisplay();
}

void KVShapedButton::setAlternateImage(std::shared_ptr<AppKit::Image> image) {
    alternate_ = std::move(image);
    updateImageBaseName();
    setNeedsDisplay();
}

void KVShapedButton::updateImageBaseName() {
    if (!alternate_) {
        return;
    }
    std::size_t at = alternate_->name().find("Aqua");
    if (at != std::string::npos) {
        imageBaseName_ = alternate_->name().substr(0, at);
    }
}

void KVShapedButton::setState(int state) {
    state_ = state;
    setNeedsDisplay();
}

void KVShapedButton::setButtonEnabled(bool enabled) {
    enabled_ = enabled;
    setNeedsDisplay();
}

std::shared_ptr<AppKit::Image> KVShapedButton::imageToDraw(float* opacity) const {
    *opacity = 1.0f;
    if (!enabled_) {
        *opacity = kDisabledOpacity;
        return image_;
    }
    bool showsState = type_ == Type::Toggle;
    if (highlighted_ || (showsState && state_ == AppKit::kOnState)) {
        const auto& pressed = alternate_ ? alternate_ : image_;
        if (highlighted_ && showsState && pressed) {
            return darkenedImageWithColor(*pressed, highlightColor());
        }
        return pressed;
    }
    return image_;
}

void KVShapedButton::drawRect(AppKit::GraphicsContext& context, const AppKit::Rect&) {
    float opacity = 1.0f;
    if (auto image = imageToDraw(&opacity)) {
        context.drawImage(*image, AppKit::Point{0, 0}, opacity);
    }
}

AppKit::View* KVShapedButton::hitTest(AppKit::Point inSuperview) {
    AppKit::Point p = inSuperview;
    if (superview() != nullptr) {
        p.x -= frame().origin.x;
        p.y -= frame().origin.y;
    }
    if (!bounds().contains(p)) {
        return nullptr;
    }
    if (!image_ || !image_->hasPixels() || !image_->bitmap().hasAlphaChannel()) {
        return this;
    }
    const QImage pixels = image_->bitmap().convertToFormat(QImage::Format_RGBA8888);
    // The image sits at the lower-left corner; its first row is its top.
    int column = int(std::floor(p.x));
    int row = pixels.height() - 1 - int(std::floor(p.y));
    if (column < 0 || column >= pixels.width() || row < 0 || row >= pixels.height()) {
        return nullptr; // beside the image's pixels: transparent
    }
    int alpha = pixels.constScanLine(row)[4 * column + 3];
    return alpha > kOpaqueAlpha ? this : nullptr;
}

void KVShapedButton::mouseDown(const AppKit::MouseEvent&) {
    if (!enabled_) {
        return;
    }
    highlighted_ = true;
    setNeedsDisplay();
}

void KVShapedButton::mouseUp(const AppKit::MouseEvent& event) {
    if (!enabled_ || !highlighted_) {
        return;
    }
    highlighted_ = false;
    setNeedsDisplay();
    if (!bounds().contains(event.location)) {
        return;
    }
    if (type_ == Type::Toggle) {
        state_ = state_ == AppKit::kOnState ? AppKit::kOffState : AppKit::kOnState;
    }
    if (action_) {
        action_(*this);
    }
}
