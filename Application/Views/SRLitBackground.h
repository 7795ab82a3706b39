#pragma once
// The background of a controller-window view: a lit image while the application is active and
// a dimmed one while it is not, switched on the activation notifications and chosen again when
// launching has finished. The owner is redrawn on every switch. Main thread.

#include "AppKit/View.h"
#include "SRObserverList.h"

#include <memory>
#include <string>

class SRLitBackground {
public:
    explicit SRLitBackground(AppKit::View& owner) : owner_(owner) {}

    // Loads the two named resource images, makes the lit one current and starts following the
    // activation notifications.
    void load(const std::string& lit, const std::string& dim);
    // Chooses by whether the application is active now.
    void finishedLoading();
    void setLit(bool lit);
    bool isLit() const { return current_ != nullptr && current_ == lit_; }
    // Clears the owner and draws the current image with its top-left corner on the owner's
    // (at the origin when they are as high).
    void draw(AppKit::GraphicsContext& context) const;

private:
    AppKit::View& owner_;
    std::shared_ptr<AppKit::Image> current_;
    std::shared_ptr<AppKit::Image> lit_;
    std::shared_ptr<AppKit::Image> dim_;
    SRObserverList observers_;
};
