#pragma once
// The two check boxes of the share panel that choose whether the pre- and post-processor files
// travel in the package. Plain state; the sessions window's share panel shows it and reports
// clicks back through setPreprocessorOn/setPostprocessorOn. Main thread.

#include <functional>

class SRSavePackageAccessory {
public:
    struct Checkbox {
        bool on = false;
        bool enabled = true;
    };

    SRSavePackageAccessory() { reset(); }

    // Once the view is made: turns both boxes off.
    void awakeFromNib() { reset(); }
    // Turns both boxes off.
    void reset();
    void setPreprocCheckboxEnabled(bool enabled);
    void setPostprocCheckboxEnabled(bool enabled);
    // The user's clicks; a disabled box does not change.
    void setPreprocessorOn(bool on);
    void setPostprocessorOn(bool on);

    bool includePreprocessor() const { return mPreprocessorCheckbox.on; }
    bool includePostprocessor() const { return mPostprocessorCheckbox.on; }
    const Checkbox& preprocessorCheckbox() const { return mPreprocessorCheckbox; }
    const Checkbox& postprocessorCheckbox() const { return mPostprocessorCheckbox; }

    // Called whenever what the boxes show may have changed.
    void setRedisplayHandler(std::function<void()> handler) { mRedisplay = std::move(handler); }

private:
    void changed();

    Checkbox mPreprocessorCheckbox;
    Checkbox mPostprocessorCheckbox;
    std::function<void()> mRedisplay;
};
