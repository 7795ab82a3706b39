#include "SRDrawerView.h"

#include "AppKit/Application.h"
#include "SRAudioSourceStates.h"
#include "SRModalClicks.h"
#include "SRViewNotifications.h"

namespace {

constexpr float kCollapsedWindowHeight = 102.0f;

const char* const kSessionsTip = "Sessions Button Tooltip";
const char* const kPrefsTip = "Preferences Button Tooltip";
const char* const kSettingsTip = "Audio Settings Button Tooltip";
const char* const kPlayThruTip = "Playthrough Button Tooltip";
const char* const kInputTip = "Input Button Tooltip";

AppKit::Button* makeButton(AppKit::View& parent, const AppKit::Rect& frame,
                           AppKit::Button::Type type, const char* tip) {
    auto* button = new AppKit::Button(frame, type);
    button->setToolTipText(tip);
    parent.addSubview(button);
    return button;
}

AppKit::TextField* makeLabel(AppKit::View& parent, const AppKit::Rect& frame, const char* text) {
    auto* label = new AppKit::TextField(frame, false);
    label->setStringValue(text);
    label->setFont(AppKit::Font::system(9));
    parent.addSubview(label);
    return label;
}

} // namespace

SRDrawerView::SRDrawerView(const AppKit::Rect& frame, ImageLookup images)
    : View(frame), images_(std::move(images)),
      prefsButton_(makeButton(*this, AppKit::Rect(40, 22, 24, 24),
                              AppKit::Button::Type::MomentaryPush, "Preferences")),
      settingsButton_(makeButton(*this, AppKit::Rect(70, 22, 24, 24),
                                 AppKit::Button::Type::MomentaryPush, "Equalizer")),
      sessionsButton_(makeButton(*this, AppKit::Rect(10, 22, 24, 24),
                                 AppKit::Button::Type::MomentaryPush, "Sessions")),
      micButton_(new SRMultiStateButton(AppKit::Rect(137, 22, 24, 24))),
      macAudioLabel_(makeLabel(*this, AppKit::Rect(10, 4, 70, 14), "Mac Audio")),
      micAudioLabel_(makeLabel(*this, AppKit::Rect(90, 4, 70, 14), "Input Device")),
      playThruCheckBox_(makeButton(*this, AppKit::Rect(106, 24, 20, 20),
                                   AppKit::Button::Type::Toggle, "Play through")),
      macFlash_{macAudioLabel_, {}, {}}, micFlash_{micAudioLabel_, {}, {}} {
    micButton_->setToolTipText("Record the Mac audio, the input device or both");
    addSubview(micButton_);
    macAudioLabel_->setVisible(false);
    micAudioLabel_->setVisible(false);
}

void SRDrawerView::awakeFromNib(float windowHeight) {
    auto image = [this](const char* key) { return images_ ? images_(key) : nullptr; };
    background_.load("drawer", "dim_drawer");
    const std::pair<AppKit::Button*, std::pair<const char*, const char*>> buttons[] = {
        {sessionsButton_, {"Sessions Lit", "Sessions Dim"}},
        {prefsButton_, {"Prefs Lit", "Prefs Dim"}},
        {settingsButton_, {"Equalizer Lit", "Equalizer Dim"}},
        {playThruCheckBox_, {"Playthru Off", "Playthru On"}},
    };
    for (const auto& [button, names] : buttons) {
        button->setImage(image(names.first));
        button->setAlternateImage(image(names.second));
    }
    micButton_->addState(kSRMacAudioState, image("Input Speaker"));
    micButton_->addState(kSRMicAudioState, image("Input Mic"));
    micButton_->addState(kSRMacAndMicAudioState, image("Input Speaker And Mic"));
    micButton_->setState(kSRMacAudioState);
    toolTips_ = {{kSessionsTip, sessionsButton_->toolTipText()},
                 {kPrefsTip, prefsButton_->toolTipText()},
                 {kSettingsTip, settingsButton_->toolTipText()},
                 {kPlayThruTip, playThruCheckBox_->toolTipText()},
                 {kInputTip, micButton_->toolTipText()}};
    setToolTipsEnabled(windowHeight != kCollapsedWindowHeight);
    setNeedsDisplay();
    observers_.observe(AppKit::kApplicationDidFinishLaunchingNotification,
                       [this] { finishedLoading(); });
    macFlash_.timer.stop();
    micFlash_.timer.stop();
}

void SRDrawerView::setDrawerEnabled(bool enabled) {
    sessionsButton_->setControlEnabled(enabled);
    prefsButton_->setControlEnabled(enabled);
    settingsButton_->setControlEnabled(enabled);
}

void SRDrawerView::setRecording(bool recording) {
    setDrawerEnabled(!recording);
    sessionsButton_->setControlEnabled(true);
}

void SRDrawerView::setToolTipsEnabled(bool enabled) {
    const std::pair<AppKit::View*, const char*> controls[] = {{sessionsButton_, kSessionsTip},
                                                              {prefsButton_, kPrefsTip},
                                                              {settingsButton_, kSettingsTip},
                                                              {playThruCheckBox_, kPlayThruTip},
                                                              {micButton_, kInputTip}};
    for (const auto& [control, key] : controls) {
        control->setToolTipText(enabled ? toolTips_[key] : std::string());
    }
}

bool SRDrawerView::isLabelShown(const AppKit::TextField* label) const {
    return label != nullptr && !label->isHidden();
}

void SRDrawerView::showOpacity(Flash& flash) {
    AppKit::Color color = flash.label->textColor();
    color.alpha = flash.fade.opacity();
    flash.label->setTextColor(color);
}

void SRDrawerView::resetFade() {
    playThruCheckBox_->setControlEnabled(false);
    for (Flash* flash : {&macFlash_, &micFlash_}) {
        flash->timer.stop();
        flash->fade.reset();
        flash->label->setVisible(false);
        showOpacity(*flash);
    }
}

void SRDrawerView::startFlash(Flash& flash) {
    flash.label->setVisible(true);
    flash.fade.start();
    showOpacity(flash);
    flash.timer.start(SRLabelFade::kBrightenInterval, Foundation::RunLoopMode::Default,
                      [this, &flash] { tick(flash); });
}

void SRDrawerView::tick(Flash& flash) {
    SRLabelFade::Phase before = flash.fade.phase();
    SRLabelFade::Phase after = flash.fade.step();
    showOpacity(flash);
    if (before == SRLabelFade::Phase::Brightening && after == SRLabelFade::Phase::Fading) {
        flash.timer.start(SRLabelFade::kFadeInterval, Foundation::RunLoopMode::Default,
                          [this, &flash] { tick(flash); });
    } else if (after == SRLabelFade::Phase::Finished) {
        if (&flash == &micFlash_ && micButton_->state() == kSRMicAudioState) {
            flash.label->setVisible(false);
            playThruCheckBox_->setControlEnabled(true);
        }
        flash.timer.stop();
    }
}

void SRDrawerView::fadeMacAudio() {
    resetFade();
    startFlash(macFlash_);
}

void SRDrawerView::fadeMicAudio() {
    resetFade();
    startFlash(micFlash_);
}

void SRDrawerView::fadeBoth() {
    resetFade();
    startFlash(micFlash_);
    startFlash(macFlash_);
}

void SRDrawerView::drawRect(AppKit::GraphicsContext& context, const AppKit::Rect&) {
    background_.draw(context);
}

AppKit::View* SRDrawerView::hitTest(AppKit::Point inSuperview) {
    return swallowClickWhileModal() ? nullptr : View::hitTest(inSuperview);
}
