#include "SRLitBackground.h"

#include "AppKit/Application.h"

void SRLitBackground::load(const std::string& lit, const std::string& dim) {
    lit_ = AppKit::Image::named(lit);
    dim_ = AppKit::Image::named(dim);
    setLit(true);
    observers_.observe(AppKit::kApplicationDidBecomeActiveNotification, [this] { setLit(true); });
    observers_.observe(AppKit::kApplicationDidResignActiveNotification, [this] { setLit(false); });
}

void SRLitBackground::finishedLoading() {
    AppKit::Application* app = AppKit::Application::shared();
    setLit(app != nullptr && app->isActive());
}

void SRLitBackground::setLit(bool lit) {
    current_ = lit ? lit_ : dim_;
    owner_.setNeedsDisplay();
}

void SRLitBackground::draw(AppKit::GraphicsContext& context) const {
    const AppKit::Rect bounds = owner_.bounds();
    context.clearRect(bounds);
    if (current_) {
        // Pinned to the top: the expanded controller window's drawer lies below its image.
        context.drawImage(*current_,
                          AppKit::Point{0, bounds.size.height - current_->size().height});
    }
}
