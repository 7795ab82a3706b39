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
    : controller_(controller) {
    // The controls lie in one plain widget that fills the background view.
    widget_ = new QWidget;
    auto* layout = new QGridLayout(widget_);
    startType_ = makeTypePopUp("startType", &SRTimedRecordingController::changeStartType);
    endType_ = makeTypePopUp("endType", &SRTimedRecordingController::changeEndType);
    startView_ = new SRTimeViewWidget(controller_.startTimeView(), widget_);
    endView_ = new SRTimeViewWidget(controller_.endTimeView(), widget_);
    layout->addWidget(new QLabel("Start:", widget_), 0, 0);
    layout->addWidget(startType_, 0, 1);
    layout->addWidget(startView_, 0, 2);
    layout->addWidget(new QLabel("End:", widget_), 1, 0);
    layout->addWidget(endType_, 1, 1);
    layout->addWidget(endView_, 1, 2);

    auto* buttons = new QHBoxLayout;
    cancel_ = new QPushButton("Cancel", widget_);
    cancel_->setObjectName("cancel");
    cancel_->setShortcut(QKeySequence(Qt::Key_Escape)); // Escape is the dialog's Cancel
    okay_ = new QPushButton("OK", widget_);
    okay_->setObjectName("okay");
    okay_->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(cancel_);
    buttons->addWidget(okay_);
    layout->addLayout(buttons, 2, 0, 1, 3);
    QObject::connect(okay_, &QPushButton::clicked, widget_, [this] { controller_.okay(); });
    QObject::connect(cancel_, &QPushButton::clicked, widget_, [this] { controller_.cancel(); });

    makeWindow();
    controller_.setHost(this);
    controller_.awakeFromNib();
    window_->center();
    refresh();
}

// The window's content view draws the stopwatch picture from its top-left corner, under the
// controls; the window is as large as the picture or as the controls need, whichever is more.
void SRTimedRecordingWindow::makeWindow() {
    const auto image = AppKit::Image::named("stopwatch_bg");
    QSize size = widget_->sizeHint();
    if (image && image->hasPixels())
        size = size.expandedTo(QSize(int(image->size().width), int(image->size().height)));
    const AppKit::Rect frame(0, 0, float(size.width()), float(size.height()));
    window_ = std::make_unique<AppKit::Window>(frame, AppKit::kTitledWindowMask,
                                               AppKit::Window::Kind::Panel);
    window_->setTitle("Timed Recording");
    mView = new KVBackgroundImageView(frame, image);
    widget_->setParent(mView);
    window_->setContentView(mView);
}

SRTimedRecordingWindow::~SRTimedRecordingWindow() {
    controller_.setHost(nullptr);
}

QComboBox* SRTimedRecordingWindow::makeTypePopUp(const char* name,
                                                 void (SRTimedRecordingController::*change)(int)) {
    auto* popUp = new QComboBox(widget_);
    popUp->setObjectName(name);
    popUp->addItem("Time of day", SRTimedRecordingController::kTimeOfDayTag);
    popUp->addItem("Delay", SRTimedRecordingController::kDelayTag);
    QObject::connect(popUp, &QComboBox::activated, widget_, [this, popUp, change](int index) {
        (controller_.*change)(popUp->itemData(index).toInt());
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
    selectTag(startType_,
              controller_.startTimeView().isShowingTimeView() ? C::kTimeOfDayTag : C::kDelayTag);
    selectTag(endType_,
              controller_.endTimeView().isShowingTimeView() ? C::kTimeOfDayTag : C::kDelayTag);
    okay_->setEnabled(controller_.okayEnabled());
    startView_->refresh();
    endView_->refresh();
}

int SRTimedRecordingWindow::runModal(SRTimedRecordingController&) {
    AppKit::Application* application = AppKit::Application::shared();
    if (!application)
        return SRTimedRecordingController::kCancel;
    // The modal run shows the window itself. Shown here first, the run would hide it and show
    // it again to make it modal, and a window manager can lose that race and leave the window
    // unmapped while the run waits for it.
    window_->center();
    return application->runModalForWindow(*window_);
}

void SRTimedRecordingWindow::stopModal(int code) {
    AppKit::Application* application = AppKit::Application::shared();
    if (application && sheetParent_) {
        sheetParent_ = nullptr;
        application->endSheet(*window_, code);
    }
    // The run ends with its code before the window goes: a modal window that is hidden while
    // its run goes on aborts the run.
    if (application && application->modalWindow() == window_.get())
        application->stopModalWithCode(code);
    window_->orderOut();
}

void SRTimedRecordingWindow::runSheetForWindow(AppKit::Window& parent) {
    if (AppKit::Application* application = AppKit::Application::shared()) {
        sheetParent_ = &parent;
        application->beginSheet(*window_, parent, [](int) {});
    }
}
