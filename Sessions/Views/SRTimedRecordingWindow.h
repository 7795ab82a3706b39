#pragma once
// The timed-recording dialog's window: the start and end entries with their "Time of day" /
// "Delay" pop-ups and the OK and Cancel buttons on the stopwatch background, run modally through
// the application object (or as a sheet on another window). Main thread.

#include "SRTimedRecordingController.h"

#include <memory>

class KVBackgroundImageView;
class QComboBox;
class QPushButton;
class QWidget;
class SRTimeViewWidget;

namespace AppKit {
class Window;
}

class SRTimedRecordingWindow : public SRTimedRecordingHost {
public:
    // Makes the window for the controller, which must outlive it, and becomes its host.
    explicit SRTimedRecordingWindow(SRTimedRecordingController& controller);
    ~SRTimedRecordingWindow() override;

    int runModal(SRTimedRecordingController& dialog) override;
    void stopModal(int code) override;
    void refresh() override;
    // Shows the dialog as a sheet on the window, with no end handler.
    void runSheetForWindow(AppKit::Window& parent);

    AppKit::Window& window() const { return *mWindow; }
    // The controls (object names "startType", "endType", "okay", "cancel").
    QComboBox* startTypePopUp() const { return mStartType; }
    QComboBox* endTypePopUp() const { return mEndType; }
    QPushButton* okayButton() const { return mOkay; }
    QPushButton* cancelButton() const { return mCancel; }
    SRTimeViewWidget* startTimeWidget() const { return mStartView; }
    SRTimeViewWidget* endTimeWidget() const { return mEndView; }

private:
    void makeWindow();
    QComboBox* makeTypePopUp(const char* name, void (SRTimedRecordingController::*change)(int));
    static void selectTag(QComboBox* popUp, int tag);

    SRTimedRecordingController& mController;
    QWidget* mWidget = nullptr;
    std::unique_ptr<AppKit::Window> mWindow;
    KVBackgroundImageView* mView = nullptr; // the window's content view
    AppKit::Window* mSheetParent = nullptr; // while shown as a sheet
    QComboBox* mStartType = nullptr;
    QComboBox* mEndType = nullptr;
    QPushButton* mOkay = nullptr;
    QPushButton* mCancel = nullptr;
    SRTimeViewWidget* mStartView = nullptr;
    SRTimeViewWidget* mEndView = nullptr;
};
