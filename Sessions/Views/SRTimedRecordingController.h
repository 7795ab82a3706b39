#pragma once
// The timed-recording dialog's logic: a start and an end, each a time of day or a delay (the
// start in minutes from now, the end in minutes after the start), the OK button's state, the
// dates they make and the rule that an end must lie more than 30 seconds after the start.
// The window that shows it (SRTimedRecordingWindow) runs it modally through the small
// interface below. Main thread.

#include "Foundation/Date.h"
#include "Sessions/TimeView/SRTimeView.h"

class SRTimedRecordingController;

// Runs and stops the dialog's window.
class SRTimedRecordingHost {
public:
    virtual ~SRTimedRecordingHost() = default;
    // Centres and shows the window and runs it modally until stopModal; the code given there.
    virtual int runModal(SRTimedRecordingController& dialog) = 0;
    // Hides the window and ends the modal run with the code.
    virtual void stopModal(int code) = 0;
    // Redraws the controls (the OK button's state, the pop-up choices).
    virtual void refresh() {}
};

class SRTimedRecordingController {
public:
    enum : int { kDelayTag = 0, kTimeOfDayTag = 1 };
    static constexpr int kOK = 1;
    static constexpr int kCancel = 0;
    static constexpr double kMinimumLength = 30.0;
    static constexpr double kOneDay = 86400.0;

    // The host is not owned; it may be set later (before runModal).
    explicit SRTimedRecordingController(SRTimedRecordingHost* host = nullptr);
    ~SRTimedRecordingController();
    SRTimedRecordingController(const SRTimedRecordingController&) = delete;
    SRTimedRecordingController& operator=(const SRTimedRecordingController&) = delete;

    void setHost(SRTimedRecordingHost* host) { mHost = host; }

    // Once the window is made: the end's stepper starts at 1 minute.
    void awakeFromNib();
    // Prepares the entries and runs the dialog: 1 for OK, 0 for Cancel.
    int runModal();
    // The entries as each run starts: the start shows now and no delay, the end ten minutes
    // later and a delay of five minutes; each keeps its mode from the last run.
    void prepare();

    // The pop-ups: tag 1 shows the entry's time of day, tag 0 its delay; other tags nothing.
    void changeStartType(int tag);
    void changeEndType(int tag);
    // Enables OK exactly when both entries are valid.
    void timeUpdated();
    bool okayEnabled() const { return mOkayEnabled; }

    Foundation::Date startDate() const;
    // The end; moved a day later when it is not after the start.
    Foundation::Date endDate() const;

    // Accepts (and ends the run with 1) only when the end lies more than 30 s after the start;
    // true when it did.
    bool okay();
    // Ends the run with 0.
    void cancel();

    SRTimeView& startTimeView() { return mStartTimeView; }
    SRTimeView& endTimeView() { return mEndTimeView; }
    const SRTimeView& startTimeView() const { return mStartTimeView; }
    const SRTimeView& endTimeView() const { return mEndTimeView; }

private:
    static void changeType(SRTimeView& view, int tag);
    Foundation::Date endDateFrom(Foundation::Date start) const;
    void refresh();

    SRTimedRecordingHost* mHost;
    SRTimeView mStartTimeView;
    SRTimeView mEndTimeView;
    bool mOkayEnabled = true;
};
