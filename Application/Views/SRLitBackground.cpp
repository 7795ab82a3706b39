#include "Views/SRLitBackground.h"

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
    context.clearRect(owner_.bounds());
    if (current_) {
        context.drawImage(*current_, AppKit::Point{0, 0});
    }
}
