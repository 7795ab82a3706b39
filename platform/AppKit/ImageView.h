#pragma once
// A view that shows one image, scaled down proportionally to fit and centred. Main thread.

#include "AppKit/Image.h"
#include "AppKit/View.h"

namespace AppKit {

class ImageView : public View {
public:
    explicit ImageView(const Rect& frame, std::shared_ptr<Image> image = nullptr);
    void setImage(std::shared_ptr<Image> image);
    const std::shared_ptr<Image>& image() const { return image_; }
    void drawRect(GraphicsContext& context, const Rect& dirty) override;

private:
    std::shared_ptr<Image> image_;
};

} // namespace AppKit
