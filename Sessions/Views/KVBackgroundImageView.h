#pragma once
// A view that draws one image with its top-left corner on the view's top-left corner and
// nothing else (a taller image runs off the bottom). Main thread.

#include "AppKit/View.h"

#include <memory>

class KVBackgroundImageView : public AppKit::View {
public:
    explicit KVBackgroundImageView(const AppKit::Rect& frame,
                                   std::shared_ptr<AppKit::Image> image = nullptr);
    // Holds the image; the caller asks for a redraw when it wants one.
    void setImage(std::shared_ptr<AppKit::Image> image) { background_ = std::move(image); }
    const std::shared_ptr<AppKit::Image>& image() const { return background_; }

    void drawRect(AppKit::GraphicsContext& context, const AppKit::Rect& dirty) override;

private:
    std::shared_ptr<AppKit::Image> background_;
};
