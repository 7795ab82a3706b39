#pragma once
// What an equalizer window shows and does, without the window: the ten band positions, the
// preset pop-up as a list of items, the current preset or the manual settings, the custom
// presets kept in the user defaults, the enable flag, the play-through button's state and the
// 0.05 s animation that moves the bands toward a newly loaded preset. Every change of the
// settings goes to the delegate as the EQ update dictionary; the view redraws from this state
// when told of a change. Instances keep their custom presets in step through
// SREQUserDefaultsUpdated. Main thread.

#include "Foundation/NotificationCenter.h"
#include "Foundation/Timer.h"
#include "Foundation/UserDefaults.h"
#include "Recording/SRRecControllerNotifications.h"
#include "SREqualizerPresets.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

inline constexpr const char* SREQUserDefaultsUpdated = "SREQUserDefaultsUpdated";
// The EQ update dictionary's keys are the recording engine's kSREQEnabled and kSR_EQ_Cur_Settings.
// User defaults.
inline constexpr const char* kSREqualizerCustomPresets = "SREqualizer_Custom_Presets";
inline constexpr const char* kSREqualizerPresetName = "SREqualizer_Preset_Name";

// Receives the settings and the play-through requests of an equalizer.
class SREqualizerDelegate {
public:
    virtual ~SREqualizerDelegate() = default;
    // The EQ update dictionary {SREQEnabled: bool, SR_EQ_Cur_Settings: array of 10 numbers}.
    virtual void eqUpdated(const Foundation::Dictionary& update) = 0;
    virtual void startPlayThru() {}
    virtual void stopPlayThru() {}
};

class SREqualizerModel {
public:
    static constexpr double kAnimationInterval = 0.05;
    // Return code of the naming sheet's and the delete alert's OK.
    static constexpr int kSheetOK = 1;

    struct PopupItem {
        std::string title; // empty for a separator
        bool separator = false;
        bool operator==(const PopupItem&) const = default;
    };

    explicit SREqualizerModel(
        Foundation::UserDefaults& defaults = Foundation::UserDefaults::standard());
    ~SREqualizerModel();
    SREqualizerModel(const SREqualizerModel&) = delete;
    SREqualizerModel& operator=(const SREqualizerModel&) = delete;

    // The title of pop-up item 0, which stands for the manual settings.
    static std::string manualItemTitle();

    void setDelegate(SREqualizerDelegate* delegate) { mDelegate = delegate; }
    // Called after every change of what the view shows.
    void setOnChange(std::function<void()> onChange) { mOnChange = std::move(onChange); }
    // Called after the user changed the settings in the panel (the box, a band, the pop-up, a
    // preset added or deleted), not after a load or a change by the panel's owner: where the
    // owner keeps the settings, this is when to store them.
    void setOnEdited(std::function<void()> onEdited) { mOnEdited = std::move(onEdited); }

    // Built-in presets, the custom presets from the defaults, the pop-up, then the preset named
    // by "SREqualizer_Preset_Name" ("Flat" when absent) without animation.
    void loadPresets();
    // Makes a preset (a name) or the manual settings (none) current; an unknown name or empty
    // manual settings load "Flat" instead. Answers true.
    bool loadPresetWithName(const std::optional<std::string>& name, bool animate);
    // The built-in preset of that name, else the custom one, else none.
    std::optional<SREQBands> settingsWithName(const std::string& name) const;
    // The current preset's name; none while the manual settings are current.
    std::optional<std::string> selectedPreset() const { return mCurrentSettingsKey; }
    SREQBands manualEQ() const { return mManualEQ; }
    // Replaces the manual settings' contents (none: nothing); moves no band, tells nobody.
    void setManualEQ(const std::optional<SREQBands>& values);
    bool eqEnabled() const { return mEQEnabled; }
    // A change is shown and sent to the delegate; the same value does nothing.
    void setEQEnabled(bool enabled);
    bool playingThru() const { return mPlayingThru; }
    void setPlayingThru(bool on);
    bool playThruEnabled() const { return mPlayThruEnabled; }
    void setPlayThruEnabled(bool enabled);
    // Stores the current settings as a custom preset; false for no name, no settings or the
    // title of item 0.
    bool newPresetWithName(const std::string& name);
    // Makes the named preset's values the manual settings; false for no name.
    bool copyPresetIntoManual(const std::optional<std::string>& name);
    void updateDelegate();

    // What the user does.
    void enabledChanged(bool checked);
    void selectPreset(int index);
    void adjustSlider(std::size_t band, float value);
    void playThru(bool on);
    // The naming sheet ended: with kSheetOK the typed name is stored and loaded, otherwise the
    // current settings are loaded again.
    void newPresetSheetEnded(int returnCode, const std::string& name);
    // The delete alert ended: with kSheetOK the custom preset of the selected item goes.
    void deletePresetConfirmed(int returnCode);
    // One step of the animation, as its timer does it.
    void animateStep();

    // What the view shows.
    const SREQBands& sliderValues() const { return mSliders; }
    const std::vector<PopupItem>& popupItems() const { return mPopupItems; }
    int selectedItem() const { return mSelectedItem; }
    std::string selectedTitle() const;
    bool deleteEnabled() const { return mDeleteEnabled; }
    const SREQBands& currentSettings() const;
    const std::map<std::string, SREQBands>& customPresets() const { return mCustomPresets; }
    bool isAnimating() const { return mAnimateTimer != nullptr; }

private:
    SREQBands& current();
    void setSliders(const SREQBands& values);
    void updatePresetsMenu();
    void addPopupItem(const std::string& title);
    int indexOfTitle(const std::string& title) const;
    void readCustomPresets();
    void storeCustomPresets();
    void postPresetsChanged();
    void updatePresets(const Foundation::Notification& notification);
    void stopAnimation();
    void changed();
    void edited();

    Foundation::UserDefaults& mDefaults;
    bool mEQEnabled = false;
    bool mPlayingThru = false;
    bool mPlayThruEnabled = true;
    bool mDeleteEnabled = false;
    SREQBands mManualEQ;
    SREQBands mSliders = SREQBands(SREqualizerPresets::kBandCount, 0.0f);
    std::map<std::string, SREQBands> mPresets;
    std::map<std::string, SREQBands> mCustomPresets;
    std::optional<std::string> mCurrentSettingsKey;
    // The current settings are the manual array itself while this is set, else the copy.
    bool mCurrentIsManual = false;
    SREQBands mCurrentCopy;
    std::vector<PopupItem> mPopupItems;
    int mSelectedItem = 0;
    std::shared_ptr<Foundation::Timer> mAnimateTimer;
    SREqualizerDelegate* mDelegate = nullptr;
    std::function<void()> mOnChange;
    std::function<void()> mOnEdited;
    Foundation::ObserverToken mPresetsObserver;
};
