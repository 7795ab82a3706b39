#pragma once
// A push or toggle button drawn from its image, whose clickable area follows the image's opaque
// pixels (alpha above 127), so that round buttons ignore clicks on their transparent corners.
// Pressed it shows its alternate image, darkened when the button shows its state; disabled it
// draws at 40 % opacity. The image sits at the view's lower-left corner. Main thread.

#include "AppKit/View.h"

#include <functional>
#include <memory>
#include <string>

class KVShapedButton : public AppKit::View {
public:
    enum class Type { MomentaryPush, Toggle };
    using Action = std::function<void(KVShapedButton&)>;

    explicit KVShapedButton(const AppKit::Rect& frame, Type type = Type::MomentaryPush);

    void setImage(std::shared_ptr<AppKit::Image> image);
    const std::shared_ptr<AppKit::Image>& image() const { return image_; }
    // Sets the alternate image and takes the base name from its name.
    void setAlternateImage(std::shared_ptr<AppKit::Image> image);
    const std::shared_ptr<AppKit::Image>& alternateImage() const { return alternate_; }
    // The alternate image's name up to its first "Aqua", when it has one.
    void updateImageBaseName();
    const std::string& imageBaseName() const { return imageBaseName_; }
    void setImageBaseName(const std::string& name) { imageBaseName_ = name; }
    // The desktop has no graphite control tint.
    bool graphiteTint() const { return false; }

    int state() const { return state_; }
    void setState(int state);
    void setButtonEnabled(bool enabled);
    bool buttonEnabled() const { return enabled_; }
    bool isHighlighted() const { return highlighted_; }
    void setAction(Action action) { action_ = std::move(action); }

    // The image drawn now and its opacity (none: nothing is drawn).
    std::shared_ptr<AppKit::Image> imageToDraw(float* opacity) const;

    void drawRect(AppKit::GraphicsContext& context, const AppKit::Rect& dirty) override;
    AppKit::View* hitTest(AppKit::Point inSuperview) override;
    void mouseDown(const AppKit::MouseEvent& event) override;
    void mouseUp(const AppKit::MouseEvent& event) override;

private:
    Type type_;
    std::shared_ptr<AppKit::Image> image_;
    std::shared_ptr<AppKit::Image> alternate_;
    std::string imageBaseName_;
    int state_ = 0;
    bool enabled_ = true;
    bool highlighted_ = false;
    Action action_;
};
