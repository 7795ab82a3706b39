#include "SREqualizerController.h"

#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "Foundation/LocalizedString.h"
#include "Foundation/RunLoop.h"
#include "SRUtilsWindows.h"
#include "Utils/SRUtilsDevices.h"
#include "Application/Views/SRImageRepository.h"

#include <QLineEdit>

namespace {
constexpr float kSliderAreaWidth = 290;
constexpr float kSliderAreaHeight = 148;
constexpr float kSliderWidth = 20;
constexpr float kSliderHeight = 128;

} // namespace

SREqualizerController::SREqualizerController(Foundation::UserDefaults& defaults, Images images)
    : mModel(defaults), mImages(std::move(images)) {
    if (!mImages) {
        mOwnImages = std::make_unique<SRImageRepository>([] { return SRUtils::getThemeTint(); });
        mImages = [this](const std::string& key) { return mOwnImages->valueForKey(key); };
    }
    const AppKit::Rect content(0, 0, 310, 236);
    mOwnWindow = std::make_unique<AppKit::Window>(
        content, AppKit::kTitledWindowMask | AppKit::kClosableWindowMask,
        AppKit::Window::Kind::Panel);
    mOwnWindow->setTitle(Foundation::localizedString("Equalizer"));
    mOwnWindow->setClosesOnEscape(true);
    mWindow = mOwnWindow.get();
    mMainView = new AppKit::View(content);
    mMainViewAlive = mMainView;
    mView = new AppKit::View(AppKit::Rect(10, 44, kSliderAreaWidth, kSliderAreaHeight));
    mMainView->addSubview(mView);

    mPresetsPopup = new AppKit::PopUpButton(AppKit::Rect(10, 200, 170, 26));
    mPresetsPopup->setAction([this](AppKit::PopUpButton& popup) {
        if (!mRefreshing) {
            mModel.selectPreset(popup.indexOfSelectedItem());
        }
    });
    mEnabledCheckBox =
        new AppKit::Button(AppKit::Rect(190, 204, 110, 18), AppKit::Button::Type::Switch);
    mEnabledCheckBox->setTitle(Foundation::localizedString("On"));
    mEnabledCheckBox->setAction(
        [this](AppKit::Button& box) { mModel.enabledChanged(SRUtils::checkBoxState(box)); });
    mAddButton = imageButton(AppKit::Rect(10, 8, 28, 28), KVShapedButton::Type::MomentaryPush,
                             "EQ Add Lit", "EQ Add Dim");
    mAddButton->setAction([this](KVShapedButton&) { newEQPreset(); });
    mDeleteButton = imageButton(AppKit::Rect(42, 8, 28, 28), KVShapedButton::Type::MomentaryPush,
                                "EQ Delete Lit", "EQ Delete Dim");
    mDeleteButton->setAction([this](KVShapedButton&) { deletePreset(); });
    mPlayThruButton = imageButton(AppKit::Rect(262, 8, 38, 28), KVShapedButton::Type::Toggle,
                                  "Playthru Off", "Playthru On");
    mPlayThruButton->setAction(
        [this](KVShapedButton& button) { mModel.playThru(button.state() == AppKit::kOnState); });
    for (AppKit::View* view : std::initializer_list<AppKit::View*>{
             mPresetsPopup, mEnabledCheckBox, mAddButton, mDeleteButton, mPlayThruButton}) {
        mMainView->addSubview(view);
    }
    mOwnWindow->setContentView(new AppKit::View(content));
    mOwnWindow->contentView()->addSubview(mMainView);

    createSliders();
    buildSheet();
    mModel.setOnChange([this] { refresh(); });
    mModel.loadPresets();
    refresh();
}

SREqualizerController::~SREqualizerController() {
    mModel.setOnChange({});
    // The panel may live in another window's view tree; take it back so it goes with us.
    if (mMainViewAlive && mMainView->superview() != mOwnWindow->contentView()) {
        mMainView->removeFromSuperview();
        delete mMainView;
    }
}

std::shared_ptr<AppKit::Image> SREqualizerController::image(const std::string& key) const {
    return mImages(key);
}

KVShapedButton* SREqualizerController::imageButton(const AppKit::Rect& frame,
                                                   KVShapedButton::Type type, const char* image,
                                                   const char* alternate) const {
    auto* button = new KVShapedButton(frame, type);
    button->setImage(this->image(image));
    button->setAlternateImage(this->image(alternate));
    return button;
}

void SREqualizerController::createSliders() {
    const auto& labels = SREqualizerPresets::bandLabels();
    float x = 0;
    const float step = (mView->frame().size.width + 10) / float(labels.size());
    for (std::size_t band = 0; band < labels.size(); ++band) {
        auto* slider = new SREQSlider(AppKit::Rect(x, 20, kSliderWidth, kSliderHeight),
                                      SREqualizerPresets::kMinValue, SREqualizerPresets::kMaxValue);
        slider->setBackgroundImage(image("EQ Background"));
        slider->setKnobImage(image("EQ Knob"));
        slider->setBackgroundKnobImage(image("EQ Knob In Background"));
        slider->setAction([this, band](SREQSlider& s) {
            if (!mRefreshing) {
                mModel.adjustSlider(band, s.floatValue());
            }
        });
        mView->addSubview(slider);
        mSliders.push_back(slider);
        auto* label = new AppKit::TextField(AppKit::Rect(x, 0, 25, 20), false);
        label->setBezeled(false);
        label->setDrawsBackground(false);
        label->setFont(AppKit::Font::system(9.0f));
        label->setStringValue(labels[band]);
        mView->addSubview(label);
        x += step;
    }
}

