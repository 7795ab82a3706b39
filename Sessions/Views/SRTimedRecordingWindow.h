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

    AppKit::Window& window() const { return *window_; }
    // The controls (object names "startType", "endType", "okay", "cancel").
    QComboBox* startTypePopUp() const { return startType_; }
    QComboBox* endTypePopUp() const { return endType_; }
    QPushButton* okayButton() const { return okay_; }
    QPushButton* cancelButton() const { return cancel_; }
    SRTimeViewWidget* startTimeWidget() const { return startView_; }
    SRTimeViewWidget* endTimeWidget() const { return endView_; }

private:
    void makeWindow();
    QComboBox* makeTypePopUp(const char* name, void (SRTimedRecordingController::*change)(int));
    static void selectTag(QComboBox* popUp, int tag);

    SRTimedRecordingController& controller_;
    QWidget* widget_ = nullptr;
    std::unique_ptr<AppKit::Window> window_;
    KVBackgroundImageView* mView = nullptr; // the window's content view
    AppKit::Window* sheetParent_ = nullptr; // while shown as a sheet
    QComboBox* startType_ = nullptr;
    QComboBox* endType_ = nullptr;
    QPushButton* okay_ = nullptr;
    QPushButton* cancel_ = nullptr;
    SRTimeViewWidget* startView_ = nullptr;
    SRTimeViewWidget* endView_ = nullptr;
};
