#pragma once
// A push button, check box or toggle button with a title or an image, a state (off, on,
// mixed), a tag and an action. Main thread.

#include "AppKit/Image.h"
#include "AppKit/Menu.h"
#include "AppKit/View.h"

#include <QAbstractButton>
#include <functional>

namespace AppKit {

class Button : public View {
public:
    // Radio: one cell of a radio group, drawn as a radio button; the group's owner keeps one on.
    enum class Type { MomentaryPush, Switch, Toggle, Radio };
    using Action = std::function<void(Button&)>;

    Button(const Rect& frame, Type type = Type::MomentaryPush);

    std::string title() const;
    void setTitle(const std::string& title);
    int state() const { return state_; }
    void setState(int state);
    void setAllowsMixedState(bool flag) { allowsMixed_ = flag; }
    void setImage(std::shared_ptr<Image> image);
    const std::shared_ptr<Image>& image() const { return image_; }
    void setAlternateImage(std::shared_ptr<Image> image);
    const std::shared_ptr<Image>& alternateImage() const { return alternate_; }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    void setAction(Action action) { action_ = std::move(action); }
    // Qt's key-sequence text ("Return" for the Return key).
    void setKeyEquivalent(const std::string& key);
    void setControlEnabled(bool enabled) { setEnabled(enabled); }
    // As a click: toggles a check box or toggle button, then runs the action.
    void performClick();

    QAbstractButton* qtButton() const { return button_; }

private:
    void clicked();
    void showImage();

    Type type_;
    QAbstractButton* button_;
    int state_ = kOffState;
    bool allowsMixed_ = false;
    int tag_ = 0;
    std::shared_ptr<Image> image_;
    std::shared_ptr<Image> alternate_;
    Action action_;
};

} // namespace AppKit
