#include "KVBackgroundImageView.h"

KVBackgroundImageView::KVBackgroundImageView(const AppKit::Rect& frame,
                                             std::shared_ptr<AppKit::Image> image)
    : View(frame), background_(std::move(image)) {}

void KVBackgroundImageView::drawRect(AppKit::GraphicsContext& context, const AppKit::Rect&) {
    if (background_) {
        float top = bounds().size.height - background_->size().height;
        context.drawImage(*background_, AppKit::Point{0, top});
    }
}