void SREqualizerController::buildSheet() {
    const AppKit::Rect content(0, 0, 300, 110);
    mNewEQSheet = std::make_unique<AppKit::Window>(content, AppKit::kTitledWindowMask,
                                                   AppKit::Window::Kind::Panel);
    auto* view = new AppKit::View(content);
    auto* prompt = new AppKit::TextField(AppKit::Rect(20, 76, 260, 20), false);
    prompt->setStringValue(Foundation::localizedString("Name of the new preset:"));
    mNewEQNameField = new AppKit::TextField(AppKit::Rect(20, 48, 260, 24));
    if (auto* edit = qobject_cast<QLineEdit*>(mNewEQNameField->qtWidget())) {
        QObject::connect(edit, &QLineEdit::textChanged, [this] { nameChanged(); });
    }
    auto* cancel = new AppKit::Button(AppKit::Rect(100, 10, 86, 28));
    cancel->setTitle(Foundation::localizedString("Cancel"));
    cancel->setKeyEquivalent("Escape");
    cancel->setAction([this](AppKit::Button&) { newEQCancel(); });
    mOkayButton = new AppKit::Button(AppKit::Rect(194, 10, 86, 28));
    mOkayButton->setTitle(Foundation::localizedString("OK"));
    mOkayButton->setKeyEquivalent("Return");
    mOkayButton->setAction([this](AppKit::Button&) { newEQOkay(); });
    for (AppKit::View* sub :
         std::initializer_list<AppKit::View*>{prompt, mNewEQNameField, cancel, mOkayButton}) {
        view->addSubview(sub);
    }
    mNewEQSheet->setContentView(view);
}

void SREqualizerController::setWindow(AppKit::Window* window) {
    mWindow = window != nullptr ? window : mOwnWindow.get();
}

AppKit::Window& SREqualizerController::window() const {
    return *mWindow;
}

void SREqualizerController::show() {
    if (!mWindow->isVisible() && mMainView->window() != mWindow) {
        mMainView->removeFromSuperview();
        mMainView->setFrameOrigin(AppKit::Point{0, 0}); // another window may have placed it
        mWindow->contentView()->addSubview(mMainView);
    }
    if (mFirstShow) {
        mWindow->center();
        mFirstShow = false;
    }
    if (auto* app = AppKit::Application::shared()) {
        app->activateIgnoringOtherApps();
    }
    mWindow->makeKeyAndOrderFront();
}

void SREqualizerController::refreshPopup() {
    const auto& items = mModel.popupItems();
    if (items != mShownItems) {
        mPresetsPopup->removeAllItems();
        for (const auto& item : items) {
            if (item.separator) {
                mPresetsPopup->addSeparator();
            } else {
                mPresetsPopup->addItem(item.title);
            }
        }
        mShownItems = items;
    }
    mPresetsPopup->selectItemAtIndex(mModel.selectedItem());
}

void SREqualizerController::refresh() {
    if (!mMainViewAlive) {
        return;
    }
    mRefreshing = true;
    refreshPopup();
    const SREQBands& values = mModel.sliderValues();
    for (std::size_t band = 0; band < mSliders.size() && band < values.size(); ++band) {
        mSliders[band]->setFloatValue(values[band]);
    }
    mDeleteButton->setButtonEnabled(mModel.deleteEnabled());
    SRUtils::setCheckBox(*mEnabledCheckBox, mModel.eqEnabled());
    mPlayThruButton->setState(mModel.playingThru() ? AppKit::kOnState : AppKit::kOffState);
    mPlayThruButton->setButtonEnabled(mModel.playThruEnabled());
    mRefreshing = false;
}

void SREqualizerController::nameChanged() {
    mOkayButton->setControlEnabled(!mNewEQNameField->stringValue().empty());
}

void SREqualizerController::newEQPreset() {
    mNewEQNameField->setStringValue("");
    nameChanged();
    AppKit::Window* parent = mMainView->window();
    auto* app = AppKit::Application::shared();
    if (parent == nullptr || app == nullptr) {
        return;
    }
    app->beginSheet(*mNewEQSheet, *parent, [this](int code) { sheetDidEnd(code); });
}

void SREqualizerController::newEQOkay() {
    if (auto* app = AppKit::Application::shared()) {
        app->endSheet(*mNewEQSheet, SREqualizerModel::kSheetOK);
    }
}

void SREqualizerController::newEQCancel() {
    if (auto* app = AppKit::Application::shared()) {
        app->endSheet(*mNewEQSheet, 0);
    }
}

void SREqualizerController::sheetDidEnd(int returnCode) {
    mNewEQSheet->orderOut();
    mModel.newPresetSheetEnded(returnCode, mNewEQNameField->stringValue());
    if (AppKit::Window* window = mView->window()) {
        window->orderFront();
    }
}

void SREqualizerController::deletePreset() {
    AppKit::Window* parent = mMainView->window();
    if (parent == nullptr) {
        return;
    }
    auto alert = std::make_shared<AppKit::Alert>();
    alert->setMessageText(Foundation::localizedString("Deleting Equalizer Preset"));
    alert->setInformativeText(
        Foundation::localizedString("Click OK to permanently delete this Equalizer Preset"));
    alert->addButton(Foundation::localizedString("OK"));
    alert->addButton(Foundation::localizedString("Cancel"));
    alert->beginSheetModalForWindow(*parent, [this, alert](int code) mutable {
        mModel.deletePresetConfirmed(
            code == AppKit::kAlertFirstButtonReturn ? SREqualizerModel::kSheetOK : 0);
        // The alert's window is in its own callback; let it go once the call has returned.
        Foundation::RunLoop::main().performAfterDelay(
            nullptr, 0, [alert] {}, Foundation::kCommonModes);
        alert.reset();
    });
}
