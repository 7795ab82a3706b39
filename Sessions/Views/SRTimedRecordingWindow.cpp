#include "SRTimedRecordingWindow.h"

#include "AppKit/Application.h"
#include "AppKit/Image.h"
#include "AppKit/Window.h"
#include "Sessions/TimeView/SRTimeViewWidget.h"
#include "KVBackgroundImageView.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

SRTimedRecordingWindow::SRTimedRecordingWindow(SRTimedRecordingController& controller)
    : mController(controller) {
    // The controls lie in one plain widget that fills the background view.
    mWidget = new QWidget;
    auto* layout = new QGridLayout(mWidget);
    mStartType = makeTypePopUp("startType", &SRTimedRecordingController::changeStartType);
    mEndType = makeTypePopUp("endType", &SRTimedRecordingController::changeEndType);
    mStartView = new SRTimeViewWidget(mController.startTimeView(), mWidget);
    mEndView = new SRTimeViewWidget(mController.endTimeView(), mWidget);
    layout->addWidget(new QLabel("Start:", mWidget), 0, 0);
    layout->addWidget(mStartType, 0, 1);
    layout->addWidget(mStartView, 0, 2);
    layout->addWidget(new QLabel("End:", mWidget), 1, 0);
    layout->addWidget(mEndType, 1, 1);
    layout->addWidget(mEndView, 1, 2);

    auto* buttons = new QHBoxLayout;
    mCancel = new QPushButton("Cancel", mWidget);
    mCancel->setObjectName("cancel");
    mCancel->setShortcut(QKeySequence(Qt::Key_Escape)); // Escape is the dialog's Cancel
    mOkay = new QPushButton("OK", mWidget);
    mOkay->setObjectName("okay");
    mOkay->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(mCancel);
    buttons->addWidget(mOkay);
    layout->addLayout(buttons, 2, 0, 1, 3);
    QObject::connect(mOkay, &QPushButton::clicked, mWidget, [this] { mController.okay(); });
    QObject::connect(mCancel, &QPushButton::clicked, mWidget, [this] { mController.cancel(); });

    makeWindow();
    mController.setHost(this);
    mController.awakeFromNib();
    mWindow->center();
    refresh();
}

// The window's content view draws the stopwatch picture from its top-left corner, under the
// controls; the window is as large as the picture or as the controls need, whichever is more.
void SRTimedRecordingWindow::makeWindow() {
    const auto image = AppKit::Image::named("stopwatch_bg");
    QSize size = mWidget->sizeHint();
    if (image && image->hasPixels())
        size = size.expandedTo(QSize(int(image->size().width), int(image->size().height)));
    const AppKit::Rect frame(0, 0, float(size.width()), float(size.height()));
    mWindow = std::make_unique<AppKit::Window>(frame, AppKit::kTitledWindowMask,
                                               AppKit::Window::Kind::Panel);
    mWindow->setTitle("Timed Recording");
    mView = new KVBackgroundImageView(frame, image);
    mWidget->setParent(mView);
    mWindow->setContentView(mView);
}

SRTimedRecordingWindow::~SRTimedRecordingWindow() {
    mController.setHost(nullptr);
}

QComboBox* SRTimedRecordingWindow::makeTypePopUp(const char* name,
                                                 void (SRTimedRecordingController::*change)(int)) {
    auto* popUp = new QComboBox(mWidget);
    popUp->setObjectName(name);
    popUp->addItem("Time of day", SRTimedRecordingController::kTimeOfDayTag);
    popUp->addItem("Delay", SRTimedRecordingController::kDelayTag);
    QObject::connect(popUp, &QComboBox::activated, mWidget, [this, popUp, change](int index) {
        (mController.*change)(popUp->itemData(index).toInt());
    });
    return popUp;
}

void SRTimedRecordingWindow::selectTag(QComboBox* popUp, int tag) {
    const int index = popUp->findData(tag);
    if (index >= 0)
        popUp->setCurrentIndex(index);
}

void SRTimedRecordingWindow::refresh() {
    using C = SRTimedRecordingController;
    selectTag(mStartType,
              mController.startTimeView().isShowingTimeView() ? C::kTimeOfDayTag : C::kDelayTag);
    selectTag(mEndType,
              mController.endTimeView().isShowingTimeView() ? C::kTimeOfDayTag : C::kDelayTag);
    mOkay->setEnabled(mController.okayEnabled());
    mStartView->refresh();
    mEndView->refresh();
}

int SRTimedRecordingWindow::runModal(SRTimedRecordingController&) {
    AppKit::Application* application = AppKit::Application::shared();
    if (!application)
        return SRTimedRecordingController::kCancel;
    // The modal run shows the window itself. Shown here first, the run would hide it and show
    // it again to make it modal, and a window manager can lose that race and leave the window
    // unmapped while the run waits for it.
    mWindow->center();
    return application->runModalForWindow(*mWindow);
}

void SRTimedRecordingWindow::stopModal(int code) {
    AppKit::Application* application = AppKit::Application::shared();
    if (application && mSheetParent) {
        mSheetParent = nullptr;
        application->endSheet(*mWindow, code);
    }
    // The run ends with its code before the window goes: a modal window that is hidden while
    // its run goes on aborts the run.
    if (application && application->modalWindow() == mWindow.get())
        application->stopModalWithCode(code);
    mWindow->orderOut();
}

void SRTimedRecordingWindow::runSheetForWindow(AppKit::Window& parent) {
    if (AppKit::Application* application = AppKit::Application::shared()) {
        mSheetParent = &parent;
        application->beginSheet(*mWindow, parent, [](int) {});
    }
}
