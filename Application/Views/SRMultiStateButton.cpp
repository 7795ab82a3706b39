#include "SRMultiStateButton.h"

#include <algorithm>

SRMultiStateButton::SRMultiStateButton(const AppKit::Rect& frame) : View(frame) {}

void SRMultiStateButton::addState(const std::string& name, std::shared_ptr<AppKit::Image> image) {
    if (std::find(states_.begin(), states_.end(), name) == states_.end()) {
        states_.push_back(name);
    }
    stateImages_[name] = std::move(image);
}

void SRMultiStateButton::removeState(const std::string& name) {
    states_.erase(std::remove(states_.begin(), states_.end(), name), states_.end());
    stateImages_.erase(name);
}

void SRMultiStateButton::setState(const std::string& name) {
    curState_ = name;
    setNeedsDisplay();
}

void SRMultiStateButton::setNextState() {
    if (states_.empty()) {
        return;
    }
    auto at = curState_ ? std::find(states_.begin(), states_.end(), *curState_) : states_.end();
    if (at == states_.end() || at + 1 == states_.end()) {
        curState_ = states_.front();
    } else {
        curState_ = *(at + 1);
    }
    setNeedsDisplay();
}

void SRMultiStateButton::setButtonEnabled(bool enabled) {
    enabled_ = enabled;
    setNeedsDisplay();
}

std::shared_ptr<AppKit::Image> SRMultiStateButton::imageToDraw(float* opacity) const {
    *opacity = (!enabled_ || (mouseDown_ && mouseIn_)) ? 0.5f : 1.0f;
    if (!curState_) {
        return nullptr;
    }
    auto found = stateImages_.find(*curState_);
    return found == stateImages_.end() ? nullptr : found->second;
}

void SRMultiStateButton::drawRect(AppKit::GraphicsContext& context, const AppKit::Rect&) {
    float opacity = 1.0f;
    if (auto image = imageToDraw(&opacity)) {
        context.drawImage(*image, AppKit::Point{0, 0}, opacity);
    }
}

void SRMultiStateButton::mouseDown(const AppKit::MouseEvent&) {
    if (!enabled_) {
        return;
    }
    mouseDown_ = true;
    setNeedsDisplay();
}

void SRMultiStateButton::mouseUp(const AppKit::MouseEvent& event) {
    if (!enabled_) {
        return;
    }
    mouseDown_ = false;
    setNeedsDisplay();
    if (bounds().contains(event.location)) {
        setNextState();
        if (action_) {
            action_(*this);
        }
    }
}

void SRMultiStateButton::mouseEntered(const AppKit::MouseEvent&) {
    if (enabled_) {
        mouseIn_ = true;
        setNeedsDisplay();
    }
}

void SRMultiStateButton::mouseExited(const AppKit::MouseEvent&) {
    if (enabled_) {
        mouseIn_ = false;
        setNeedsDisplay();
    }
}
