#pragma once
// The equalizer panel as the user sees it: ten vertical band sliders with their labels, the
// preset pop-up, the enable check box, the play-through button, the add and delete buttons,
// the sheet that names a new preset and the alert that confirms a deletion. All state and
// every decision live in its SREqualizerModel; this class builds the controls, hands them the
// model's state and forwards what the user does. The panel (mainView) can be moved into
// another window, which setWindow then names. Main thread.

#include "AppKit/Button.h"
#include "AppKit/PopUpButton.h"
#include "AppKit/TextField.h"
#include "AppKit/Window.h"
#include "SREqualizerModel.h"
#include "Application/Views/KVShapedButton.h"
#include "Application/Views/SREQSlider.h"

#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class SRImageRepository;

class SREqualizerController {
public:
    // The application's named images by key ("EQ Knob", "Playthru On"...).
    using Images = std::function<std::shared_ptr<AppKit::Image>(const std::string& key)>;

    // images empty: a repository of the panel's own, with the desktop's tint.
    explicit SREqualizerController(
        Foundation::UserDefaults& defaults = Foundation::UserDefaults::standard(),
        Images images = {});
    ~SREqualizerController();
    SREqualizerController(const SREqualizerController&) = delete;
    SREqualizerController& operator=(const SREqualizerController&) = delete;

    SREqualizerModel& model() { return mModel; }
    const SREqualizerModel& model() const { return mModel; }

    void setDelegate(SREqualizerDelegate* delegate) { mModel.setDelegate(delegate); }
    // The window that show brings forward (not owned); nullptr gives back the panel's own.
    void setWindow(AppKit::Window* window);
    AppKit::Window& window() const;
    // The whole panel, for embedding elsewhere.
    AppKit::View* mainView() const { return mMainView; }
    // Puts the panel back into its window when needed, centres the window the first time,
    // activates the application and brings the window forward.
    void show();

    bool loadPresetWithName(const std::optional<std::string>& name, bool animate) {
        return mModel.loadPresetWithName(name, animate);
    }
    std::optional<SREQBands> settingsWithName(const std::string& name) const {
        return mModel.settingsWithName(name);
    }
    std::optional<std::string> selectedPreset() const { return mModel.selectedPreset(); }
    SREQBands manualEQ() const { return mModel.manualEQ(); }
    void setManualEQ(const std::optional<SREQBands>& values) { mModel.setManualEQ(values); }
    bool eqEnabled() const { return mModel.eqEnabled(); }
    void setEQEnabled(bool enabled) { mModel.setEQEnabled(enabled); }
    void setPlayingThru(bool on) { mModel.setPlayingThru(on); }
    void setPlayThruEnabled(bool enabled) { mModel.setPlayThruEnabled(enabled); }

    // Actions of the buttons that open a sheet.
    void newEQPreset();
    void newEQOkay();
    void newEQCancel();
    void deletePreset();

    // The controls, for the owner's layout and for tests.
    const std::vector<SREQSlider*>& sliders() const { return mSliders; }
    AppKit::PopUpButton& presetsPopup() const { return *mPresetsPopup; }
    AppKit::Button& enabledCheckBox() const { return *mEnabledCheckBox; }
    KVShapedButton& playThruButton() const { return *mPlayThruButton; }
    KVShapedButton& addButton() const { return *mAddButton; }
    KVShapedButton& deleteButton() const { return *mDeleteButton; }
    AppKit::Window& newPresetSheet() const { return *mNewEQSheet; }
    AppKit::TextField& newPresetNameField() const { return *mNewEQNameField; }
    AppKit::Button& newPresetOkayButton() const { return *mOkayButton; }

private:
    std::shared_ptr<AppKit::Image> image(const std::string& key) const;
    KVShapedButton* imageButton(const AppKit::Rect& frame, KVShapedButton::Type type,
                                const char* image, const char* alternate) const;
    void createSliders();
    void buildSheet();
    void refresh();
    void refreshPopup();
    void nameChanged();
    void sheetDidEnd(int returnCode);

    SREqualizerModel mModel;
    std::unique_ptr<SRImageRepository> mOwnImages;
    Images mImages;
    std::unique_ptr<AppKit::Window> mOwnWindow;
    AppKit::Window* mWindow = nullptr;
    AppKit::View* mMainView = nullptr;
    QPointer<AppKit::View> mMainViewAlive; // the panel may go with another window
    AppKit::View* mView = nullptr;
    AppKit::PopUpButton* mPresetsPopup = nullptr;
    KVShapedButton* mDeleteButton = nullptr;
    KVShapedButton* mAddButton = nullptr;
    AppKit::Button* mEnabledCheckBox = nullptr;
    KVShapedButton* mPlayThruButton = nullptr;
    std::unique_ptr<AppKit::Window> mNewEQSheet;
    AppKit::TextField* mNewEQNameField = nullptr;
    AppKit::Button* mOkayButton = nullptr;
    std::vector<SREQSlider*> mSliders;
    std::vector<SREqualizerModel::PopupItem> mShownItems;
    bool mFirstShow = true;
    bool mRefreshing = false;
};
