// A test action without a view, which gives its input back.

#include "Automator/AMBundleAction.h"

#include "Foundation/Value.h"

namespace {

class ViewlessAction : public Automator::AMBundleAction {
public:
    Foundation::Array runWithInput(const Foundation::Array& input, AMBundleAction*,
                                   Foundation::Dictionary*) override {
        return input;
    }
};

} // namespace

extern "C" Automator::AMBundleAction* AMCreateBundleAction() {
    return new ViewlessAction();
}
