#include "SRTimedRecordingController.h"

using Foundation::Date;

SRTimedRecordingController::SRTimedRecordingController(SRTimedRecordingHost* host) : mHost(host) {
    for (SRTimeView* view : {&mStartTimeView, &mEndTimeView}) {
        view->setTarget(this);
        view->setAction([this](SRTimeView&) { timeUpdated(); });
    }
}

SRTimedRecordingController::~SRTimedRecordingController() {
    mStartTimeView.setTarget(nullptr);
    mEndTimeView.setTarget(nullptr);
}

void SRTimedRecordingController::awakeFromNib() {
    mEndTimeView.setMinStepperValue(1);
}

void SRTimedRecordingController::prepare() {
    const Date now = Date::now();
    mStartTimeView.setDate(now);
    mEndTimeView.setDate(now.addingTimeInterval(600.0));
    mStartTimeView.setDuration(0.0);
    mEndTimeView.setDuration(300.0);
    timeUpdated();
}

int SRTimedRecordingController::runModal() {
    prepare();
    return mHost ? mHost->runModal(*this) : kCancel;
}

void SRTimedRecordingController::changeType(SRTimeView& view, int tag) {
    if (tag == kTimeOfDayTag)
        view.showTimeView();
    else if (tag == kDelayTag)
        view.showDurationView();
}

void SRTimedRecordingController::changeStartType(int tag) {
    changeType(mStartTimeView, tag);
    refresh();
}

void SRTimedRecordingController::changeEndType(int tag) {
    changeType(mEndTimeView, tag);
    refresh();
}

void SRTimedRecordingController::timeUpdated() {
    mOkayEnabled = mStartTimeView.inputIsValid() && mEndTimeView.inputIsValid();
    refresh();
}

Date SRTimedRecordingController::startDate() const {
    const Date now = Date::now();
    if (mStartTimeView.isShowingTimeView())
        return mStartTimeView.date().value_or(now);
    return now.addingTimeInterval(mStartTimeView.duration());
}

Date SRTimedRecordingController::endDate() const {
    return endDateFrom(startDate());
}

Date SRTimedRecordingController::endDateFrom(Date start) const {
    Date end = mEndTimeView.isShowingTimeView() ? mEndTimeView.date().value_or(start)
                                                : start.addingTimeInterval(mEndTimeView.duration());
    if (end.timeIntervalSince(start) <= 0.0)
        end = end.addingTimeInterval(kOneDay);
    return end;
}

bool SRTimedRecordingController::okay() {
    const Date start = startDate();
    if (endDateFrom(start).timeIntervalSince(start) <= kMinimumLength)
        return false;
    if (mHost)
        mHost->stopModal(kOK);
    return true;
}

void SRTimedRecordingController::cancel() {
    if (mHost)
        mHost->stopModal(kCancel);
}

void SRTimedRecordingController::refresh() {
    if (mHost)
        mHost->refresh();
}
