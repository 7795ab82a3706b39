#pragma once
// The drawer: the lower, expandable part of the controller window with the Sessions,
// Preferences and Audio Settings buttons, the input-source button, the play-through check box
// and the two source labels. Its background is lit while the application is active; its
// buttons are disabled during a modal session and (but Sessions) while recording; its tool tips
// go while the window is collapsed; and it flashes the label of each selected source, the
// play-through check box becoming usable once the input label has faded out with "MIC_AUDIO"
// selected. Clicks while a modal window runs only bring the application to the front. Main
// thread.

#include "AppKit/Button.h"
#include "AppKit/TextField.h"
#include "AppKit/View.h"
#include "SRLabelFade.h"
#include "SRLitBackground.h"
#include "SRModalRuns.h"
#include "SRMultiStateButton.h"
#include "SRObserverList.h"
#include "SRRepeatingTimer.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

class SRDrawerView : public AppKit::View {
public:
    using ImageLookup = std::function<std::shared_ptr<AppKit::Image>(const std::string& key)>;

    // The drawer with its controls; images is the application's table of named images.
    SRDrawerView(const AppKit::Rect& frame, ImageLookup images);

    // After the window has loaded: images, input states, tool tips (on unless the window is
    // collapsed to windowHeight 102), observers.
    void awakeFromNib(float windowHeight);
    void finishedLoading() { background_.finishedLoading(); }
    void appBecameActive() { background_.setLit(true); }
    void appResignActive() { background_.setLit(false); }
    void setDrawerEnabled(bool enabled);
    void setRecording(bool recording);
    void setToolTipsEnabled(bool enabled);

    void fadeMacAudio();
    void fadeMicAudio();
    void fadeBoth();
    void resetFade();

    AppKit::Button* sessionsButton() const { return sessionsButton_; }
    AppKit::Button* prefsButton() const { return prefsButton_; }
    AppKit::Button* settingsButton() const { return settingsButton_; }
    AppKit::Button* playThruCheckBox() const { return playThruCheckBox_; }
    SRMultiStateButton* micButton() const { return micButton_; }
    AppKit::TextField* macAudioLabel() const { return macAudioLabel_; }
    AppKit::TextField* micAudioLabel() const { return micAudioLabel_; }
    bool isLabelShown(const AppKit::TextField* label) const;
    bool isLit() const { return background_.isLit(); }

    void drawRect(AppKit::GraphicsContext& context, const AppKit::Rect& dirty) override;
    AppKit::View* hitTest(AppKit::Point inSuperview) override;

private:
    struct Flash {
        AppKit::TextField* label;
        SRLabelFade fade;
        SRRepeatingTimer timer;
    };
    void startFlash(Flash& flash);
    void tick(Flash& flash);
    void showOpacity(Flash& flash);

    ImageLookup images_;
    AppKit::Button* prefsButton_;
    AppKit::Button* settingsButton_;
    AppKit::Button* sessionsButton_;
    SRMultiStateButton* micButton_;
    AppKit::TextField* macAudioLabel_;
    AppKit::TextField* micAudioLabel_;
    AppKit::Button* playThruCheckBox_;
    std::map<std::string, std::string> toolTips_;
    SRLitBackground background_{*this};
    Flash macFlash_;
    Flash micFlash_;
    SRObserverList observers_;
    // The buttons come back when the last modal run ends, not when a run inside it does.
    SRModalRuns modalRuns_{[this] { setDrawerEnabled(false); }, [this] { setDrawerEnabled(true); }};
};
