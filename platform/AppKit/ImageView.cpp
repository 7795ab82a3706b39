#include "AppKit/ImageView.h"

#include <algorithm>

namespace AppKit {

ImageView::ImageView(const Rect& frame, std::shared_ptr<Image> image)
    : View(frame), image_(std::move(image)) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void ImageView::setImage(std::shared_ptr<Image> image) {
    image_ = std::move(image);
    setNeedsDisplay();
}

void ImageView::drawRect(GraphicsContext& context, const Rect&) {
    if (!image_) {
        return;
    }
    Size s = image_->size();
    if (s.width <= 0 || s.height <= 0) {
        return;
    }
    Rect b = bounds();
    float scale = std::min({1.0f, b.size.width / s.width, b.size.height / s.height});
    float w = s.width * scale;
    float h = s.height * scale;
    context.drawImage(*image_, Rect((b.size.width - w) / 2, (b.size.height - h) / 2, w, h));
}

} // namespace AppKit
