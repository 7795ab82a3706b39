#pragma once
// A control that steps through a ring of named states, one image per state, and sends its
// action after each step made by a click. Disabled, or pressed with the pointer over it, it
// draws its state's image at half opacity. Main thread.

#include "AppKit/View.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class SRMultiStateButton : public AppKit::View {
public:
    using Action = std::function<void(SRMultiStateButton&)>;

    explicit SRMultiStateButton(const AppKit::Rect& frame);

    // Appends the name unless it is listed; the image replaces any earlier one.
    void addState(const std::string& name, std::shared_ptr<AppKit::Image> image);
    void removeState(const std::string& name);
    const std::vector<std::string>& states() const { return states_; }
    // The current state's name (empty before one is set).
    std::string state() const { return curState_.value_or(std::string()); }
    // Any name, listed or not.
    void setState(const std::string& name);
    // The next state of the ring; from a name not in the ring, the first one.
    void setNextState();
    void setButtonEnabled(bool enabled);
    bool buttonEnabled() const { return enabled_; }
    void setAction(Action action) { action_ = std::move(action); }

    // The image drawn now and its opacity (none: nothing is drawn).
    std::shared_ptr<AppKit::Image> imageToDraw(float* opacity) const;

    void drawRect(AppKit::GraphicsContext& context, const AppKit::Rect& dirty) override;
    void mouseDown(const AppKit::MouseEvent& event) override;
    void mouseUp(const AppKit::MouseEvent& event) override;
    void mouseEntered(const AppKit::MouseEvent& event) override;
    void mouseExited(const AppKit::MouseEvent& event) override;

private:
    std::optional<std::string> curState_;
    std::vector<std::string> states_;
    std::map<std::string, std::shared_ptr<AppKit::Image>> stateImages_;
    bool mouseDown_ = false;
    bool mouseIn_ = true;
    bool enabled_ = true;
    Action action_;
};
