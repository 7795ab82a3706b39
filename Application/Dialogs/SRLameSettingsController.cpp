#include "SRLameSettingsController.h"

#include "AppKit/Application.h"
#include "AppKit/TextField.h"
#include "Foundation/LocalizedString.h"

namespace {
using Foundation::localizedString;

void addLabel(AppKit::View* parent, float y, const std::string& text) {
    auto* label = new AppKit::TextField(AppKit::Rect(16, y, 110, 20), false);
    label->setStringValue(text);
    parent->addSubview(label);
}

AppKit::Button* pushButton(AppKit::View* parent, const AppKit::Rect& frame,
                           const std::string& title, const char* key,
                           std::function<void()> action) {
    auto* button = new AppKit::Button(frame);
    button->setTitle(title);
    button->setKeyEquivalent(key);
    button->setAction([action = std::move(action)](AppKit::Button&) { action(); });
    parent->addSubview(button);
    return button;
}

void stopModalAndHide(AppKit::Window& window) {
    if (auto* app = AppKit::Application::shared()) {
        app->stopModal();
    }
    window.orderOut();
}
} // namespace

SRLameSettingsController::SRLameSettingsController() {
    buildMainWindow();
    buildOptionsWindow();
}

SRLameSettingsController::~SRLameSettingsController() = default;

std::vector<AppKit::Button*>
SRLameSettingsController::makeRadio(AppKit::View* parent, float y,
                                    SRLameSettingsModel::Control& control) {
    std::vector<AppKit::Button*> cells;
    float x = 130;
    for (std::size_t i = 0; i < control.choices.size(); ++i) {
        auto* cell = new AppKit::Button(AppKit::Rect(x, y, 80, 20), AppKit::Button::Type::Radio);
        cell->setTitle(control.choices[i].title);
        cell->setTag(control.choices[i].tag);
        cell->setAction([this, &control, i](AppKit::Button&) {
            control.selected = int(i);
            show();
        });
        parent->addSubview(cell);
        cells.push_back(cell);
        x += 84;
    }
    return cells;
}

AppKit::PopUpButton*
SRLameSettingsController::makePopUp(AppKit::View* parent, float y,
                                    const SRLameSettingsModel::Control& control) {
    auto* popup = new AppKit::PopUpButton(AppKit::Rect(130, y, 200, 26));
    for (const auto& choice : control.choices) {
        popup->addItemWithTag(choice.title, choice.tag);
    }
    parent->addSubview(popup);
    return popup;
}

void SRLameSettingsController::buildMainWindow() {
    const AppKit::Rect content(0, 0, 400, 230);
    mMainWindow = std::make_unique<AppKit::Window>(content, AppKit::kTitledWindowMask,
                                                   AppKit::Window::Kind::Panel);
    mMainWindow->setTitle(localizedString("MP3 Settings"));
    auto* view = new AppKit::View(content);
    addLabel(view, 190, localizedString("Compressor:"));
    mCompressorPopUp = new AppKit::PopUpButton(AppKit::Rect(130, 186, 200, 26));
    mCompressorPopUp->addItem("MP3");
    view->addSubview(mCompressorPopUp);
    addLabel(view, 154, localizedString("Channels:"));
    mChannelsRadio = makeRadio(view, 154, mModel.channels);
    addLabel(view, 124, localizedString("Sample size:"));
    mSampleSizeRadio = makeRadio(view, 124, mModel.sampleSize);
    addLabel(view, 92, localizedString("Sample rate:"));
    mSampleRatePopUp = makePopUp(view, 88, mModel.sampleRate);
    pushButton(view, AppKit::Rect(16, 50, 110, 28), localizedString("Options..."), "",
               [this] { showOptions(); });
    pushButton(view, AppKit::Rect(200, 12, 90, 28), localizedString("Cancel"), "Escape",
               [this] { cancel(); });
    pushButton(view, AppKit::Rect(296, 12, 90, 28), localizedString("OK"), "Return",
               [this] { okay(); });
    mMainWindow->setContentView(view);
}

void SRLameSettingsController::buildOptionsWindow() {
    const AppKit::Rect content(0, 0, 360, 170);
    mOptionsWindow = std::make_unique<AppKit::Window>(content, AppKit::kTitledWindowMask,
                                                      AppKit::Window::Kind::Panel);
    mOptionsWindow->setTitle(localizedString("MP3 Options"));
    auto* view = new AppKit::View(content);
    addLabel(view, 130, localizedString("Bit rate:"));
    mBitRatePopUp = makePopUp(view, 126, mModel.bitRate);
    addLabel(view, 98, localizedString("Quality:"));
    mEncoderQualityPopUp = makePopUp(view, 94, mModel.encoderQuality);
    addLabel(view, 66, localizedString("Encoding:"));
    mEncodingTypePopUp = makePopUp(view, 62, mModel.encodingType);
    pushButton(view, AppKit::Rect(160, 12, 90, 28), localizedString("Cancel"), "Escape",
               [this] { optionsCancel(); });
    pushButton(view, AppKit::Rect(256, 12, 90, 28), localizedString("OK"), "Return",
               [this] { optionsOkay(); });
    mOptionsWindow->setContentView(view);
}

void SRLameSettingsController::show() {
    auto showRadio = [](const std::vector<AppKit::Button*>& cells, int selected) {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            cells[i]->setState(int(i) == selected ? AppKit::kOnState : AppKit::kOffState);
        }
    };
    showRadio(mChannelsRadio, mModel.channels.selected);
    showRadio(mSampleSizeRadio, mModel.sampleSize.selected);
    mSampleRatePopUp->selectItemAtIndex(mModel.sampleRate.selected);
    mBitRatePopUp->selectItemAtIndex(mModel.bitRate.selected);
    mEncoderQualityPopUp->selectItemAtIndex(mModel.encoderQuality.selected);
    mEncodingTypePopUp->selectItemAtIndex(mModel.encodingType.selected);
}

bool SRLameSettingsController::getSettings(AudioSettings* settings) {
    if (settings == nullptr) {
        return false;
    }
    mModel.begin(*settings);
    show();
    // Over the middle of the screen, as its options window is, not wherever the platform puts
    // a new window.
    mMainWindow->center();
    if (auto* app = AppKit::Application::shared()) {
        app->runModalForWindow(*mMainWindow);
    }
    *settings = mModel.result();
    return mModel.okayed();
}

void SRLameSettingsController::okay() {
    mModel.sampleRate.selected = mSampleRatePopUp->indexOfSelectedItem();
    mModel.okay();
    stopModalAndHide(*mMainWindow);
}

void SRLameSettingsController::cancel() {
    mModel.cancel();
    stopModalAndHide(*mMainWindow);
}

void SRLameSettingsController::showOptions() {
    mModel.beginOptions();
    show();
    mOptionsWindow->center();
    if (auto* app = AppKit::Application::shared()) {
        app->runModalForWindow(*mOptionsWindow);
    }
}

void SRLameSettingsController::optionsOkay() {
    mModel.bitRate.selected = mBitRatePopUp->indexOfSelectedItem();
    mModel.encoderQuality.selected = mEncoderQualityPopUp->indexOfSelectedItem();
    mModel.encodingType.selected = mEncodingTypePopUp->indexOfSelectedItem();
    mModel.optionsOkay();
    stopModalAndHide(*mOptionsWindow);
}

void SRLameSettingsController::optionsCancel() {
    stopModalAndHide(*mOptionsWindow);
}
